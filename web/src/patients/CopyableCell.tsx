import { makeStyles, mergeClasses, tokens } from '@fluentui/react-components';
import { CheckmarkRegular, CopyRegular } from '@fluentui/react-icons';

const useStyles = makeStyles({
  root: {
    display: 'inline-flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalXS,
    whiteSpace: 'nowrap',
  },
  copyable: {
    cursor: 'pointer',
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
}

/** A table value that copies itself on a click; "-" stands for a missing value. */
export function CopyableCell({ value, copied, onCopy }: CopyableCellProps) {
  const styles = useStyles();
  if (!isCopyable(value)) {
    return (
      <span className={styles.root}>
        <span>{value === undefined || value === null || value === '' ? '-' : value}</span>
      </span>
    );
  }
  const copy = () => onCopy(value);
  const Icon = copied ? CheckmarkRegular : CopyRegular;
  return (
    <span className={styles.root} data-copied={copied || undefined}>
      <span className={styles.copyable} onClick={copy}>
        {value}
      </span>
      <Icon
        aria-hidden
        className={mergeClasses(styles.icon, copied ? styles.copiedIcon : styles.copyIcon)}
        onClick={copy}
      />
    </span>
  );
}
