import { initDatabase } from './database';
import { deleteSetting, getAllSettings, getSetting, setSetting } from './settings';

export { initDatabase, getSetting, setSetting, deleteSetting, getAllSettings };

/** The data layer's export table: every data function the screens may call. */
export const ClinicDatabase = {
  initDatabase,
  getSetting,
  setSetting,
  deleteSetting,
  getAllSettings,
} as const;
