import { makeStyles, mergeClasses, tokens } from '@fluentui/react-components';
import { CheckmarkRegular, CopyRegular } from '@fluentui/react-icons';
import { buttonKeys } from '../shared/buttonKeys';

const useStyles = makeStyles({
  // One line inside its column: a long value ends in an ellipsis and shows whole as a tooltip.
  root: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalXS,
    minWidth: 0,
    maxWidth: '100%',
  },
  text: {
    minWidth: 0,
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    whiteSpace: 'nowrap',
  },
  copyable: {
    cursor: 'pointer',
    width: 'fit-content',
    borderRadius: tokens.borderRadiusMedium,
    ':focus-visible': {
      outline: `2px solid ${tokens.colorStrokeFocus2}`,
      outlineOffset: '1px',
    },
  },
  icon: {
    fontSize: '12px',
    cursor: 'pointer',
    flexShrink: 0,
  },
  copyIcon: {
    color: tokens.colorNeutralForeground3,
    ':hover': {
      color: tokens.colorNeutralForeground1,
    },
  },
  copiedIcon: {
    color: tokens.colorBrandForeground1,
  },
});

/** A value is copyable when there is something to copy: not empty and not the "-" stand-in. */
export function isCopyable(value: string | null | undefined): value is string {
  return value !== undefined && value !== null && value !== '' && value !== '-';
}

export interface CopyableCellProps {
  value: string | null | undefined;
  /** This cell carries the copied mark. */
  copied: boolean;
  onCopy: (value: string) => void;
  /** The copy button's place in the keyboard order (a grid keeps one cell tabbable). */
  tabIndex?: number;
  /** Further attributes of the copy button. */
  buttonProps?: Record<string, string | number | undefined>;
}

/**
 * A table value that copies itself on a click; "-" stands for a missing value. The value and
 * its icon are one button named by the value, so the keyboard reaches the copy too.
 */
export function CopyableCell({ value, copied, onCopy, tabIndex = 0, buttonProps }: CopyableCellProps) {
  const styles = useStyles();
  if (!isCopyable(value)) {
    return (
      <span className={styles.root}>
        <span className={styles.text}>{value === undefined || value === null || value === '' ? '-' : value}</span>
      </span>
    );
  }
  const copy = () => onCopy(value);
  const Icon = copied ? CheckmarkRegular : CopyRegular;
  return (
    <span
      {...buttonProps}
      role="button"
      tabIndex={tabIndex}
      aria-label={value}
      title={value}
      className={mergeClasses(styles.root, styles.copyable)}
      data-copied={copied || undefined}
      onClick={copy}
      {...buttonKeys(copy)}
    >
      <span className={styles.text}>{value}</span>
      <Icon aria-hidden className={mergeClasses(styles.icon, copied ? styles.copiedIcon : styles.copyIcon)} />
    </span>
  );
}
