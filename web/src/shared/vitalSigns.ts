/** The four vital signs measured as numbers; blood pressure is a free text beside them. */
export type MeasuredVital = 'heartRate' | 'temperature' | 'spo2' | 'weight';

/** The measured vital signs in the order the forms lay them out, each with the fixed unit shown after its input. */
export const measuredVitals: readonly { name: MeasuredVital; unit: string }[] = [
  { name: 'heartRate', unit: 'bpm' },
  { name: 'temperature', unit: '°C' },
  { name: 'spo2', unit: '%' },
  { name: 'weight', unit: 'kg' },
];

/** Why a vital sign's text is refused. */
export type VitalProblem = 'notANumber' | 'negative' | 'above100';

/** The translation key of each refusal. */
export const vitalProblemKey = {
  notANumber: 'vitalSign.notANumber',
  negative: 'vitalSign.negative',
  above100: 'vitalSign.above100',
} as const satisfies Record<VitalProblem, string>;

/** What a vital sign's text reads as: no measurement, a measured number, or a refusal. */
export type VitalReading = { value: number | undefined; problem?: undefined } | { value?: undefined; problem: VitalProblem };

// Digits with at most one decimal separator, a comma (as Albanian writes it) or a point; a
// leading minus is read only so that a negative number is refused as such.
const DECIMAL = /^-?(\d+([.,]\d*)?|[.,]\d+)$/;

/**
 * Reads one vital sign from its text as typed. Blanks around it are ignored; the empty text is
 * no measurement (0 is one). Anything but a decimal number, a negative number and a saturation
 * above 100 % are refused, so that no slip of the keyboard becomes part of the medical record.
 */
export function readVital(vital: MeasuredVital, text: string): VitalReading {
  const trimmed = text.trim();
  if (trimmed === '') return { value: undefined };
  if (!DECIMAL.test(trimmed)) return { problem: 'notANumber' };
  const value = Number(trimmed.replace(',', '.'));
  if (value < 0) return { problem: 'negative' };
  if (vital === 'spo2' && value > 100) return { problem: 'above100' };
  // "-0" is no negative number, and stored as 0.
  return { value: value === 0 ? 0 : value };
}

/** The measured values of a form's vital signs and the refusals, with the first field at fault in layout order. */
export interface VitalsReading {
  values: Partial<Record<MeasuredVital, number>>;
  problems: Partial<Record<MeasuredVital, VitalProblem>>;
  firstAtFault: MeasuredVital | undefined;
}

export function readMeasuredVitals(texts: Readonly<Record<MeasuredVital, string>>): VitalsReading {
  const reading: VitalsReading = { values: {}, problems: {}, firstAtFault: undefined };
  for (const { name } of measuredVitals) {
    const { value, problem } = readVital(name, texts[name]);
    if (problem !== undefined) {
      reading.problems[name] = problem;
      reading.firstAtFault ??= name;
    } else if (value !== undefined) {
      reading.values[name] = value;
    }
  }
  return reading;
}

/** The props of a measured vital sign's input: text that keeps a decimal comma, with the decimal keypad where there is one. */
export const vitalInputProps = { type: 'text', inputMode: 'decimal', autoComplete: 'off' } as const;
