import { Button, Spinner, Text } from '@fluentui/react-components';
import { ArrowLeftRegular } from '@fluentui/react-icons';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  cancelVisit,
  getPatientById,
  getPatientEncounters,
  getPatientVisits,
  initDatabase,
  updatePatient,
  type Encounter,
  type Patient,
  type Visit,
} from '../db/ClinicDatabase';
import { EncounterCard } from './PatientEncounterList';
import { PatientRecordCard } from './PatientRecordCard';
import { CancelVisitDialog, PastVisitsCard, UpcomingVisitsCard } from './PatientVisitCards';
import { focusWhenReady, showMessage } from '../shared/showMessage';
import { ValueStore } from '../shared/valueStore';
import { PatientHistoryExportButton } from './PatientHistoryExportButton';
import { editValuesOf, formatCreatedDate, initials, splitVisits, type PatientEditValues } from './patientDetailText';
import { usePatientDetailStyles } from './patientDetailStyles';

export interface PatientDetailScreenProps {
  patientId: number;
  onBack: () => void;
}

interface LoadedRecord {
  patient: Patient | null;
  visits: Visit[];
  encounters: Encounter[];
}

type LoadState = { phase: 'loading' } | { phase: 'failed' } | ({ phase: 'loaded' } & LoadedRecord);

/**
 * The screen `patient-detail`: one patient's record (viewed or edited), visits to come and past,
 * encounters, and the history PDF. Single-threaded like the page; only the latest load's answers
 * are shown, and a write that succeeded is never reported as failed because the reload after it
 * failed.
 */
export function PatientDetailScreen({ patientId, onBack }: PatientDetailScreenProps) {
  const styles = usePatientDetailStyles();
  const { t } = useTranslation();
  const [record, setRecord] = useState<LoadState>({ phase: 'loading' });
  // Edit values, the open entries and the selected visit live here, above the spinner that
  // replaces the screen during a reload, so a reload keeps them.
  const [editValues, setEditValues] = useState<PatientEditValues | null>(null);
  const [saving, setSaving] = useState(false);
  const [expanded, setExpanded] = useState<ReadonlySet<number>>(new Set());
  const [selectedVisit, setSelectedVisit] = useState<Visit | null>(null);
  const [cancelling, setCancelling] = useState(false);
  const [exportFlag] = useState(() => new ValueStore(false));

  const latestLoad = useRef(0);
  const editButton = useRef<HTMLButtonElement>(null);
  const saveButton = useRef<HTMLButtonElement>(null);
  // Leaving the edit form removes the control that had the focus; the Edit button that started
  // the edit takes it, once the record has been drawn again after a save.
  const focusEditButton = () => focusWhenReady(() => editButton.current);

  const load = async (id: number) => {
    const request = ++latestLoad.current;
    setRecord({ phase: 'loading' });
    try {
      await initDatabase();
      const [patient, visits, encounters] = await Promise.all([
        getPatientById(id),
        getPatientVisits(id),
        getPatientEncounters(id),
      ]);
      if (request === latestLoad.current) setRecord({ phase: 'loaded', patient, visits, encounters });
    } catch (error) {
      if (request !== latestLoad.current) return;
      console.error('Failed to load the patient:', error);
      setRecord({ phase: 'failed' });
    }
  };

  useEffect(() => {
    // Another patient: nothing of the previous one's editing or selection carries over.
    setEditValues(null);
    setExpanded(new Set());
    setSelectedVisit(null);
    void load(patientId);
    return () => {
      // Answers that arrive after the screen has gone or moved on have nowhere to go.
      latestLoad.current += 1;
    };
    // A new patient id loads afresh; `load` reads nothing else from the render.
  }, [patientId]);

  if (record.phase === 'loading') {
    return (
      <div className={styles.loading}>
        <Spinner size="large" />
      </div>
    );
  }

  const backButton = (
    <Button appearance="subtle" icon={<ArrowLeftRegular />} onClick={() => onBack()}>
      {t('patientDetail.backToPatients')}
    </Button>
  );

  if (record.phase === 'failed') {
    return (
      <div className={styles.container}>
        <Text>{t('patientList.messages.loadError')}</Text>
        <div>{backButton}</div>
      </div>
    );
  }

  const { patient, visits, encounters } = record;
  if (!patient) {
    return (
      <div className={styles.container}>
        <Text>{t('patientDetail.notFound')}</Text>
      </div>
    );
  }

  const save = async () => {
    if (!editValues) return;
    setSaving(true);
    try {
      await updatePatient(patient.id, editValues);
    } catch (error) {
      console.error('Failed to save the patient:', error);
      showMessage(t('patientDetail.messages.saveError'), () => saveButton.current);
      setSaving(false);
      return;
    }
    setEditValues(null);
    setSaving(false);
    await load(patient.id);
    focusEditButton();
  };

  const confirmCancel = async () => {
    if (!selectedVisit) return;
    setCancelling(true);
    try {
      await cancelVisit(selectedVisit.id);
    } catch (error) {
      console.error('Failed to cancel the visit:', error);
      showMessage(t('scheduleVisit.messages.error'));
      setCancelling(false);
      return;
    }
    setSelectedVisit(null);
    setCancelling(false);
    await load(patient.id);
  };

  const toggleEncounter = (id: number) =>
    setExpanded((current) => {
      const next = new Set(current);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  // Worked out at each drawing: a visit whose start has come moves to the past at the next one.
  const { upcoming, past } = splitVisits(visits, new Date());
  const name = `${patient.firstName ?? ''} ${patient.lastName ?? ''}`;

  return (
    <div className={styles.container}>
      <div className={styles.topBar}>
        {backButton}
        {/* The record as loaded, never the values of an edit in progress. */}
        <PatientHistoryExportButton patient={patient} encounters={encounters} flag={exportFlag} />
      </div>

      <div className={styles.nameRow}>
        <div className={styles.avatar} aria-hidden="true">
          {initials(patient.firstName, patient.lastName)}
        </div>
        <div className={styles.nameBlock}>
          <Text size={800} weight="bold" as="h1" className={styles.name}>
            {name}
          </Text>
          <Text size={200} className={styles.muted}>
            {t('patientDetail.registeredOn', { date: formatCreatedDate(patient.createdAt) || '—' })}
          </Text>
        </div>
      </div>

      <PatientRecordCard
        patient={patient}
        lastAssessment={encounters[0]?.assessment ?? null}
        editValues={editValues}
        saving={saving}
        onEdit={() => setEditValues(editValuesOf(patient))}
        onChange={(field, value) => setEditValues((current) => (current ? { ...current, [field]: value } : current))}
        onCancelEdit={() => {
          setEditValues(null);
          focusEditButton();
        }}
        onSave={() => void save()}
        editButtonRef={editButton}
        saveButtonRef={saveButton}
      />

      <UpcomingVisitsCard visits={upcoming} onCancelVisit={setSelectedVisit} />

      <EncounterCard encounters={encounters} expanded={expanded} onToggle={toggleEncounter} />

      {past.length > 0 && <PastVisitsCard visits={past} />}

      <CancelVisitDialog
        visit={selectedVisit}
        cancelling={cancelling}
        onKeep={() => setSelectedVisit(null)}
        onConfirm={() => void confirmCancel()}
      />
    </div>
  );
}
