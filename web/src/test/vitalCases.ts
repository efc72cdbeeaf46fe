import type { MeasuredVital } from '../shared/vitalSigns';

/**
 * What a vital sign's text must become in every form that records one: the number stored, no
 * measurement (absent), or a refusal with its message in each interface language.
 */
export interface VitalCase {
  vital: MeasuredVital;
  text: string;
  stored?: number;
  refused?: { sq: string; en: string };
}

const NOT_A_NUMBER = { sq: 'Shkruani një numër', en: 'Enter a number' };

export const vitalCases: readonly VitalCase[] = [
  { vital: 'temperature', text: '37,5', stored: 37.5 },
  { vital: 'temperature', text: '37.5', stored: 37.5 },
  { vital: 'temperature', text: ' 37.5 ', stored: 37.5 },
  { vital: 'weight', text: 'abc', refused: NOT_A_NUMBER },
  { vital: 'weight', text: '-5', refused: { sq: 'Shkruani një numër 0 ose më të madh', en: 'Enter a number of 0 or more' } },
  { vital: 'heartRate', text: '0', stored: 0 },
  { vital: 'spo2', text: '100', stored: 100 },
  { vital: 'spo2', text: '101', refused: { sq: 'Shkruani një vlerë nga 0 deri në 100', en: 'Enter a value from 0 to 100' } },
  { vital: 'heartRate', text: '' },
];

/** The vital signs' field labels, the same in the booking dialog and on the encounter screen. */
export const vitalLabels: Record<'sq' | 'en', Record<MeasuredVital, string>> = {
  sq: { heartRate: 'Rrahjet e Zemrës', temperature: 'Temperatura', spo2: 'SpO₂', weight: 'Pesha' },
  en: { heartRate: 'Heart Rate', temperature: 'Temperature', spo2: 'SpO₂', weight: 'Weight' },
};

/** Every case in both interface languages, for `it.each`. */
export const vitalCasesInBothLanguages = (['sq', 'en'] as const).flatMap((lng) =>
  vitalCases.map((vitalCase) => ({ lng, ...vitalCase })),
);
