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
export type { BackupFile, CancelToken, ImportProgress, ImportResult, TableRow } from './backup';
