import { makeStyles, Text, tokens } from '@fluentui/react-components';

const useStyles = makeStyles({
  root: { display: 'flex', flexDirection: 'column', gap: '4px' },
  texts: { display: 'flex', justifyContent: 'space-between', gap: '8px' },
  figures: { color: tokens.colorNeutralForeground3 },
  bar: {
    height: '4px',
    borderRadius: '2px',
    backgroundColor: tokens.colorNeutralBackground4,
    overflow: 'hidden',
  },
  fill: {
    height: '100%',
    borderRadius: '2px',
    backgroundColor: tokens.colorBrandBackground,
    transition: 'width 0.2s',
  },
});

export interface ProgressRowProps {
  label: string;
  done: number;
  total: number;
}

/** Whole per cent of `done` in `total`, halves upwards; 0 when there is nothing to do. */
export function progressPercent(done: number, total: number): number {
  return total > 0 ? Math.round((done / total) * 100) : 0;
}

/** One labelled progress bar: "done / total (percent%)" with the locale's digit grouping. */
export function ProgressRow({ label, done, total }: ProgressRowProps) {
  const styles = useStyles();
  const percent = progressPercent(done, total);
  return (
    <div className={styles.root}>
      <div className={styles.texts}>
        <Text size={200}>{label}</Text>
        <Text size={200} className={styles.figures}>
          {`${done.toLocaleString()} / ${total.toLocaleString()} (${percent}%)`}
        </Text>
      </div>
      <div
        className={styles.bar}
        role="progressbar"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div className={styles.fill} style={{ width: `${percent}%` }} />
      </div>
    </div>
  );
}
