import type { PatientHistoryDocumentProps, VisitDocumentProps } from '../documents';
import {
  documentClinic,
  documentEncounter,
  documentPatient,
  fullVisitSnapshot,
  historyEncounters,
  visitSnapshot,
  WIDE_NAME,
} from './documentRecords';

/** One document made from fixed records, in one interface language. */
export type DocumentFixture = { name: string; language: 'sq' | 'en' } & (
  | { kind: 'visit'; props: VisitDocumentProps }
  | { kind: 'history'; props: PatientHistoryDocumentProps }
);

/**
 * Ordinary documents, none with a token wider than its line or a clinic name longer than the
 * room beside the title: how they print must not change when the way they are made changes.
 */
export function ordinaryDocumentFixtures(images: { logo: string; signature: string }): DocumentFixture[] {
  const clinic = documentClinic(images);
  const patient = documentPatient({ ...WIDE_NAME, dateOfBirth: '1990-05-12' });
  const longPlan = Array.from({ length: 90 }, (_, index) => `Hapi ${index + 1}: pushim dhe lëngje.`).join('\n');
  return [
    ...(['sq', 'en'] as const).map((language) => ({
      name: `visit-full-${language}`,
      language,
      kind: 'visit' as const,
      props: { snapshot: fullVisitSnapshot(), clinic },
    })),
    { name: 'visit-bare', language: 'sq', kind: 'visit', props: { snapshot: visitSnapshot() } },
    {
      name: 'visit-no-logo',
      language: 'en',
      kind: 'visit',
      props: { snapshot: fullVisitSnapshot(), clinic: documentClinic({ logo: null, signature: null }) },
    },
    { name: 'visit-long-plan', language: 'sq', kind: 'visit', props: { snapshot: visitSnapshot({ plan: longPlan }), clinic } },
    { name: 'history-empty', language: 'sq', kind: 'history', props: { patient, encounters: [] } },
    { name: 'history-3', language: 'en', kind: 'history', props: { patient, encounters: historyEncounters(3), clinic } },
    {
      name: 'history-30',
      language: 'sq',
      kind: 'history',
      props: {
        patient,
        encounters: [...historyEncounters(29), documentEncounter({ id: 99, subjective: 'Vetëm ankesa.' })],
        clinic: documentClinic({ logo: images.logo, signature: null }),
      },
    },
  ];
}
