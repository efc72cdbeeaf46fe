import {
  Button,
  Card,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  mergeClasses,
  Spinner,
  Text,
} from '@fluentui/react-components';
import { ArrowDownloadRegular, ArrowUploadRegular, WarningRegular } from '@fluentui/react-icons';
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import {
  clearAllData,
  getAllSettings,
  importAllData,
  type BackupFile,
  type CancelToken,
  type ImportProgress,
} from '../db/ClinicDatabase';
import { ModalDialog } from '../shared/ModalDialog';
import { focusWhenReady, showMessage } from '../shared/showMessage';
import { useStoreValue, ValueStore } from '../shared/valueStore';
import { backupCounts, exportedAtLabel, readBackupText, saveBackupFile } from './backupFile';
import { ProgressRow } from './ProgressRow';
import { useSettingsStyles } from './useSettingsStyles';

/** The progress rows, once a first report has come: patients always, visits and encounters when the file has any. */
function ImportProgressRows({ reports, className }: { reports: ValueStore<ImportProgress | null>; className: string }) {
  const progress = useStoreValue(reports);
  if (!progress) return null;
  return (
    <div className={className}>
      <ProgressRow label="Patients" done={progress.patients} total={progress.totalPatients} />
      {progress.totalVisits > 0 && <ProgressRow label="Visits" done={progress.visits} total={progress.totalVisits} />}
      {progress.totalEncounters > 0 && (
        <ProgressRow label="Encounters" done={progress.encounters} total={progress.totalEncounters} />
      )}
    </div>
  );
}

export interface DataToolsProps {
  /** Puts freshly read settings back on the screen after an import; awaited before the message. */
  onSettingsRestored: (settings: Record<string, string>) => Promise<void>;
}

/**
 * The data management card: export to a backup file, import one with progress and cancel, and
 * clear all clinical data. Each tool is disabled only while it runs itself.
 */
export function DataTools({ onSettingsRestored }: DataToolsProps) {
  // Messages shown after an await use the language current at that moment (an import may switch it).
  const { t, i18n } = useTranslation();
  const styles = useSettingsStyles();
  const [exporting, setExporting] = useState(false);
  const [importing, setImporting] = useState(false);
  const [clearing, setClearing] = useState(false);
  const [pendingBackup, setPendingBackup] = useState<BackupFile | null>(null);
  const [clearDialogOpen, setClearDialogOpen] = useState(false);
  const [progressReports] = useState(() => new ValueStore<ImportProgress | null>(null));
  // One token for the screen's life: the running import holds it and reads it before each row.
  const cancelToken = useRef<CancelToken>({ cancelled: false });
  const fileInput = useRef<HTMLInputElement>(null);
  const clearCancelButton = useRef<HTMLButtonElement>(null);
  // Where the focus goes on after each tool: the export and import buttons that started their
  // tool (disabled while it ran); after a clear the card's heading, never the clear button or
  // its neighbours, so that no Enter pressed on from there reaches a tool that deletes data.
  const exportButton = useRef<HTMLButtonElement>(null);
  const importButton = useRef<HTMLButtonElement>(null);
  const cardHeading = useRef<HTMLHeadingElement>(null);
  const toImportButton = () => importButton.current;
  const toCardHeading = () => cardHeading.current;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const runExport = async () => {
    setExporting(true);
    try {
      await saveBackupFile();
    } catch (error) {
      console.error('Backup export failed:', error);
    } finally {
      if (mounted.current) {
        setExporting(false);
        focusWhenReady(() => exportButton.current);
      }
    }
  };

  const onPick = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () => {
      const reading = readBackupText(typeof reader.result === 'string' ? reader.result : '');
      if (reading.kind === 'parseError') showMessage(i18n.t('settings.data.parseError'), toImportButton);
      else if (reading.kind === 'invalid') showMessage(i18n.t('settings.data.invalidFile'), toImportButton);
      else if (mounted.current) setPendingBackup(reading.backup);
    };
    reader.onerror = () => showMessage(i18n.t('settings.data.parseError'), toImportButton);
    reader.readAsText(file);
    // The same file picked again must be read again.
    event.target.value = '';
  };

  const runImport = async () => {
    // Taken before the dialog closes: closing it drops the pending backup.
    const backup = pendingBackup;
    if (!backup) return;
    const token = cancelToken.current;
    token.cancelled = false;
    progressReports.set(null);
    setPendingBackup(null);
    setImporting(true);
    try {
      const result = await importAllData(backup, token, (report) => progressReports.set(report));
      if (!result.cancelled) {
        const settings = await getAllSettings();
        await onSettingsRestored(settings);
        showMessage(i18n.t('settings.data.importComplete'), toImportButton);
      } else {
        focusWhenReady(toImportButton);
      }
    } catch (error) {
      console.error('Backup import failed:', error);
      showMessage(i18n.t('settings.data.importFailed'), toImportButton);
    } finally {
      if (mounted.current) setImporting(false);
    }
  };

  const runClear = async () => {
    setClearDialogOpen(false);
    setClearing(true);
    try {
      await clearAllData();
      showMessage(i18n.t('settings.data.clearComplete'), toCardHeading);
    } catch (error) {
      console.error('Clearing the data failed:', error);
      showMessage(i18n.t('settings.data.clearFailed'), toCardHeading);
    } finally {
      if (mounted.current) setClearing(false);
    }
  };

  // Enter right after the clear dialog opens must not delete anything.
  useEffect(() => {
    if (clearDialogOpen) clearCancelButton.current?.focus();
  }, [clearDialogOpen]);

  const counts = pendingBackup ? backupCounts(pendingBackup) : null;

  return (
    <Card className={styles.card}>
      <Text as="h2" className={styles.cardHeader} ref={cardHeading} tabIndex={-1}>
        {t('settings.sections.data')}
      </Text>
      <div className={styles.tools}>
        <div className={styles.tool}>
          <Text className={styles.toolLabel}>{t('settings.data.exportLabel')}</Text>
          <Text className={styles.toolHint}>{t('settings.data.exportHint')}</Text>
          <Button
            ref={exportButton}
            appearance="outline"
            icon={<ArrowDownloadRegular />}
            disabled={exporting}
            onClick={() => void runExport()}
          >
            {exporting ? t('settings.data.exporting') : t('settings.data.exportButton')}
          </Button>
        </div>
        <div className={mergeClasses(styles.tool, styles.ruledTool)}>
          <Text className={styles.toolLabel}>{t('settings.data.importLabel')}</Text>
          <Text className={styles.toolHint}>{t('settings.data.importHint')}</Text>
          <Button
            ref={importButton}
            appearance="outline"
            icon={<ArrowUploadRegular />}
            disabled={importing}
            onClick={() => fileInput.current?.click()}
          >
            {importing ? t('settings.data.importing') : t('settings.data.importButton')}
          </Button>
          <input
            ref={fileInput}
            type="file"
            accept=".json,application/json"
            hidden
            tabIndex={-1}
            aria-label={t('settings.data.importButton')}
            onChange={onPick}
          />
        </div>
        <div className={mergeClasses(styles.tool, styles.ruledTool)}>
          <Text className={styles.toolLabel}>{t('settings.data.clearLabel')}</Text>
          <Text className={styles.toolHint}>{t('settings.data.clearHint')}</Text>
          <Button
            appearance="outline"
            icon={<WarningRegular />}
            className={styles.dangerButton}
            disabled={clearing}
            onClick={() => setClearDialogOpen(true)}
          >
            {clearing ? t('settings.data.clearing') : t('settings.data.clearButton')}
          </Button>
        </div>
      </div>

      {/* One dialog, mounted only while open, for the confirmation and the progress that follows
          it: the surface stays while its content changes, and while the import runs it is an
          alert that nothing but the import's end can close. */}
      {(pendingBackup !== null || importing) && (
      <Dialog
        open
        modalType={importing ? 'alert' : 'modal'}
        onOpenChange={(_, data) => {
          if (!data.open && !importing) setPendingBackup(null);
        }}
      >
        <DialogSurface
          className={mergeClasses(styles.smallDialog, styles.aboveTopBar)}
          backdrop={{ className: styles.aboveTopBar }}
        >
          {importing ? (
            <DialogBody>
              <DialogTitle>{t('settings.data.importProgressTitle')}</DialogTitle>
              <DialogContent className={styles.progressContent}>
                <Spinner size="large" />
                <Text className={styles.progressBody}>{t('settings.data.importProgressBody')}</Text>
                <ImportProgressRows reports={progressReports} className={styles.progressRows} />
              </DialogContent>
              <DialogActions>
                <Button
                  appearance="secondary"
                  onClick={() => {
                    cancelToken.current.cancelled = true;
                  }}
                >
                  {t('settings.data.importProgressCancel')}
                </Button>
              </DialogActions>
            </DialogBody>
          ) : (
            <DialogBody>
              <DialogTitle>{t('settings.data.importDialogTitle')}</DialogTitle>
              <DialogContent>
                <div className={styles.warningRow}>
                  <WarningRegular className={styles.warningIcon} aria-hidden />
                  <Text>{t('settings.data.importDialogBody', { date: exportedAtLabel(pendingBackup?.exportedAt) })}</Text>
                </div>
                {counts && (
                  <Text className={styles.countText}>
                    {t('settings.data.importDialogCount', {
                      patients: String(counts.patients),
                      visits: String(counts.visits),
                      encounters: String(counts.encounters),
                    })}
                  </Text>
                )}
              </DialogContent>
              <DialogActions>
                <Button appearance="secondary" onClick={() => setPendingBackup(null)}>
                  {t('settings.data.cancel')}
                </Button>
                <Button appearance="primary" onClick={() => void runImport()}>
                  {t('settings.data.importDialogConfirm')}
                </Button>
              </DialogActions>
            </DialogBody>
          )}
        </DialogSurface>
      </Dialog>
      )}

      {clearDialogOpen && (
      <ModalDialog title={t('settings.data.clearDialogTitle')} surfaceClassName={styles.clearDialog} onClose={() => setClearDialogOpen(false)}>
        <DialogContent>
          <div className={styles.clearWarningRow}>
            <WarningRegular className={styles.dangerIcon} aria-hidden />
            <Text className={styles.clearBody}>{t('settings.data.clearDialogBody')}</Text>
          </div>
        </DialogContent>
        <DialogActions fluid className={styles.spreadActions}>
          <Button className={styles.dangerButton} onClick={() => void runClear()}>
            {t('settings.data.clearDialogConfirm')}
          </Button>
          <Button ref={clearCancelButton} appearance="secondary" onClick={() => setClearDialogOpen(false)}>
            {t('settings.data.cancel')}
          </Button>
        </DialogActions>
      </ModalDialog>
      )}
    </Card>
  );
}
