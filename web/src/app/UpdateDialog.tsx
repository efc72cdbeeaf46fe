import {
  Button,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  makeStyles,
  Spinner,
  Text,
  tokens,
} from '@fluentui/react-components';
import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { trackEvent } from '../shared/usageEvents';
import { downloadPercent, installUpdate, isMandatoryUpdate, type UpdatePromptProps } from './update';

const useStyles = makeStyles({
  surface: {
    maxWidth: '420px',
  },
  confirm: {
    display: 'flex',
    flexDirection: 'column',
    gap: '8px',
  },
  mandatoryNote: {
    color: tokens.colorNeutralForeground3,
  },
  downloading: {
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    gap: '16px',
    padding: '16px 0',
  },
  failed: {
    color: tokens.colorStatusDangerForeground1,
  },
});

type PromptState =
  | { step: 'confirm' }
  | { step: 'downloading'; percent: number | null }
  | { step: 'error' };

/**
 * Offers a found release and runs its download and install. A mandatory release cannot be put
 * off before a first attempt, and no prompt can be closed while downloading. After a failure
 * every prompt may be put off: a server that keeps sending a release that cannot be verified or
 * installed would otherwise keep the clinic from its records at every start.
 * Thread contract: the page's single event loop.
 */
export function UpdateDialog({ update, onDismiss }: UpdatePromptProps) {
  const styles = useStyles();
  const { t } = useTranslation();
  const [state, setState] = useState<PromptState>({ step: 'confirm' });
  const progressTextId = useId();
  const mandatory = isMandatoryUpdate(update.currentVersion, update.version);
  // The button that started the update is gone while downloading: the focus stays on the prompt
  // itself, and a failure hands it to Retry, so the keyboard never loses the prompt.
  const surface = useRef<HTMLDivElement>(null);
  const primaryButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (state.step === 'downloading') surface.current?.focus();
    else if (state.step === 'error') primaryButton.current?.focus();
  }, [state.step]);
  const mayPutOff = state.step === 'confirm' ? !mandatory : state.step === 'error';

  const startUpdate = () => {
    setState({ step: 'downloading', percent: null });
    void trackEvent('update_started', { version: update.version, major: mandatory ? 1 : 0 });
    installUpdate(update, (progress) => {
      // Only a changed whole percentage renders again, however many pieces arrive.
      const percent = downloadPercent(progress);
      setState((current) =>
        current.step === 'downloading' && current.percent !== percent ? { step: 'downloading', percent } : current,
      );
    }).then(
      () => void trackEvent('update_completed', { version: update.version }),
      (error: unknown) => {
        console.error('[updater] install failed:', error);
        void trackEvent('update_failed', { version: update.version });
        setState({ step: 'error' });
      },
    );
  };

  return (
    <Dialog
      open
      modalType={mandatory ? 'alert' : 'modal'}
      onOpenChange={(_, data) => {
        if (!data.open && mayPutOff) onDismiss();
      }}
    >
      <DialogSurface className={styles.surface} ref={surface}>
        <DialogBody>
          <DialogTitle>{t('update.title')}</DialogTitle>
          <DialogContent>
            {state.step === 'confirm' && (
              <div className={styles.confirm}>
                <Text>{t('update.body', { version: update.version })}</Text>
                {mandatory && (
                  <Text size={200} className={styles.mandatoryNote}>
                    {t('update.mandatoryNote')}
                  </Text>
                )}
              </div>
            )}
            {state.step === 'downloading' && (
              <div className={styles.downloading}>
                <Spinner size="large" aria-labelledby={progressTextId} />
                <Text id={progressTextId}>
                  {state.percent === null
                    ? t('update.downloading')
                    : t('update.downloadingPct', { pct: state.percent })}
                </Text>
              </div>
            )}
            {state.step === 'error' && <Text className={styles.failed}>{t('update.failed')}</Text>}
          </DialogContent>
          {state.step !== 'downloading' && (
            <DialogActions fluid>
              {mayPutOff && (
                <Button appearance="secondary" onClick={onDismiss}>
                  {t('update.later')}
                </Button>
              )}
              <Button appearance="primary" onClick={startUpdate} ref={primaryButton}>
                {state.step === 'error' ? t('update.retry') : t('update.updateNow')}
              </Button>
            </DialogActions>
          )}
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
