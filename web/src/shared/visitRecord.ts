import type { Patient, PatientSummary } from '../db/ClinicDatabase';

/**
 * One prescribed drug. The editor writes `drug`, `dose` and, when typed, `instructions`;
 * items saved by earlier releases may carry `frequency`, `duration` and `notes` instead.
 * Read from storage, a field that was not text is absent.
 */
export interface PrescriptionItem {
  drug: string;
  dose?: string;
  instructions?: string;
  frequency?: string;
  duration?: string;
  notes?: string;
}

/** One service performed during a consultation, as the services table holds it. */
export interface ServiceItem {
  id: number;
  name: string;
  /** May be empty. */
  code: string;
  /** In euros. */
  price: number;
}

/**
 * One saved consultation as the summary and the visit document read it. The encounter form
 * builds it after saving; the past-visits list builds a reduced one for reprints.
 */
export interface VisitSnapshot {
  /** The name field as entered, not trimmed. */
  patientName: string;
  /** The phone field as entered, not trimmed. */
  phone: string;
  linkedPatient: PatientSummary | null;
  /** The linked patient's full record; null or absent when none is linked or it is not loaded. */
  fullLinkedPatient?: Patient | null;
  /** The four SOAP texts as typed; the empty text when left empty. */
  subjective: string;
  objective: string;
  assessment: string;
  plan: string;
  /** Always present; empty when nothing was prescribed. */
  prescriptions: PrescriptionItem[];
  /** Trimmed; absent when empty. */
  recommendations?: string;
  /** Absent or empty when no service was recorded. */
  services?: ServiceItem[];
  /** The moment just after the encounter was stored. */
  savedAt: Date;
  /** Blood pressure as typed; absent (or null) when empty. */
  bp?: string | null;
  heartRate?: number | null;
  temperature?: number | null;
  spo2?: number | null;
  weight?: number | null;
}
