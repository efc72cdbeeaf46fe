import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { addPatient, initDatabase, type PatientFormValues } from '../db/ClinicDatabase';
import { trackEvent } from '../shared/usageEvents';
import { PatientForm } from './PatientForm';
import { PatientRegistrationScreen } from './PatientRegistrationScreen';
import { deferred } from '../test/deferred';

vi.mock('../db/ClinicDatabase', () => ({
  addPatient: vi.fn(),
  initDatabase: vi.fn(() => Promise.resolve()),
}));
vi.mock('../shared/usageEvents', () => ({ trackEvent: vi.fn(() => Promise.resolve()) }));

const REQUIRED = 'E domosdoshme';
const YEAR_FROM_1900 = 'Shkruani vitin me katër shifra, nga 1900 e tutje';
const UNREADABLE_DATE = 'Shkruani datën si DD.MM.VVVV';
const NO_SUCH_DAY = 'Kjo ditë nuk është në kalendar: kontrolloni ditën dhe muajin';

const FILLED: PatientFormValues = {
  firstName: 'Arta',
  lastName: 'Berisha',
  personalNumber: '1234567890',
  dateOfBirth: '1988-02-29',
  gender: 'female',
  email: 'arta@shembull.com',
  phone: '+38344123456',
  city: 'Prishtinë',
  bloodType: 'AB+',
  allergies: 'Penicilinë',
  medicalHistory: 'Astmë',
};

function renderInTheme(element: ReactElement) {
  return render(<FluentProvider theme={webLightTheme}>{element}</FluentProvider>);
}

const field = {
  firstName: () => screen.getByRole('textbox', { name: /^Emri/ }),
  lastName: () => screen.getByRole('textbox', { name: /^Mbiemri/ }),
  personalNumber: () => screen.getByRole('textbox', { name: /^Numri Personal/ }),
  dateOfBirth: () => screen.getByLabelText(/^Data e Lindjes/),
  phone: () => screen.getByRole('textbox', { name: /^Numri i Telefonit/ }),
  city: () => screen.getByRole('textbox', { name: /^Qyteti/ }),
  email: () => screen.getByRole('textbox', { name: /^Email/ }),
  allergies: () => screen.getByRole('textbox', { name: /^Alergji/ }),
  medicalHistory: () => screen.getByRole('textbox', { name: /^Historia/ }),
};
const registerButton = () => screen.getByRole('button', { name: 'Regjistro Pacientin' });
const resetButton = () => screen.getByRole('button', { name: 'Pastro' });
const genderGroup = () => screen.getByRole('radiogroup', { name: /^Gjinia/ });

/** Fills the form as a user would; `gender` and `bloodType` only when given. */
async function fill(values: Partial<PatientFormValues>) {
  const user = userEvent.setup();
  for (const name of ['firstName', 'lastName', 'personalNumber', 'dateOfBirth', 'phone', 'city', 'email', 'allergies', 'medicalHistory'] as const) {
    const value = values[name];
    if (value !== undefined) fireEvent.change(field[name](), { target: { value } });
  }
  if (values.gender) await user.click(screen.getByRole('radio', { name: values.gender === 'female' ? 'Femër' : values.gender === 'male' ? 'Mashkull' : 'Tjetër' }));
  if (values.bloodType) {
    await user.click(screen.getByRole('combobox', { name: /^Grupi i Gjakut/ }));
    await user.click(screen.getByRole('option', { name: values.bloodType }));
  }
}


let alerts: string[];

beforeEach(() => {
  alerts = [];
  vi.spyOn(window, 'alert').mockImplementation((message) => void alerts.push(String(message)));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.mocked(addPatient).mockReset();
  vi.mocked(trackEvent).mockClear();
});

describe('PatientForm validation', () => {
  it('starts the database initialisation when it mounts', () => {
    renderInTheme(<PatientForm onSuccess={vi.fn()} />);
    expect(initDatabase).toHaveBeenCalled();
  });

  it('refuses an empty form with "Required" under every required field and the focus on the first', async () => {
    renderInTheme(<PatientForm onSuccess={vi.fn()} />);
    await userEvent.click(registerButton());
    for (const name of ['firstName', 'lastName', 'personalNumber', 'dateOfBirth', 'phone', 'city'] as const) {
      expect(field[name](), name).toHaveAccessibleDescription(REQUIRED);
    }
    expect(genderGroup()).toHaveAccessibleDescription(REQUIRED);
    expect(field.email()).not.toHaveAccessibleDescription(REQUIRED);
    expect(field.firstName()).toHaveFocus();
    expect(addPatient).not.toHaveBeenCalled();
    expect(alerts).toEqual([]);
  });

  it('focuses the first field at fault in the order of the form, the gender group included', async () => {
    renderInTheme(<PatientForm onSuccess={vi.fn()} />);
    await fill({ ...FILLED, gender: '', city: '' });
    await userEvent.click(registerButton());
    expect(screen.getByRole('radio', { name: 'Mashkull' })).toHaveFocus();
    await fill({ gender: 'male' });
    await userEvent.click(registerButton());
    expect(field.city()).toHaveFocus();
    expect(addPatient).not.toHaveBeenCalled();
  });

  it('refuses an e-mail that is not an address with a message under it, and accepts an empty one', async () => {
    vi.mocked(addPatient).mockResolvedValue(1);
    const onSuccess = vi.fn();
    renderInTheme(<PatientForm onSuccess={onSuccess} />);
    await fill({ ...FILLED, email: 'abc', bloodType: '' });
    await userEvent.click(registerButton());
    expect(addPatient).not.toHaveBeenCalled();
    expect(field.email()).toHaveAccessibleDescription('Shkruani një adresë email të vlefshme');
    expect(field.email()).toHaveFocus();

    fireEvent.change(field.email(), { target: { value: '' } });
    await userEvent.click(registerButton());
    await waitFor(() => expect(onSuccess).toHaveBeenCalled());
    expect(vi.mocked(addPatient).mock.calls[0]![0]).toMatchObject({ email: '', bloodType: '' });
  });

  it('shows "Required" under the gender group only when everything else is filled', async () => {
    renderInTheme(<PatientForm onSuccess={vi.fn()} />);
    await fill({ ...FILLED, gender: '' });
    await userEvent.click(registerButton());

    expect(screen.getAllByText(REQUIRED)).toHaveLength(1);
    expect(genderGroup()).toHaveAccessibleDescription(REQUIRED);
    expect(addPatient).not.toHaveBeenCalled();
    expect(alerts).toEqual([]);

    // Once submitted, the messages follow every change.
    fireEvent.change(field.city(), { target: { value: '' } });
    expect(field.city()).toHaveAccessibleDescription(REQUIRED);
    await fill({ gender: 'male' });
    fireEvent.change(field.city(), { target: { value: 'Pejë' } });
    expect(screen.queryByText(REQUIRED)).toBeNull();
  });

  it('clears the values and every message on reset', async () => {
    renderInTheme(<PatientForm onSuccess={vi.fn()} />);
    await fill({ ...FILLED, gender: '' });
    await userEvent.click(registerButton());
    await userEvent.click(resetButton());
    expect(screen.queryByText(REQUIRED)).toBeNull();
    expect(field.firstName()).toHaveValue('');
    expect(field.allergies()).toHaveValue('');
    expect(screen.getByRole('combobox', { name: /^Grupi i Gjakut/ })).toHaveTextContent('Zgjidhni grupin e gjakut');
  });

  it.each([
    { typed: '+1 (2) 3-4 x', kept: '+123-4' },
    { typed: '044 123 456', kept: '044123456' },
    { typed: '+383-44/12.34', kept: '+383-441234' },
    { typed: 'abc', kept: '' },
  ])('keeps only digits, plus and minus in the phone: $typed', async ({ typed, kept }) => {
    const user = userEvent.setup();
    renderInTheme(<PatientForm onSuccess={vi.fn()} />);
    await user.type(field.phone(), typed);
    expect(field.phone()).toHaveValue(kept);
    await user.clear(field.phone());
    await user.click(field.phone());
    await user.paste(typed);
    expect(field.phone()).toHaveValue(kept);
  });
});

describe('PatientForm birth date', () => {
  it('starts empty, with only the format as a hint', () => {
    renderInTheme(<PatientForm onSuccess={vi.fn()} />);
    expect(field.dateOfBirth()).toHaveValue('');
    expect(field.dateOfBirth()).toHaveAttribute('placeholder', 'DD.MM.VVVV');
  });

  it.each([
    { typed: '15.03.90', message: YEAR_FROM_1900 },
    { typed: '150390', message: YEAR_FROM_1900 },
    { typed: '15.03.0090', message: YEAR_FROM_1900 },
    { typed: '15.03.1899', message: YEAR_FROM_1900 },
    { typed: '', message: REQUIRED },
    { typed: '31.02.1990', message: NO_SUCH_DAY },
    { typed: '29.02.2023', message: NO_SUCH_DAY },
    { typed: '15.13.1990', message: NO_SUCH_DAY },
    { typed: '15.3', message: UNREADABLE_DATE },
    { typed: '15.03.1900', stored: '1900-03-15', shown: '15.03.1900' },
    { typed: '15.03.2026', stored: '2026-03-15', shown: '15.03.2026' },
    { typed: '05121990', stored: '1990-12-05', shown: '05.12.1990' },
    { typed: '5/12/1990', stored: '1990-12-05', shown: '05.12.1990' },
  ])('typed as "$typed" is stored as $stored or refused under the field', async ({ typed, stored, shown, message }) => {
    vi.mocked(addPatient).mockResolvedValue(3);
    const onSuccess = vi.fn();
    const user = userEvent.setup();
    renderInTheme(<PatientForm onSuccess={onSuccess} />);
    await fill({ ...FILLED, dateOfBirth: undefined });
    if (typed !== '') await user.type(field.dateOfBirth(), typed);
    // Leaving the field writes a readable date in full.
    await user.tab();
    if (shown) expect(field.dateOfBirth()).toHaveValue(shown);
    await user.click(registerButton());

    if (stored) {
      await waitFor(() => expect(onSuccess).toHaveBeenCalled());
      expect(addPatient).toHaveBeenCalledExactlyOnceWith({ ...FILLED, dateOfBirth: stored });
      return;
    }
    expect(addPatient).not.toHaveBeenCalled();
    expect(field.dateOfBirth()).toHaveAccessibleDescription(message);
    expect(field.dateOfBirth()).toHaveFocus();
    expect(screen.getAllByText(message!)).toHaveLength(1);
  });

  it('shows its messages in English when the interface is in English', async () => {
    const { i18n } = await import('../i18n');
    await act(() => i18n.changeLanguage('en'));
    try {
      const user = userEvent.setup();
      renderInTheme(<PatientForm onSuccess={vi.fn()} />);
      const date = screen.getByRole('textbox', { name: /^Date of Birth/ });
      expect(date).toHaveAttribute('placeholder', 'DD.MM.YYYY');
      await user.type(date, '15.03.90');
      await user.type(screen.getByRole('textbox', { name: /^Email/ }), 'abc');
      await user.click(screen.getByRole('button', { name: 'Register Patient' }));
      expect(screen.getByRole('textbox', { name: /^First Name/ })).toHaveAccessibleDescription('Required');
      expect(date).toHaveAccessibleDescription('Enter a four-digit year from 1900 on');
      expect(screen.getByRole('textbox', { name: /^Email/ })).toHaveAccessibleDescription('Enter a valid email address');
      await user.clear(date);
      await user.type(date, '1.1.1990x');
      expect(date).toHaveAccessibleDescription('Enter the date as DD.MM.YYYY');
      await user.clear(date);
      await user.type(date, '31.02.1990');
      expect(date).toHaveAccessibleDescription('This day is not in the calendar: check the day and the month');
    } finally {
      await act(() => i18n.changeLanguage('sq'));
    }
  });
});

describe('PatientForm submission', () => {
  it('sends the values as entered, clears the form, then reports the id and the submitted values', async () => {
    const answer = deferred<number>();
    vi.mocked(addPatient).mockReturnValue(answer.promise);
    const onSuccess = vi.fn();
    renderInTheme(<PatientForm onSuccess={onSuccess} />);
    await fill({ ...FILLED, firstName: '  Arta ' });
    await userEvent.click(registerButton());

    expect(addPatient).toHaveBeenCalledExactlyOnceWith({ ...FILLED, firstName: '  Arta ' });
    expect(screen.getByRole('button', { name: 'Duke regjistruar...' })).toBeDisabled();
    expect(resetButton()).toBeDisabled();
    // Enter in a field cannot submit a second time while the first runs.
    await userEvent.type(field.city(), '{Enter}');
    expect(addPatient).toHaveBeenCalledOnce();

    await act(async () => answer.resolve(42));
    expect(onSuccess).toHaveBeenCalledExactlyOnceWith(42, { ...FILLED, firstName: '  Arta ' });
    expect(field.firstName()).toHaveValue('');
    // Emptied, the form starts again at its first field.
    expect(field.firstName()).toHaveFocus();
    expect(field.phone()).toHaveValue('');
    expect(genderGroup()).not.toHaveAccessibleDescription(REQUIRED);
    expect(registerButton()).toBeEnabled();
    expect(alerts).toEqual([]);
    expect(trackEvent).not.toHaveBeenCalled();
  });

  // A taken personal number is the field at fault and takes the focus; after any other failure
  // the user tries again from the button.
  const DUPLICATE = { message: 'Një pacient me këtë numër personal tashmë ekziston.', focus: () => field.personalNumber() };
  const FAILED = { message: 'Dështoi regjistrimi i pacientit. Ju lutemi provoni përsëri.', focus: () => registerButton() };
  it.each([
    { name: 'a UNIQUE error text', error: 'UNIQUE constraint failed: patients.personal_number', ...DUPLICATE },
    { name: 'a UNIQUE error object', error: new Error('error returned from database: UNIQUE constraint failed'), ...DUPLICATE },
    { name: 'any other error text', error: 'database is locked', ...FAILED },
    { name: 'a lower-case unique', error: 'unique', ...FAILED },
  ])('reports $name in one message, keeps the values and focuses where to go on', async ({ error, message, focus }) => {
    vi.mocked(addPatient).mockRejectedValue(error);
    const onSuccess = vi.fn();
    renderInTheme(<PatientForm onSuccess={onSuccess} />);
    await fill(FILLED);
    // Submitted from the last field, as Enter there does.
    await userEvent.type(field.city(), '{Enter}');

    await waitFor(() => expect(alerts).toEqual([message]));
    await waitFor(() => expect(focus()).toHaveFocus());
    expect(onSuccess).not.toHaveBeenCalled();
    expect(field.personalNumber()).toHaveValue('1234567890');
    expect(screen.getByRole('radio', { name: 'Femër' })).toBeChecked();
    expect(registerButton()).toBeEnabled();
    expect(resetButton()).toBeEnabled();
  });

  it('with onCancel, the secondary button closes without clearing', async () => {
    const onCancel = vi.fn();
    renderInTheme(<PatientForm onSuccess={vi.fn()} onCancel={onCancel} />);
    await fill({ firstName: 'Arta' });
    await userEvent.click(resetButton());
    expect(onCancel).toHaveBeenCalledExactlyOnceWith();
    expect(field.firstName()).toHaveValue('Arta');
  });
});

describe('PatientRegistrationScreen', () => {
  it('reports the registration, confirms it, and only then hands control back', async () => {
    const order: string[] = [];
    vi.mocked(addPatient).mockResolvedValue(5);
    vi.mocked(trackEvent).mockImplementation(async (name) => void order.push(`event ${name}`));
    vi.mocked(window.alert).mockImplementation((message) => void order.push(`alert ${message}`));
    renderInTheme(<PatientRegistrationScreen onSuccess={() => order.push('onSuccess')} />);

    expect(screen.getByRole('heading', { name: 'Regjistrimi i Pacientit' })).toBeInTheDocument();
    expect(screen.getAllByText('Informacion Personal')).toHaveLength(2);
    await fill(FILLED);
    await userEvent.click(registerButton());

    await waitFor(() => expect(order).toHaveLength(3));
    expect(order).toEqual(['event patient_registered', 'alert Pacienti u regjistrua me sukses!', 'onSuccess']);
    expect(vi.mocked(trackEvent).mock.calls).toEqual([['patient_registered']]);
  });

  it('shows every text in English once the language switches', async () => {
    const { i18n } = await import('../i18n');
    await act(() => i18n.changeLanguage('en'));
    try {
      renderInTheme(<PatientRegistrationScreen />);
      const form = screen.getByRole('button', { name: 'Register Patient' }).closest('form')!;
      for (const label of ['First Name', 'Last Name', 'Personal Number', 'Date of Birth', 'Gender', 'Phone Number', 'City', 'Email', 'Blood Type', 'Known Allergies', 'Medical History', 'Male', 'Female', 'Other', 'Reset', 'Medical Information']) {
        expect(within(form).getAllByText(label, { exact: true }).length, label).toBeGreaterThan(0);
      }
      expect(screen.getByText('Please fill in all required information')).toBeInTheDocument();
    } finally {
      await act(() => i18n.changeLanguage('sq'));
    }
  });
});
