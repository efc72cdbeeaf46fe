import type { TFunction } from 'i18next';
import { storedDateParts } from '../shared/stamps';

/**
 * A stored birth date (YYYY-MM-DD) in the web view's default short date format, as the stored
 * calendar day in every time zone; a text that is no date is shown as stored.
 */
export function formatBirthDate(stored: string): string {
  const parts = storedDateParts(stored);
  if (parts === null) return stored;
  return new Date(parts.year, parts.month - 1, parts.day).toLocaleDateString();
}

/** The translated gender for "male" and "female"; any other stored value as it is. */
export function genderText(t: TFunction, gender: string): string {
  if (gender === 'male') return t('patientRegistration.fields.male');
  if (gender === 'female') return t('patientRegistration.fields.female');
  return gender;
}
