import { makeStyles, Text, tokens } from '@fluentui/react-components';
import type { CSSProperties, ReactNode, Ref } from 'react';

const useStyles = makeStyles({
  root: {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'space-between',
    flexShrink: 0,
  },
  titleRow: {
    display: 'flex',
    alignItems: 'baseline',
    gap: '12px',
    minWidth: 0,
  },
  // The title and the actions keep one line each; a subtitle gives way and wraps.
  title: {
    margin: 0,
    whiteSpace: 'nowrap',
  },
  divider: {
    width: '1px',
    height: '22px',
    alignSelf: 'center',
    flexShrink: 0,
    backgroundColor: tokens.colorNeutralStroke2,
  },
  subtitle: {
    color: tokens.colorNeutralForeground3,
  },
  actions: {
    display: 'flex',
    gap: '8px',
    flexShrink: 0,
    whiteSpace: 'nowrap',
  },
});

export interface PageHeaderProps {
  title: string;
  subtitle?: string;
  actions?: ReactNode;
  style?: CSSProperties;
  /** Given, the title can take the focus from script (never from Tab): a screen's starting point. */
  titleRef?: Ref<HTMLHeadingElement>;
}

/** The title row most screens put at their top, with optional subtitle and actions. */
export function PageHeader({ title, subtitle, actions, style, titleRef }: PageHeaderProps) {
  const styles = useStyles();
  return (
    <div className={styles.root} style={style}>
      <div className={styles.titleRow}>
        <Text
          as="h1"
          size={800}
          weight="bold"
          className={styles.title}
          ref={titleRef}
          tabIndex={titleRef ? -1 : undefined}
        >
          {title}
        </Text>
        {subtitle !== undefined && (
          <>
            <div className={styles.divider} role="presentation" />
            <Text size={300} className={styles.subtitle}>
              {subtitle}
            </Text>
          </>
        )}
      </div>
      {actions !== undefined && <div className={styles.actions}>{actions}</div>}
    </div>
  );
}
