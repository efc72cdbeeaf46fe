import { getAllSettings } from '../db/ClinicDatabase';

/**
 * The clinic and doctor details a document prints, read afresh for each document. A text whose
 * settings key was never stored is absent; one stored empty is empty. The documents show a
 * field only when it is non-empty, and take a missing record as one with every field absent.
 */
export interface ClinicInfo {
  clinicName?: string;
  doctorName?: string;
  doctorTitle?: string;
  address?: string;
  city?: string;
  phone?: string;
  email?: string;
  /** PNG data URL; null when no logo is stored. */
  logo?: string | null;
  /** PNG data URL; null when no signature is stored. */
  signature?: string | null;
}

type ClinicText = 'clinicName' | 'doctorName' | 'doctorTitle' | 'address' | 'city' | 'phone' | 'email';

const TEXT_SETTINGS: readonly (readonly [ClinicText, string])[] = [
  ['clinicName', 'clinic_name'],
  ['doctorName', 'doctor_name'],
  ['doctorTitle', 'doctor_title'],
  ['address', 'address'],
  ['city', 'city'],
  ['phone', 'phone'],
  ['email', 'email'],
];

/**
 * Reads every setting once and builds the clinic block of one document. Texts are copied as
 * stored, untrimmed and without defaults. A failed read rejects with the store's error.
 */
export async function loadClinicInfo(): Promise<ClinicInfo> {
  const settings = await getAllSettings();
  const stored = (key: string): string | undefined => (Object.hasOwn(settings, key) ? settings[key] : undefined);
  const clinic: ClinicInfo = {};
  for (const [field, key] of TEXT_SETTINGS) {
    const value = stored(key);
    if (value !== undefined) clinic[field] = value;
  }
  clinic.logo = stored('clinic_logo') ?? null;
  clinic.signature = stored('doctor_signature') ?? null;
  return clinic;
}
