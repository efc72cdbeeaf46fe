import {
  Button,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  DialogTrigger,
  Field,
  Input,
  Spinner,
  Text,
  makeStyles,
  tokens,
} from '@fluentui/react-components';
import { ArrowDownloadRegular } from '@fluentui/react-icons';
import { useMemo } from 'react';
import type { EncounterListItem } from '../db/ClinicDatabase';
import { exportCountLine, visitsInDateRange } from './visitsCsv';

const useStyles = makeStyles({
  surface: {
    maxWidth: '400px',
  },
  content: {
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalM,
    marginTop: tokens.spacingVerticalS,
  },
  countLine: {
    color: tokens.colorNeutralForeground3,
  },
  reading: {
    alignSelf: 'flex-start',
  },
});

export interface PastVisitsExportDialogProps {
  open: boolean;
  /** Every consultation of the list; null while it is being read. A failed read gives none. */
  exportSet: readonly EncounterListItem[] | null;
  from: string;
  to: string;
  onFromChange: (date: string) => void;
  onToChange: (date: string) => void;
  onDownload: () => void;
  onClose: () => void;
}

/**
 * Chooses the date range of the CSV export and shows how many consultations it holds. Its
 * texts are fixed English. Thread: the page's one thread.
 */
export function PastVisitsExportDialog({
  open,
  exportSet,
  from,
  to,
  onFromChange,
  onToChange,
  onDownload,
  onClose,
}: PastVisitsExportDialogProps) {
  const styles = useStyles();
  const count = useMemo(() => (exportSet ? visitsInDateRange(exportSet, from, to).length : 0), [exportSet, from, to]);

  return (
    <Dialog open={open} onOpenChange={(_, data) => !data.open && onClose()}>
      <DialogSurface className={styles.surface}>
        <DialogBody>
          <DialogTitle>Export Visits to CSV</DialogTitle>
          <DialogContent className={styles.content}>
            <Field label="From date">
              <Input type="date" value={from} onChange={(_, data) => onFromChange(data.value)} />
            </Field>
            <Field label="To date">
              <Input type="date" value={to} onChange={(_, data) => onToChange(data.value)} />
            </Field>
            {exportSet === null ? (
              <Spinner size="tiny" className={styles.reading} />
            ) : (
              <Text size={200} className={styles.countLine}>
                {exportCountLine(count)}
              </Text>
            )}
          </DialogContent>
          <DialogActions>
            <DialogTrigger disableButtonEnhancement>
              <Button appearance="secondary">Cancel</Button>
            </DialogTrigger>
            <Button appearance="primary" icon={<ArrowDownloadRegular />} disabled={count === 0} onClick={onDownload}>
              Download
            </Button>
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
