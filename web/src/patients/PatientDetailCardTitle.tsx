import { Badge, Text, type BadgeProps } from '@fluentui/react-components';
import type { PatientDetailStyles } from './patientDetailStyles';

export interface PatientDetailCardTitleProps {
  title: string;
  /** Shown as a badge beside the title when above 0. */
  count: number;
  appearance: BadgeProps['appearance'];
  styles: PatientDetailStyles;
}

/** A card's header on the patient detail: its title and how many entries the card lists. */
export function PatientDetailCardTitle({ title, count, appearance, styles }: PatientDetailCardTitleProps) {
  return (
    <div className={styles.cardHeader}>
      <div className={styles.cardTitle}>
        <Text size={500} weight="semibold">
          {title}
        </Text>
        {count > 0 && (
          <Badge appearance={appearance} color="brand">
            {count}
          </Badge>
        )}
      </div>
    </div>
  );
}
