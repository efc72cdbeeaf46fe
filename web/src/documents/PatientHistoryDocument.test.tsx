import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n';
import type { Encounter, Patient } from '../db/ClinicDatabase';
import { documentEncounter, documentPatient } from '../test/documentRecords';
import { allNodes, pdfRoot, sectionTextsOf, texts, textNode, withStyle, type PdfNode } from '../test/pdfTree';
import type { ClinicInfo } from './clinicInfo';
import { PatientHistoryDocument, patientHistoryStyles as styles, prescriptionDetail } from './PatientHistoryDocument';

function historyTree(patient: Patient, encounters: Encounter[], clinic?: ClinicInfo): PdfNode {
  return pdfRoot(<PatientHistoryDocument patient={patient} encounters={encounters} clinic={clinic} />);
}

function sectionTexts(root: PdfNode, index: number): string[] {
  return sectionTextsOf(root, styles.section, styles.sectionTitle)[index]!;
}

const originalZone = process.env.TZ;

afterEach(async () => {
  vi.useRealTimers();
  process.env.TZ = originalZone;
  await i18n.changeLanguage('sq');
});

describe('PatientHistoryDocument', () => {
  it('prints the header with the fallback title, the patient and today, in English under Albanian', () => {
    vi.useFakeTimers({ now: new Date(2026, 11, 16, 17, 30), toFake: ['Date'] });
    expect(i18n.language).toBe('sq');
    const root = historyTree(documentPatient(), []);

    expect(root.type).toBe('DOCUMENT');
    expect(root.props).not.toHaveProperty('title');
    expect((root.children as PdfNode[]).map((page) => page.props.size)).toEqual(['A4']);
    expect(texts(withStyle(root, styles.header)[0]!)).toEqual(['Patient History', 'Arta Berisha', 'Printed 16 December 2026']);
    expect(sectionTexts(root, 1)).toEqual(['Clinical History  (0 encounters)', 'No encounters recorded.']);
    expect(textNode(root, 'No encounters recorded.').style).toMatchObject({ fontStyle: 'italic' });
    expect(withStyle(root, styles.footer)).toEqual([]);
  });

  it('prints the clinic block: name, contact line, logo and footer', () => {
    const root = historyTree(documentPatient(), [], {
      clinicName: 'Klinika Ballkan', address: 'Rr. Nënë Tereza 4', city: 'Prishtinë', phone: '', logo: 'data:image/png;base64,AA==',
      doctorTitle: 'Mjeke', doctorName: '', signature: null,
    });
    expect(texts(withStyle(root, styles.headerLeft)[0]!)).toEqual(['Klinika Ballkan', 'Rr. Nënë Tereza 4  ·  Prishtinë', 'Arta Berisha']);
    expect(withStyle(root, styles.logo)).toHaveLength(1);
    expect(texts(withStyle(root, styles.footer)[0]!)).toEqual(['Mjeke']);
  });

  it.each([
    { gender: 'male', shown: 'M' },
    { gender: 'female', shown: 'F' },
    { gender: 'other', shown: 'other' },
  ])('prints the patient details, gender $gender as $shown', ({ gender, shown }) => {
    const root = historyTree(documentPatient({ gender }), []);
    expect(sectionTexts(root, 0)).toEqual([
      'Patient Information',
      'Name', 'Arta Berisha', 'ID / PN', '1234567890', 'Date of Birth', '05 March 1990', 'Gender', shown,
      'Phone', '+383 44 111 222', 'City', 'Prishtinë', 'Blood Type', 'A+', 'Email', 'arta@example.com',
      'Allergies', 'Penicilinë',
    ]);
    expect(withStyle(root, styles.infoFullRow).map(texts)).toEqual([['Allergies', 'Penicilinë']]);
  });

  it('keeps the first six cells even when empty and leaves out empty blood type, e-mail and allergies', () => {
    const patient = documentPatient({
      personalNumber: '', dateOfBirth: '', gender: '', phone: '', city: '', bloodType: '', email: null, allergies: null,
    });
    expect(sectionTexts(historyTree(patient, []), 0)).toEqual([
      'Patient Information', 'Name', 'Arta Berisha', 'ID / PN', '', 'Date of Birth', '', 'Gender', '', 'Phone', '', 'City', '',
    ]);
  });

  it.each([
    { count: 1, title: 'Clinical History  (1 encounter)' },
    { count: 2, title: 'Clinical History  (2 encounters)' },
  ])('prints $count encounters in the given order, the last without style', ({ count, title }) => {
    const encounters = [
      documentEncounter({ id: 9, createdAt: '2026-03-09 08:00:00', subjective: 'Kollë', assessment: 'Bronkit' }),
      documentEncounter({ id: 4, createdAt: '2026-01-20 08:00:00' }),
    ].slice(0, count);
    const root = historyTree(documentPatient(), encounters);
    const blocks = allNodes(root).filter((node) =>
      node.children.some((child) => typeof child !== 'string' && child.styleParts.includes(styles.encounterHeader)),
    );

    expect(sectionTexts(root, 1)[0]).toBe(title);
    expect(blocks.map(texts)).toEqual(
      [
        ['09 March 2026', 'S', 'Subjective', 'Kollë', 'V', 'Assessment', 'Bronkit'],
        ['20 January 2026'],
      ].slice(0, count),
    );
    expect(blocks.map((block) => block.styleParts)).toEqual([...Array(count - 1).fill([styles.encounterItem]), []]);
  });

  it('prints the four SOAP rows and the prescriptions of an encounter', () => {
    const encounter = documentEncounter({
      subjective: 'a\nb', objective: 'o', assessment: 'v', plan: 'p',
      prescriptions: JSON.stringify([{ drug: 'Amoksicilinë', dose: '500 mg', instructions: '3× në ditë' }, 'junk']),
    });
    const root = historyTree(documentPatient(), [encounter]);
    expect(texts(withStyle(root, styles.sectionBody)[1]!)).toEqual([
      '05 March 2026',
      'S', 'Subjective', 'a\nb', 'O', 'Objective', 'o', 'V', 'Assessment', 'v', 'P', 'Plan', 'p',
      'Prescriptions', 'Amoksicilinë', '500 mg  —  3× në ditë',
    ]);
  });

  it.each(['not json', '{}', '', '[]'])('prints no prescriptions and no error for %j', (stored) => {
    const root = historyTree(documentPatient(), [documentEncounter({ prescriptions: stored })]);
    expect(texts(withStyle(root, styles.sectionBody)[1]!)).toEqual(['05 March 2026']);
  });

  it.each([
    { item: { drug: 'A', dose: '500 mg', instructions: 'after meals' }, detail: '500 mg  —  after meals' },
    { item: { drug: 'B', dose: '1 tab', frequency: '2x', duration: '5 days', notes: 'with water' }, detail: '1 tab  ·  2x  ·  5 days  —  with water' },
    { item: { drug: 'C', dose: '', instructions: '', notes: 'ignored' }, detail: '' },
    { item: { drug: 'D', dose: '' }, detail: '' },
    { item: { drug: 'E', frequency: '2x', instructions: 'x' }, detail: '2x  —  x' },
  ])('writes the prescription detail of $item', ({ item, detail }) => {
    expect(prescriptionDetail(item)).toBe(detail);
  });

  // Tirana is ahead of UTC (the clinic's setting), New York behind it.
  it.each([
    { zone: 'Europe/Tirane', encounterDay: '06 March 2026' },
    { zone: 'America/New_York', encounterDay: '05 March 2026' },
  ])('prints stored dates in $zone: the birth day as stored, an encounter on its local day', ({ zone, encounterDay }) => {
    process.env.TZ = zone;
    const encounter = documentEncounter({ createdAt: '2026-03-05 23:30:00' });
    const cells = (dateOfBirth: string) =>
      sectionTexts(historyTree(documentPatient({ dateOfBirth }), [encounter]), 0)[6];
    expect([cells('1990-05-12'), cells(''), cells('12/05/1990')]).toEqual(['12 May 1990', '', '12/05/1990']);
    expect(texts(withStyle(historyTree(documentPatient(), [encounter]), styles.encounterDate)[0]!)).toEqual([encounterDay]);
  });
});
