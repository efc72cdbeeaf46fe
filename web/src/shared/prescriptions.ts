import type { PrescriptionItem } from './visitRecord';

const OPTIONAL_TEXT_FIELDS = ['dose', 'instructions', 'frequency', 'duration', 'notes'] as const;

// A stored number (an older release or a hand-edited backup) reads as its digits.
function asText(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  return undefined;
}

/**
 * The prescriptions of a stored JSON text, for every screen and document that shows them.
 * Whatever the text holds, this never throws: an absent, empty or unparsable text, or one that
 * is not a list, gives no items; an entry that is not an object or whose drug is not text is
 * skipped; any other field that is not text is left out of its item.
 */
export function readPrescriptionItems(stored: string | null | undefined): PrescriptionItem[] {
  if (typeof stored !== 'string' || stored === '') return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const items: PrescriptionItem[] = [];
  for (const entry of parsed) {
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) continue;
    const fields = entry as Record<string, unknown>;
    const drug = asText(fields.drug);
    if (drug === undefined) continue;
    const item: PrescriptionItem = { drug };
    for (const name of OPTIONAL_TEXT_FIELDS) {
      const text = asText(fields[name]);
      if (text !== undefined) item[name] = text;
    }
    items.push(item);
  }
  return items;
}
