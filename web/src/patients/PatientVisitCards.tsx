import {
  Badge,
  Button,
  Card,
  Dialog,
  DialogActions,
  DialogBody,
  DialogContent,
  DialogSurface,
  DialogTitle,
  Text,
  type BadgeProps,
} from '@fluentui/react-components';
import { CalendarRegular, ClockRegular } from '@fluentui/react-icons';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { Visit } from '../db/ClinicDatabase';
import { PatientDetailCardTitle } from './PatientDetailCardTitle';
import { formatShortDate, formatTimeRange } from './patientDetailText';
import { usePatientDetailStyles, type PatientDetailStyles } from './patientDetailStyles';

/**
 * The clock with the time range and the calendar with the date of a visit that has a start.
 * Rows are drawn by the hundred, so their texts are plain spans in the toolkit's text styles.
 */
function VisitWhen({ start, durationMinutes, styles }: { start: string; durationMinutes: number | null; styles: PatientDetailStyles }) {
  return (
    <>
      <span className={styles.iconText}>
        <ClockRegular className={styles.icon} />
        <span className={styles.timeRange}>{formatTimeRange(start, durationMinutes)}</span>
      </span>
      <span className={styles.iconText}>
        <CalendarRegular className={styles.icon} />
        <span className={styles.rowDate}>{formatShortDate(start)}</span>
      </span>
    </>
  );
}

function VisitRow({ visit, badge, end, styles }: { visit: Visit; badge?: ReactNode; end: ReactNode; styles: PatientDetailStyles }) {
  return (
    <div className={styles.visitRow}>
      <div className={styles.visitInfo}>
        {visit.scheduledAt && (
          <VisitWhen start={visit.scheduledAt} durationMinutes={visit.durationMinutes} styles={styles} />
        )}
        {badge}
      </div>
      {end}
    </div>
  );
}

export interface UpcomingVisitsCardProps {
  visits: readonly Visit[];
  onCancelVisit: (visit: Visit) => void;
}

/** The visits still to come, furthest first, each with its cancel button. */
export function UpcomingVisitsCard({ visits, onCancelVisit }: UpcomingVisitsCardProps) {
  const styles = usePatientDetailStyles();
  const { t } = useTranslation();
  return (
    <Card className={styles.card}>
      <PatientDetailCardTitle title={t('patientDetail.upcoming')} count={visits.length} appearance="filled" styles={styles} />
      {visits.length === 0 ? (
        <Text className={styles.empty}>{t('patientDetail.noUpcoming')}</Text>
      ) : (
        <div className={styles.list}>
          {visits.map((visit) => (
            <VisitRow
              key={visit.id}
              visit={visit}
              styles={styles}
              badge={
                <Badge appearance="tint" color="success">
                  {t('scheduleVisit.status.scheduled')}
                </Badge>
              }
              end={
                <Button
                  appearance="subtle"
                  size="small"
                  className={styles.dangerText}
                  onClick={() => onCancelVisit(visit)}
                >
                  {t('scheduleVisit.buttons.cancelVisit')}
                </Button>
              }
            />
          ))}
        </div>
      )}
    </Card>
  );
}

const STATUS_COLOURS: Readonly<Record<string, BadgeProps['color']>> = { cancelled: 'danger', completed: 'success' };

/** The visits that are over or cancelled, with their status; drawn only when there are any. */
export function PastVisitsCard({ visits }: { visits: readonly Visit[] }) {
  const styles = usePatientDetailStyles();
  const { t } = useTranslation();
  // A status names its text's key; one outside the table shows the key itself.
  const lookUp = t as unknown as (key: string) => string;
  return (
    <Card className={styles.card}>
      <PatientDetailCardTitle title={t('patientDetail.pastVisits')} count={visits.length} appearance="tint" styles={styles} />
      <div className={styles.list}>
        {visits.map((visit) => (
          <VisitRow
            key={visit.id}
            visit={visit}
            styles={styles}
            end={
              <Badge
                appearance="tint"
                color={Object.hasOwn(STATUS_COLOURS, visit.status) ? STATUS_COLOURS[visit.status] : 'informative'}
              >
                {lookUp(`scheduleVisit.status.${visit.status}`)}
              </Badge>
            }
          />
        ))}
      </div>
    </Card>
  );
}

export interface CancelVisitDialogProps {
  visit: Visit | null;
  cancelling: boolean;
  onKeep: () => void;
  onConfirm: () => void;
}

/** Asks before a visit is cancelled; open while a visit is selected. */
export function CancelVisitDialog({ visit, cancelling, onKeep, onConfirm }: CancelVisitDialogProps) {
  const styles = usePatientDetailStyles();
  const { t } = useTranslation();
  return (
    <Dialog
      open={visit !== null}
      modalType="modal"
      onOpenChange={(_, data) => {
        if (!data.open) onKeep();
      }}
    >
      <DialogSurface className={styles.dialogSurface}>
        <DialogBody>
          <DialogTitle>{t('patientDetail.cancelVisitTitle')}</DialogTitle>
          <DialogContent>
            <Text>{t('patientDetail.cancelVisitConfirm')}</Text>
            {visit?.scheduledAt && (
              <div className={styles.dialogWhen}>
                <VisitWhen start={visit.scheduledAt} durationMinutes={visit.durationMinutes} styles={styles} />
              </div>
            )}
          </DialogContent>
          <DialogActions>
            <Button appearance="secondary" className={styles.dialogAction} disabled={cancelling} onClick={onKeep}>
              {t('patientDetail.keepAppointment')}
            </Button>
            <Button className={styles.dialogDanger} disabled={cancelling} onClick={onConfirm}>
              {cancelling ? t('scheduleVisit.buttons.cancelling') : t('scheduleVisit.buttons.cancelVisit')}
            </Button>
          </DialogActions>
        </DialogBody>
      </DialogSurface>
    </Dialog>
  );
}
