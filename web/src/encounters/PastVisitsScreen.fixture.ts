import type { EncounterListItem } from '../db/ClinicDatabase';
import { documentEncounter } from '../test/documentRecords';

/** A past consultation as the list's pages answer it (no services), unlinked; `fields` override. */
export function pastVisitEntry(fields: Partial<EncounterListItem> = {}): EncounterListItem {
  const { services: _services, ...entry } = documentEncounter({ patientId: null, ...fields });
  return entry;
}
