import type { ParseKeys } from 'i18next';

/** The name of a SOAP field: on `Encounter`, `VisitSnapshot` and the `encounters` columns. */
export type SoapKey = 'subjective' | 'objective' | 'assessment' | 'plan';

/** One section of a clinical note, as the encounter screens and the visit document show it. */
export interface SoapSection {
  key: SoapKey;
  labelKey: ParseKeys;
  hintKey: ParseKeys;
  placeholderKey: ParseKeys;
  /** The heading in the visit document: a fixed Albanian word in both languages. */
  pdfLabel: string;
  /** The initial of `pdfLabel`: the badge on the screens and the boxed letter in the document. */
  letter: string;
  /** A badge colour name of the component toolkit. */
  fluentColor: 'brand' | 'success' | 'warning' | 'danger';
  /** The same colour as hex; kept for reference, nothing reads it. */
  hexColor: string;
}

/** The four sections in SOAP order; every reader walks them in this order. */
export const soapSections: readonly SoapSection[] = Object.freeze([
  {
    key: 'subjective',
    labelKey: 'encounter.soap.subjective',
    hintKey: 'encounter.soap.subjectiveHint',
    placeholderKey: 'encounter.soap.subjectivePlaceholder',
    pdfLabel: 'Ankesa',
    letter: 'A',
    fluentColor: 'brand',
    hexColor: '#0f6cbd',
  },
  {
    key: 'objective',
    labelKey: 'encounter.soap.objective',
    hintKey: 'encounter.soap.objectiveHint',
    placeholderKey: 'encounter.soap.objectivePlaceholder',
    pdfLabel: 'Ekzaminimi',
    letter: 'E',
    fluentColor: 'success',
    hexColor: '#107c10',
  },
  {
    key: 'assessment',
    labelKey: 'encounter.soap.assessment',
    hintKey: 'encounter.soap.assessmentHint',
    placeholderKey: 'encounter.soap.assessmentPlaceholder',
    pdfLabel: 'Vlerësimi',
    letter: 'V',
    fluentColor: 'warning',
    hexColor: '#835b00',
  },
  {
    key: 'plan',
    labelKey: 'encounter.soap.plan',
    hintKey: 'encounter.soap.planHint',
    placeholderKey: 'encounter.soap.planPlaceholder',
    pdfLabel: 'Plani',
    letter: 'P',
    fluentColor: 'danger',
    hexColor: '#c50f1f',
  },
].map((section) => Object.freeze(section as SoapSection)));
