// The weekly schedule of the real program as a user reaches it: its weeks (dates in the
// process's time zone) and the database the page opens first; shared by the schedule's
// end-to-end test and its benchmark.
import { waitInPage } from './harness.mjs';

export const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

export const pad = (value) => String(value).padStart(2, '0');
export const dateKey = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
export const addDays = (date, days) => new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);

/** The Monday of the week that holds `date`. */
export function mondayOf(date) {
  const weekday = date.getDay();
  return addDays(date, weekday === 0 ? -6 : 1 - weekday);
}

/** The week's name as its arrow buttons and heading show it. */
export const weekLabel = (monday) => {
  const sunday = addDays(monday, 6);
  return `${MONTHS[monday.getMonth()]} ${monday.getDate()} – ${MONTHS[sunday.getMonth()]} ${sunday.getDate()}, ${sunday.getFullYear()}`;
};

/** Waits until the page has opened the database and brought its schema up to date. */
export const waitForDatabase = (driver, timeoutMs = 20_000) =>
  waitInPage(driver, 'return performance.getEntriesByName("sanelo:initDatabase").length > 0', 'the database start-up', timeoutMs);
