import { Button } from '@fluentui/react-components';
import { ArrowDownloadRegular } from '@fluentui/react-icons';
import type { Encounter, Patient } from '../db/ClinicDatabase';
import { downloadBlob } from '../shared/fileHandout';
import { useStoreValue, type ValueStore } from '../shared/valueStore';
import { exportFileName, renderPatientHistory } from './patientHistoryExport';

/**
 * Whether a history export runs. The screen keeps one for its whole life, so an export outlives
 * the reload that follows a save or a cancellation (the button is drawn anew and still reads
 * "Exporting…"); only the button watches it, so setting and clearing it redraws the button alone
 * and neither the settings read nor the download waits for a redraw of the whole screen.
 */
export type HistoryExportFlag = ValueStore<boolean>;

export interface PatientHistoryExportButtonProps {
  /** The record as loaded, never the values of an edit in progress. */
  patient: Patient;
  /** Newest first. */
  encounters: readonly Encounter[];
  flag: HistoryExportFlag;
}

/**
 * "Export PDF": makes the patient history document and hands it out as a download, one export at
 * a time; reads "Exporting…" and is disabled meanwhile, and comes back after a failure for
 * another try (the failure goes to the console only).
 */
export function PatientHistoryExportButton({ patient, encounters, flag }: PatientHistoryExportButtonProps) {
  const exporting = useStoreValue(flag);

  const exportHistory = async () => {
    if (flag.current()) return;
    flag.set(true);
    try {
      const pdf = await renderPatientHistory(patient, encounters);
      downloadBlob(pdf, exportFileName(patient));
    } catch (error) {
      console.error('Failed to export the patient history:', error);
    } finally {
      flag.set(false);
    }
  };

  return (
    <Button appearance="outline" icon={<ArrowDownloadRegular />} disabled={exporting} onClick={() => void exportHistory()}>
      {exporting ? 'Exporting…' : 'Export PDF'}
    </Button>
  );
}
