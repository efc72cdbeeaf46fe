import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { addPatient, getDrugs, getPatientById, initDatabase } from '../db/ClinicDatabase';
import { documentPatient } from '../test/documentRecords';
import { appScreens } from './screens';

vi.mock('../db/ClinicDatabase', () => ({
  initDatabase: vi.fn(),
  addPatient: vi.fn(),
  getDrugs: vi.fn(),
  getPatientById: vi.fn(),
  getPatientByPhone: vi.fn(),
  recordDrugUsage: vi.fn(),
  saveEncounter: vi.fn(),
  searchPatients: vi.fn(),
}));

const YEAR_FROM_1900 = 'Shkruani vitin me katër shifra, nga 1900 e tutje';

beforeEach(() => {
  vi.clearAllMocks();
  vi.mocked(initDatabase).mockResolvedValue(undefined);
  vi.mocked(getDrugs).mockResolvedValue([]);
  vi.mocked(addPatient).mockResolvedValue(12);
  vi.mocked(getPatientById).mockResolvedValue(documentPatient({ id: 12, firstName: 'Ëndrit', lastName: 'Çela' }));
});

describe('the new-visit screen as composed', () => {
  // Its new-patient dialog holds the registration form, so the birth date follows the
  // registration's rule there too.
  it.each([
    { typed: '15.03.90', message: YEAR_FROM_1900 },
    { typed: '15.03.0090', message: YEAR_FROM_1900 },
    { typed: '15.03.1899', message: YEAR_FROM_1900 },
    { typed: '', message: 'E domosdoshme' },
    { typed: '15.03.1900', stored: '1900-03-15' },
    { typed: '15.03.2026', stored: '2026-03-15' },
    { typed: '05121990', stored: '1990-12-05' },
  ])('takes a birth date typed as "$typed" in the new-patient dialog as $stored or refuses it', async ({ typed, stored, message }) => {
    const NewVisit = appScreens['new-visit']!;
    render(
      <FluentProvider theme={webLightTheme}>
        <NewVisit initialPatient={null} onSaved={vi.fn()} />
      </FluentProvider>,
    );
    const user = userEvent.setup({ delay: null });
    await user.click(screen.getByRole('button', { name: 'Shto & lidh pacientin' }));
    const dialog = screen.getByRole('dialog', { name: 'Regjistrimi i Pacientit' });
    const textbox = (name: RegExp) => within(dialog).getByRole('textbox', { name });
    for (const [name, value] of [
      [/^Emri/, 'Ëndrit'],
      [/^Mbiemri/, 'Çela'],
      [/^Numri Personal/, '1234567890'],
      [/^Numri i Telefonit/, '044123456'],
      [/^Qyteti/, 'Prizren'],
    ] as const) {
      fireEvent.change(textbox(name), { target: { value } });
    }
    await user.click(within(dialog).getByRole('radio', { name: 'Femër' }));
    const date = textbox(/^Data e Lindjes/);
    if (typed !== '') await user.type(date, typed);
    await user.click(within(dialog).getByRole('button', { name: 'Regjistro Pacientin' }));

    if (stored) {
      await waitFor(() => expect(screen.getByTestId('linked-patient')).toHaveTextContent('Ëndrit Çela'));
      expect(vi.mocked(addPatient).mock.calls[0]![0]).toMatchObject({ dateOfBirth: stored });
      return;
    }
    expect(addPatient).not.toHaveBeenCalled();
    expect(date).toHaveAccessibleDescription(message);
    expect(date).toHaveFocus();
  });
});
