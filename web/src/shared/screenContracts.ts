import type { ComponentType } from 'react';
import type { VisitSnapshot } from './visitRecord';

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

/** A saved encounter: `App` only holds it and hands it from the encounter form to the summary. */
export type { VisitSnapshot };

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
