import { expect, it } from 'vitest';
import { exportFileName } from './patientHistoryExport';

it.each([
  [{ firstName: 'Ana Maria', lastName: 'Berisha' }, 'history-Ana Maria-Berisha.pdf'],
  // Pasted with a combining diaeresis and cedilla: named with the letters the document prints.
  [{ firstName: 'E\u0308ndrit', lastName: 'C\u0327ela' }, 'history-Ëndrit-Çela.pdf'],
])('names the history of %o', (patient, name) => {
  expect(exportFileName(patient)).toBe(name);
});
