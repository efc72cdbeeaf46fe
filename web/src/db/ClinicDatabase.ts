import { initDatabase } from './database';
import { clearAllData, exportAllData, importAllData } from './backup';
import {
  addPatient,
  getPatientById,
  getPatientByPhone,
  getPatientEncounters,
  getPatientVisits,
  getPatientsCount,
  getPatientsPage,
  searchPatients,
  updatePatient,
} from './patients';
import { deleteSetting, getAllSettings, getSetting, setSetting } from './settings';
import {
  cancelVisit,
  getUpcomingVisits,
  getUpcomingVisitsCount,
  getWeekVisits,
  markVisitCompleted,
  scheduleVisit,
} from './visits';
import {
  getDrugs,
  getEncountersCount,
  getEncountersPage,
  getServices,
  getUsers,
  recordDrugUsage,
  saveEncounter,
} from './encounters';

export {
  initDatabase,
  getSetting,
  setSetting,
  deleteSetting,
  getAllSettings,
  addPatient,
  getPatientsCount,
  getPatientsPage,
  getPatientByPhone,
  searchPatients,
  updatePatient,
  getPatientById,
  getPatientVisits,
  getPatientEncounters,
  scheduleVisit,
  getWeekVisits,
  getUpcomingVisits,
  getUpcomingVisitsCount,
  markVisitCompleted,
  cancelVisit,
  saveEncounter,
  getEncountersCount,
  getEncountersPage,
  getDrugs,
  recordDrugUsage,
  getServices,
  getUsers,
  exportAllData,
  importAllData,
  clearAllData,
};
export type {
  Encounter,
  Patient,
  PatientFormValues,
  PatientPatch,
  PatientRow,
  PatientSummary,
  Visit,
} from './patients';
export type { NewVisit } from './visits';
export type { DrugRow, EncounterListItem, NewEncounter, ServiceRow, StaffProfile } from './encounters';
export type { BackupFile, CancelToken, ImportProgress, ImportResult, TableRow } from './backup';
