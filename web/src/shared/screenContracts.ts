import type { ComponentType } from 'react';

/** Every screen the application can show; `App` alone holds the current one. */
export type ScreenId =
  | 'home'
  | 'patients'
  | 'register'
  | 'patient-detail'
  | 'schedule'
  | 'new-visit'
  | 'encounter-summary'
  | 'past-visits'
  | 'settings'
  | 'about';

/** The patient handed from a booked visit to the encounter form, for its first render only. */
export interface InitialPatient {
  patientId?: number;
  patientName: string;
  phone: string;
}

/**
 * A saved encounter as the summary screen shows it. `App` only holds it and hands it on; the
 * encounter screen that makes it gives its fields.
 */
export type VisitSnapshot = object;

/** The screens `App` renders under the top bar, by id, with the props each one receives. */
export interface ScreenComponents {
  patients?: ComponentType<{ onAddPatient: () => void; onViewPatient: (patientId: number) => void }>;
  register?: ComponentType<{ onSuccess: () => void }>;
  'patient-detail'?: ComponentType<{ patientId: number; onBack: () => void }>;
  'new-visit'?: ComponentType<{
    initialPatient: InitialPatient | null;
    onSaved: (snapshot: VisitSnapshot) => void;
  }>;
  'encounter-summary'?: ComponentType<{ snapshot: VisitSnapshot; onNewVisit: () => void }>;
  schedule?: ComponentType<{
    onViewPatient: (patientId: number) => void;
    onNewEncounter: (patient: InitialPatient) => void;
  }>;
  'past-visits'?: ComponentType;
  settings?: ComponentType;
  about?: ComponentType;
}
