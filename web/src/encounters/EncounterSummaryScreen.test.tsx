import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, getDefaultNormalizer, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getPatientById, type Patient } from '../db/ClinicDatabase';
import { loadClinicInfo, type ClinicInfo } from '../documents';
import { downloadBlob } from '../shared/fileHandout';
import type { VisitSnapshot } from '../shared/visitRecord';
import { documentPatient, visitSnapshot } from '../test/documentRecords';
import { EncounterSummaryScreen } from './EncounterSummaryScreen';
import { printVisitDocument } from './printVisitDocument';
import { renderVisitPdf } from './renderVisitPdf';

vi.mock('../db/ClinicDatabase', () => ({ getPatientById: vi.fn() }));
vi.mock('../documents', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../documents')>()),
  loadClinicInfo: vi.fn(),
}));
vi.mock('../shared/fileHandout', () => ({ downloadBlob: vi.fn() }));
vi.mock('./renderVisitPdf', () => ({ renderVisitPdf: vi.fn() }));
vi.mock('./printVisitDocument', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./printVisitDocument')>()),
  printVisitDocument: vi.fn(),
}));

const RECORD: Patient = documentPatient({
  firstName: 'Ëndrit',
  lastName: 'Çela',
  gender: 'other',
  email: null,
  phone: '+38344123456',
  medicalHistory: 'Astmë\nqë nga fëmijëria',
});
const CLINIC = { clinicName: 'Klinika' } as ClinicInfo;
const asWritten = { normalizer: getDefaultNormalizer({ collapseWhitespace: false, trim: false }) };

const minimal = (fields: Partial<VisitSnapshot> = {}) =>
  visitSnapshot({ patientName: 'Ana  Krasniqi', phone: '044', savedAt: new Date(2026, 2, 5, 0, 30), ...fields });

let onNewVisit: ReturnType<typeof vi.fn<() => void>>;

function renderSummary(snapshot: VisitSnapshot) {
  render(
    <FluentProvider theme={webLightTheme}>
      <EncounterSummaryScreen snapshot={snapshot} onNewVisit={onNewVisit} />
    </FluentProvider>,
  );
}

const cardTitles = () =>
  ['Pacienti', 'Shenjat Vitale', 'Shënime SOAP', 'Shërbimet e Kryera', 'Rekomandimet'].filter(
    (title) => screen.queryByText(title) !== null,
  );

beforeEach(() => {
  onNewVisit = vi.fn();
  vi.mocked(getPatientById).mockResolvedValue(RECORD);
  vi.mocked(loadClinicInfo).mockResolvedValue(CLINIC);
  vi.mocked(renderVisitPdf).mockResolvedValue(new Blob(['%PDF'], { type: 'application/pdf' }));
  vi.mocked(printVisitDocument).mockResolvedValue(undefined);
});

afterEach(() => {
  vi.clearAllMocks();
});

describe('cards', () => {
  it('shows only the patient card for a consultation with nothing else, under the local date', async () => {
    renderSummary(minimal());
    expect(cardTitles()).toEqual(['Pacienti']);
    expect(screen.getByText(`Ana  Krasniqi  ·  ${new Date(2026, 2, 5).toLocaleDateString()}`, asWritten)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /1234567890/ })).toBeNull();
    expect(getPatientById).not.toHaveBeenCalled();
    // Shown after a save, whose form has gone with the focus: the saved visit's heading takes it.
    expect(screen.getByRole('heading', { level: 1 })).toHaveFocus();
  });

  it('shows every card with its rows: a heart rate of 0, notes, older prescriptions, priced and free services', () => {
    renderSummary(
      minimal({
        bp: '120/80',
        heartRate: 0,
        temperature: null,
        subjective: 'Kollë\n  natën',
        plan: '',
        prescriptions: [
          { drug: 'Amoxicillin', dose: '500mg', instructions: '3x1' },
          { drug: 'Old', dose: '', frequency: '3x', duration: '5 ditë' },
          { drug: 'Older', duration: '7 ditë' },
          { drug: 'Noted', notes: 'pas buke', frequency: '2x' },
        ],
        services: [
          { id: 1, name: 'Vizitë', code: 'V1', price: 12.5 },
          { id: 2, name: 'Këshillë', code: 'K', price: 0 },
        ],
        recommendations: 'Pushim\nujë',
      }),
    );
    expect(cardTitles()).toEqual(['Pacienti', 'Shenjat Vitale', 'Shënime SOAP', 'Shërbimet e Kryera', 'Rekomandimet']);
    expect(screen.getByText('120/80 mmHg')).toBeInTheDocument();
    expect(screen.getByText('0 bpm')).toBeInTheDocument();
    expect(screen.queryByText('Temperatura')).toBeNull();
    expect(screen.getByText('Kollë\n  natën', asWritten)).toBeInTheDocument();
    // The plan has no text, yet shows its block for the prescriptions.
    expect(screen.queryByTestId('soap-objective')).toBeNull();
    const rows = within(screen.getByRole('list', { name: 'Recetat' })).getAllByRole('listitem');
    expect(rows.map((row) => Array.from(row.children, (child) => child.textContent))).toEqual([
      ['Amoxicillin', '500mg', '3x1'],
      ['Old', '3x  ·  5 ditë'],
      ['Older', '7 ditë'],
      ['Noted', 'pas buke'],
    ]);
    expect(within(screen.getByTestId('soap-plan')).getByText('Plani')).toBeInTheDocument();
    expect(screen.getByText('V1').parentElement).toHaveTextContent('V1Vizitë· €12.5');
    expect(screen.getByText('K').parentElement).toHaveTextContent(/^KKëshillë$/);
    expect(screen.getByText('Pushim\nujë', asWritten)).toBeInTheDocument();
  });
});

describe('the linked patient', () => {
  const linked = minimal({
    linkedPatient: { id: 7, firstName: 'Ëndrit', lastName: 'Çela', phone: '+38344123456', personalNumber: '1234567890' },
    // The form's copy is stale: the documents must use the record loaded here.
    fullLinkedPatient: { ...RECORD, allergies: 'stale' },
  });

  it('opens the details of the record loaded now, by mouse or keyboard', async () => {
    renderSummary(linked);
    await act(async () => {});
    expect(getPatientById).toHaveBeenCalledExactlyOnceWith(7);
    const user = userEvent.setup({ delay: null });
    screen.getByRole('button', { name: 'Ëndrit Çela · 1234567890' }).focus();
    await user.keyboard('{Enter}');
    const dialog = screen.getByRole('dialog', { name: 'Ëndrit Çela' });
    expect(within(dialog).getByText('⚠ Alergji të Njohura: Penicilinë')).toBeInTheDocument();
    expect(within(dialog).getByText('other')).toBeInTheDocument();
    expect(within(dialog).getByText('Prishtinë')).toBeInTheDocument();
    expect(within(dialog).queryByText('Email')).toBeNull();
    await user.click(within(dialog).getByRole('button', { name: 'Mbyll' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('shows only the personal number and phone when the record cannot be loaded', async () => {
    vi.mocked(getPatientById).mockRejectedValue('database is locked');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    renderSummary(linked);
    await act(async () => {});
    await userEvent.setup({ delay: null }).click(screen.getByRole('button', { name: 'Ëndrit Çela · 1234567890' }));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('1234567890')).toBeInTheDocument();
    expect(within(dialog).getByText('+38344123456')).toBeInTheDocument();
    expect(within(dialog).queryByText(/Alergji/)).toBeNull();
    expect(within(dialog).queryByText('Prishtinë')).toBeNull();
  });

  it('downloads and prints the document with the record loaded here, under the UTC day', async () => {
    renderSummary(linked);
    await act(async () => {});
    const user = userEvent.setup({ delay: null });
    await user.click(screen.getByRole('button', { name: 'Shkarko PDF' }));
    await waitFor(() => expect(downloadBlob).toHaveBeenCalledOnce());
    const documentSnapshot = { ...linked, fullLinkedPatient: RECORD };
    expect(renderVisitPdf).toHaveBeenCalledWith(documentSnapshot, CLINIC);
    const utcDay = linked.savedAt.toISOString().slice(0, 10);
    expect(vi.mocked(downloadBlob).mock.calls[0]![1]).toBe(`visit-Ana-Krasniqi-${utcDay}.pdf`);
    await user.click(screen.getByRole('button', { name: 'Printo' }));
    expect(printVisitDocument).toHaveBeenCalledExactlyOnceWith(documentSnapshot);
    await user.click(screen.getByRole('button', { name: 'Vizitë e Re' }));
    expect(onNewVisit).toHaveBeenCalledOnce();
  });

  it('makes the document without details when pressed before the record arrives, and shows no failure', async () => {
    vi.mocked(getPatientById).mockReturnValue(new Promise(() => {}));
    vi.mocked(printVisitDocument).mockRejectedValue('forbidden path');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    renderSummary(linked);
    await userEvent.setup({ delay: null }).click(screen.getByRole('button', { name: 'Printo' }));
    expect(printVisitDocument).toHaveBeenCalledWith({ ...linked, fullLinkedPatient: null });
    await act(async () => {});
    expect(console.error).toHaveBeenCalledWith('Failed to print the visit document:', 'forbidden path');
    expect(alert).not.toHaveBeenCalled();
  });
});
