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
  Spinner,
  Text,
  makeStyles,
  tokens,
} from '@fluentui/react-components';
import { ArrowDownloadRegular } from '@fluentui/react-icons';
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { EncounterListItem } from '../db/ClinicDatabase';
import { DateInput } from '../shared/DateInput';
import { dateValueProblem, isDateOrEmpty } from '../shared/dateText';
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
 * texts are fixed English; a date that reads as no day is refused under its field, in the
 * interface language, and blocks the download until it is put right or emptied.
 * Thread: the page's one thread.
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
  const { t } = useTranslation();
  const readable = isDateOrEmpty(from) && isDateOrEmpty(to);
  const count = useMemo(
    () => (exportSet && readable ? visitsInDateRange(exportSet, from, to).length : 0),
    [exportSet, readable, from, to],
  );
  // A field's message waits until the field has been left once, so a date being typed is not
  // called wrong halfway.
  const [left, setLeft] = useState({ from: false, to: false });
  const dateMessage = (field: 'from' | 'to', value: string) => {
    const problem = left[field] ? dateValueProblem(value) : null;
    return problem === null ? {} : { validationMessage: t(`dateField.${problem}`), validationState: 'error' as const };
  };

  return (
    <Dialog open={open} onOpenChange={(_, data) => !data.open && onClose()}>
      <DialogSurface className={styles.surface}>
        <DialogBody>
          <DialogTitle>Export Visits to CSV</DialogTitle>
          <DialogContent className={styles.content}>
            <Field label="From date" {...dateMessage('from', from)}>
              <DateInput
                value={from}
                onChange={onFromChange}
                onBlur={() => setLeft((current) => ({ ...current, from: true }))}
              />
            </Field>
            <Field label="To date" {...dateMessage('to', to)}>
              <DateInput
                value={to}
                onChange={onToChange}
                onBlur={() => setLeft((current) => ({ ...current, to: true }))}
              />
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
