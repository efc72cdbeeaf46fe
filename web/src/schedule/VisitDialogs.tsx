import {
  Button,
  DialogActions,
  DialogContent,
  Text,
} from '@fluentui/react-components';
import { AddRegular, ClockRegular, LinkRegular, NoteAddRegular, PhoneRegular } from '@fluentui/react-icons';
import { useTranslation } from 'react-i18next';
import type { Visit } from '../db/ClinicDatabase';
import { ModalDialog } from '../shared/ModalDialog';
import { useScheduleStyles } from './useScheduleStyles';
import { formatShortDate, formatTimeRange } from './week';

export interface VisitDialogProps {
  visit: Visit;
  cancelling: boolean;
  /** Offered only for a clicked slot that has not begun. */
  onSchedule: (() => void) | null;
  onClose: () => void;
  onViewPatient: (patientId: number) => void;
  onNewEncounter: () => void;
  onCancelVisit: () => void;
}

/**
 * One booked visit: its time and phone, the jumps to its patient, and its cancellation. The
 * screen mounts it only while open.
 */
export function VisitDialog({
  visit,
  cancelling,
  onSchedule,
  onClose,
  onViewPatient,
  onNewEncounter,
  onCancelVisit,
}: VisitDialogProps) {
  const { t } = useTranslation();
  const styles = useScheduleStyles();
  return (
    <ModalDialog title={visit.patientName} surfaceClassName={styles.smallDialog} onClose={onClose}>
      <DialogContent className={styles.visitDialogContent}>
        <div className={styles.iconLine}>
          <ClockRegular fontSize={16} className={styles.mutedIcon} />
          <Text weight="semibold">{formatTimeRange(visit.scheduledAt ?? '', visit.durationMinutes)}</Text>
          <Text size={200} className={styles.mutedText}>
            {formatShortDate(visit.scheduledAt ?? '')}
          </Text>
        </div>
        <div className={styles.iconLine}>
          <PhoneRegular fontSize={16} className={styles.mutedIcon} />
          <Text>{visit.phone}</Text>
        </div>
        {visit.patientId != null && (
          <Button
            appearance="subtle"
            size="small"
            icon={<LinkRegular />}
            className={styles.registeredButton}
            onClick={() => onViewPatient(visit.patientId as number)}
          >
            {t('scheduleVisit.registeredPatient')}
          </Button>
        )}
        <Button appearance="subtle" size="small" icon={<NoteAddRegular />} onClick={onNewEncounter}>
          {t('scheduleVisit.buttons.newEncounter')}
        </Button>
      </DialogContent>
      <DialogActions position="start">
        <Button className={styles.dangerButton} disabled={cancelling} onClick={onCancelVisit}>
          {cancelling ? t('scheduleVisit.buttons.cancelling') : t('scheduleVisit.buttons.cancelVisit')}
        </Button>
      </DialogActions>
      <DialogActions position="end">
        {onSchedule && (
          <Button appearance="primary" icon={<AddRegular />} onClick={onSchedule}>
            {t('scheduleVisit.buttons.schedule')}
          </Button>
        )}
        <Button appearance="secondary" onClick={onClose}>
          {t('scheduleVisit.buttons.close')}
        </Button>
      </DialogActions>
    </ModalDialog>
  );
}

export interface SlotVisitsDialogProps {
  title: string;
  visits: readonly Visit[];
  /** Offered only when the slot has not begun. */
  onSchedule: (() => void) | null;
  onClose: () => void;
  onOpenVisit: (visit: Visit) => void;
}

/** The visits that share one crowded slot; each opens its own dialog. Mounted only while open. */
export function SlotVisitsDialog({ title, visits, onSchedule, onClose, onOpenVisit }: SlotVisitsDialogProps) {
  const { t } = useTranslation();
  const styles = useScheduleStyles();
  return (
    <ModalDialog title={title} surfaceClassName={styles.smallDialog} onClose={onClose}>
      <DialogContent className={styles.slotDialogContent}>
        {visits.map((visit) => (
          <button key={visit.id} type="button" className={styles.slotVisitBox} onClick={() => onOpenVisit(visit)}>
            <Text size={300} weight="semibold">
              {visit.patientName}
            </Text>
            <span className={styles.iconLine}>
              <Text size={200} className={styles.mutedText}>
                {formatTimeRange(visit.scheduledAt ?? '', visit.durationMinutes)}
              </Text>
              {visit.patientId != null && <LinkRegular fontSize={10} className={styles.brandIcon} />}
            </span>
          </button>
        ))}
      </DialogContent>
      {onSchedule && (
        <DialogActions position="start">
          <Button appearance="primary" icon={<AddRegular />} onClick={onSchedule}>
            {t('scheduleVisit.buttons.schedule')}
          </Button>
        </DialogActions>
      )}
      <DialogActions position="end">
        <Button appearance="secondary" onClick={onClose}>
          {t('scheduleVisit.buttons.close')}
        </Button>
      </DialogActions>
    </ModalDialog>
  );
}
