import {
  AccordionHeader,
  AccordionItem,
  AccordionPanel,
  Badge,
  Button,
  Spinner,
  Text,
  Tooltip,
  makeStyles,
  mergeClasses,
  tokens,
  useAccordionItemContext_unstable,
  type BadgeProps,
} from '@fluentui/react-components';
import { PrintRegular } from '@fluentui/react-icons';
import { memo, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { readPrescriptionItems } from '../shared/prescriptions';
import { storedStampToDate } from '../shared/stamps';
import type { EncounterListItem } from '../db/ClinicDatabase';
import type { PrescriptionItem } from '../shared/visitRecord';

/** This list's own letters and colours for the four sections, in the order they are shown. */
const SECTIONS = [
  { key: 'subjective', letter: 'S', color: 'brand', labelKey: 'encounter.soap.subjective' },
  { key: 'objective', letter: 'O', color: 'success', labelKey: 'encounter.soap.objective' },
  { key: 'assessment', letter: 'A', color: 'warning', labelKey: 'encounter.soap.assessment' },
  { key: 'plan', letter: 'P', color: 'danger', labelKey: 'encounter.soap.plan' },
] as const satisfies readonly { key: keyof EncounterListItem; letter: string; color: BadgeProps['color']; labelKey: string }[];

const nonEmpty = (text: unknown): text is string => typeof text === 'string' && text !== '';

/** The directions line: instructions, else notes, else frequency and duration joined by " · ". */
export function prescriptionDirections(item: PrescriptionItem): string {
  if (nonEmpty(item.instructions)) return item.instructions;
  if (nonEmpty(item.notes)) return item.notes;
  return [item.frequency, item.duration].filter(nonEmpty).join(' · ');
}

// The web view's default date-and-time format, as toLocaleString() writes it; made once, since
// making a format per call costs far more than formatting.
let defaultDateTimeFormat: Intl.DateTimeFormat | undefined;

/** The stored UTC stamp in the web view's default date-and-time format, local time; as stored when no date. */
function createdAtText(stamp: string): string {
  const date = storedStampToDate(stamp);
  if (!date) return stamp;
  defaultDateTimeFormat ??= new Intl.DateTimeFormat(undefined, {
    year: 'numeric',
    month: 'numeric',
    day: 'numeric',
    hour: 'numeric',
    minute: 'numeric',
    second: 'numeric',
  });
  return defaultDateTimeFormat.format(date);
}

const useStyles = makeStyles({
  // The header's two lines as the toolkit's Text draws them (semibold size 300, and size 200),
  // as plain spans: twenty headers are drawn at every search, and a Text each costs a component.
  headerTextBase: {
    fontFamily: tokens.fontFamilyBase,
    textAlign: 'start',
    whiteSpace: 'normal',
    overflow: 'visible',
    textOverflow: 'clip',
  },
  patientName: {
    display: 'inline',
    fontSize: tokens.fontSizeBase300,
    lineHeight: tokens.lineHeightBase300,
    fontWeight: tokens.fontWeightSemibold,
  },
  metaText: {
    fontSize: tokens.fontSizeBase200,
    lineHeight: tokens.lineHeightBase200,
    fontWeight: tokens.fontWeightRegular,
  },
  headerRow: {
    display: 'flex',
    alignItems: 'center',
  },
  header: {
    flexGrow: 1,
    minWidth: 0,
  },
  headerText: {
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalXXS,
    minWidth: 0,
    overflowWrap: 'anywhere',
  },
  meta: {
    display: 'flex',
    flexWrap: 'wrap',
    columnGap: tokens.spacingHorizontalM,
    color: tokens.colorNeutralForeground3,
  },
  printButton: {
    flexShrink: 0,
    marginRight: tokens.spacingHorizontalS,
  },
  grid: {
    display: 'grid',
    gridTemplateColumns: '1fr 1fr',
    gap: tokens.spacingVerticalM,
    '@media (max-width: 768px)': {
      gridTemplateColumns: '1fr',
    },
  },
  block: {
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalXS,
    padding: tokens.spacingVerticalM,
    backgroundColor: tokens.colorNeutralBackground2,
    borderRadius: tokens.borderRadiusMedium,
    minWidth: 0,
  },
  labelRow: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
  },
  text: {
    whiteSpace: 'pre-wrap',
    overflowWrap: 'anywhere',
  },
  none: {
    color: tokens.colorNeutralForeground3,
  },
  prescriptions: {
    display: 'flex',
    flexDirection: 'column',
    marginTop: tokens.spacingVerticalM,
    gap: '4px',
  },
  prescriptionsTitle: {
    color: tokens.colorNeutralForeground3,
    textTransform: 'uppercase',
    letterSpacing: '0.4px',
  },
  item: {
    padding: `${tokens.spacingVerticalXS} ${tokens.spacingHorizontalM}`,
    backgroundColor: tokens.colorNeutralBackground2,
    borderRadius: tokens.borderRadiusMedium,
    border: `1px solid ${tokens.colorNeutralStroke2}`,
    overflowWrap: 'anywhere',
  },
  dose: {
    marginLeft: tokens.spacingHorizontalS,
    color: tokens.colorNeutralForeground3,
  },
  directions: {
    display: 'block',
    marginTop: '2px',
    color: tokens.colorNeutralForeground2,
  },
});

/**
 * The entry's panel, mounted when the entry first opens and kept from then on, so a list of
 * closed entries draws no panels; an entry opened by the user unfolds as a panel does, one drawn
 * already open (kept open across searches) appears without unfolding.
 */
function PanelOnceOpened({ children }: { children: ReactNode }) {
  const { open } = useAccordionItemContext_unstable();
  const [openWhenDrawn] = useState(open);
  const opened = useRef(false);
  if (open) opened.current = true;
  if (!opened.current) return null;
  return (
    <AccordionPanel
      collapseMotion={{ children: (Motion, props) => <Motion {...props} appear={!openWhenDrawn} /> }}
    >
      {children}
    </AccordionPanel>
  );
}

export interface PastVisitsEntryProps {
  entry: EncounterListItem;
  printing: boolean;
  onPrint: (entry: EncounterListItem) => void;
}

/**
 * One consultation of the past-visits list: its header with the print button beside it, and its
 * notes when open. Drawn again only when its entry or print state changes, not on every state
 * change of the list (a search's spinner, another entry's print).
 */
export const PastVisitsEntry = memo(function PastVisitsEntry({ entry, printing, onPrint }: PastVisitsEntryProps) {
  const styles = useStyles();
  const { t } = useTranslation();
  const prescriptions = readPrescriptionItems(entry.prescriptions);

  return (
    <AccordionItem value={entry.id}>
      <div className={styles.headerRow}>
        <AccordionHeader className={styles.header}>
          <span className={styles.headerText}>
            <span className={mergeClasses(styles.headerTextBase, styles.patientName)}>{entry.patientName}</span>
            <span className={mergeClasses(styles.headerTextBase, styles.metaText, styles.meta)}>
              <span>{entry.phone}</span>
              <span>•</span>
              <span>{createdAtText(entry.createdAt)}</span>
            </span>
          </span>
        </AccordionHeader>
        {/* Beside the header, not in it: pressing it neither opens nor closes the entry. */}
        <Tooltip content={t('encounter.summary.print')} relationship="label">
          <Button
            appearance="subtle"
            size="small"
            className={styles.printButton}
            icon={printing ? <Spinner size="tiny" /> : <PrintRegular />}
            disabled={printing}
            onClick={() => onPrint(entry)}
          />
        </Tooltip>
      </div>
      <PanelOnceOpened>
        <div className={styles.grid}>
          {SECTIONS.map((section) => {
            const text = entry[section.key];
            return (
              <div key={section.key} className={styles.block}>
                <div className={styles.labelRow}>
                  <Badge appearance="filled" color={section.color}>
                    {section.letter}
                  </Badge>
                  <Text weight="semibold">{t(section.labelKey)}</Text>
                </div>
                {text ? (
                  <Text size={300} className={styles.text}>
                    {text}
                  </Text>
                ) : (
                  <Text size={300} className={styles.none}>
                    —
                  </Text>
                )}
              </div>
            );
          })}
        </div>
        {prescriptions.length > 0 && (
          <div className={styles.prescriptions}>
            <Text size={200} weight="semibold" className={styles.prescriptionsTitle}>
              {t('encounter.prescriptions.title')}
            </Text>
            {prescriptions.map((item, index) => {
              const directions = prescriptionDirections(item);
              return (
                // Items have no id of their own and never move within an entry.
                <div key={index} className={styles.item}>
                  <Text size={300} weight="semibold">
                    {item.drug}
                  </Text>
                  {nonEmpty(item.dose) && (
                    <Text size={200} className={styles.dose}>
                      {item.dose}
                    </Text>
                  )}
                  {directions !== '' && (
                    <Text size={200} italic className={styles.directions}>
                      {directions}
                    </Text>
                  )}
                </div>
              );
            })}
          </div>
        )}
      </PanelOnceOpened>
    </AccordionItem>
  );
});
