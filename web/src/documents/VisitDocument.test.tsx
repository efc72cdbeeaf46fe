import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n';
import { allNodes, pdfRoot, sectionTextsOf, texts, textNode, withStyle, withStyleProps, type PdfNode } from '../test/pdfTree';
import type { VisitSnapshot } from '../shared/visitRecord';
import type { ClinicInfo } from './clinicInfo';
import { pdfColors, VisitDocument, visitDocumentStyles as styles } from './VisitDocument';
import { documentPatient, visitSnapshot } from '../test/documentRecords';

const LOGO = 'data:image/png;base64,iVBORw0KGgo=';

function visitTree(snapshot: VisitSnapshot, clinic?: ClinicInfo): PdfNode {
  return pdfRoot(<VisitDocument snapshot={snapshot} clinic={clinic} />);
}

/** The texts of the section whose title bar shows `title`, title included. */
function sectionTexts(root: PdfNode, title: string): string[] {
  return sectionTextsOf(root, styles.section, styles.sectionTitle).find((section) => section[0] === title) ?? [];
}

afterEach(async () => {
  vi.restoreAllMocks();
  await i18n.changeLanguage('sq');
});

describe('VisitDocument', () => {
  it('prints a minimal snapshot as the header and a one-row patient section', () => {
    const root = visitTree(visitSnapshot({ patientName: '', phone: '' }));
    const savedAt = new Date(2026, 2, 5, 14, 7).toLocaleString('en-GB', {
      day: '2-digit', month: 'long', year: 'numeric', hour: '2-digit', minute: '2-digit', hour12: false,
    });

    expect(root.type).toBe('DOCUMENT');
    expect(root.props).not.toHaveProperty('title');
    const pages = root.children as PdfNode[];
    expect(pages.map((page) => [page.type, page.props.size])).toEqual([['PAGE', 'A4']]);
    // Name and phone print as entered even when empty; they never become "-".
    expect(texts(root)).toEqual([
      'Përmbledhje Vizite', '', 'Raport mjekësor', savedAt,
      'Pacienti', 'Emri', '', 'Telefoni', '',
    ]);
    expect(savedAt).toBe('05 March 2026 at 14:07');
    expect(textNode(root, 'Përmbledhje Vizite').style).toEqual(styles.title);
    expect(allNodes(root).filter((node) => node.type === 'IMAGE')).toEqual([]);
    expect(withStyle(root, styles.footer)).toEqual([]);
  });

  it('lays the centred title over the header in a box of its own, taking no room in its row', () => {
    const root = visitTree(visitSnapshot(), { clinicName: 'Klinika Ballkan', logo: LOGO });
    const [header] = withStyle(root, styles.header);
    const [left, centre, right] = header!.children as PdfNode[];
    expect(texts(left!)).toEqual(['Klinika Ballkan', 'Arta Berisha']);
    // Centred on the content width; the clinic name stops short of the box (see rendered tests).
    const { left: boxLeft, width: boxWidth } = centre!.style as { left: number; width: number };
    expect(centre!.style).toMatchObject({ position: 'absolute', top: 0, alignItems: 'center' });
    expect(boxLeft * 2 + boxWidth).toBeCloseTo(595.28 - 96);
    expect(texts(centre!)).toEqual(['Raport mjekësor']);
    expect(right!.children.map((child) => (child as PdfNode).type)).toEqual(['IMAGE', 'TEXT']);
    expect((right!.children[0] as PdfNode).props.src).toBe(LOGO);
  });

  it('joins the non-empty contact fields with the spaced middle dot', () => {
    const root = visitTree(visitSnapshot(), { address: 'Rr. Nënë Tereza 4', city: '', phone: '+383 44 123 456', email: 'a@b.c' });
    expect(texts(withStyle(root, styles.clinicMeta)[0]!)).toEqual(['Rr. Nënë Tereza 4  ·  +383 44 123 456  ·  a@b.c']);
  });

  it('prints each entered vital with its unit, leaving out zero and empty ones', () => {
    const root = visitTree(
      visitSnapshot({ bp: '120/80', heartRate: 0, temperature: 36.6, spo2: 98, weight: null }),
    );
    expect(sectionTexts(root, 'Shenjat Vitale')).toEqual([
      'Shenjat Vitale', 'Presioni i Gjakut', '120/80 mmHg', 'Temperatura', '36.6 °C', 'SpO₂', '98%',
    ]);
    expect(sectionTexts(visitTree(visitSnapshot({ heartRate: 72, weight: 81.5 })), 'Shenjat Vitale')).toEqual([
      'Shenjat Vitale', 'Rrahjet e Zemrës', '72 bpm', 'Pesha', '81.5 kg',
    ]);
    expect(sectionTexts(visitTree(visitSnapshot({ bp: '', heartRate: 0 })), 'Shenjat Vitale')).toEqual([]);
  });

  it.each([
    { item: { drug: 'Amoxicillin', dose: '500 mg', instructions: 'after meals', notes: 'old', frequency: '3x' }, lines: ['Amoxicillin', '500 mg', 'after meals'] },
    { item: { drug: 'Ibuprofen', dose: '400 mg', instructions: '', notes: 'old note' }, lines: ['Ibuprofen', '400 mg'] },
    { item: { drug: 'Ibuprofen', dose: '', notes: 'with water', frequency: '2x' }, lines: ['Ibuprofen', 'with water'] },
    { item: { drug: 'Paracetamol', frequency: '2x daily', duration: '5 days' }, lines: ['Paracetamol', '2x daily  ·  5 days'] },
    { item: { drug: 'Paracetamol', frequency: '', duration: '5 days' }, lines: ['Paracetamol', '5 days'] },
    { item: { drug: 'Vitamin D' }, lines: ['Vitamin D'] },
  ])('prints the prescription $item.drug as $lines', ({ item, lines }) => {
    const root = visitTree(visitSnapshot({ prescriptions: [item] }));
    const [rx] = withStyle(root, styles.rxItem);
    expect(texts(rx!)).toEqual(lines);
  });

  it('lists the SOAP rows with text under their Albanian headings and no rule under the last', () => {
    const root = visitTree(visitSnapshot({ subjective: 'Kollë\nprej 3 ditësh', assessment: 'Bronkit' }));
    const items = withStyle(root, styles.soapItem);
    expect(items.map(texts)).toEqual([
      ['A', 'Ankesa', 'Kollë\nprej 3 ditësh'],
      ['V', 'Vlerësimi', 'Bronkit'],
    ]);
    expect(items.map((item) => [item.style.borderBottomWidth, item.style.marginBottom])).toEqual([[1, 8], [0, 0]]);
    expect(sectionTexts(visitTree(visitSnapshot()), 'Shënime')).toEqual([]);
  });

  it('shows the plan row for prescriptions alone, its list without a top margin', () => {
    const alone = visitTree(visitSnapshot({ prescriptions: [{ drug: 'Vitamin D' }] }));
    expect(sectionTexts(alone, 'Shënime')).toEqual(['Shënime', 'P', 'Plani', 'Vitamin D']);
    const [list] = withStyleProps(withStyle(alone, styles.prescriptionList)[0]!, { marginTop: 0 });
    expect(texts(list!)).toEqual(['Vitamin D']);

    const withPlan = visitTree(visitSnapshot({ plan: 'Pushim', prescriptions: [{ drug: 'Vitamin D' }] }));
    expect(sectionTexts(withPlan, 'Shënime')).toEqual(['Shënime', 'P', 'Plani', 'Pushim', 'Vitamin D']);
    expect(withStyle(withPlan, styles.prescriptionList)[0]!.style).toMatchObject({ marginLeft: 19, marginTop: 6 });
  });

  it.each([
    { gender: 'male', shown: 'Mashkull' },
    { gender: 'female', shown: 'Femër' },
    { gender: 'other', shown: 'other' },
    { gender: '', shown: '-' },
  ])('prints the linked patient in five rows (gender $gender)', ({ gender, shown }) => {
    const root = visitTree(visitSnapshot({ fullLinkedPatient: documentPatient({ gender }) }));
    expect(sectionTexts(root, 'Pacienti')).toEqual([
      'Pacienti',
      'Emri', 'Arta Berisha', 'Telefoni', '+383 44 111 222',
      'Nr. Personal', '1234567890', 'Gjinia', shown,
      'Data e Lindjes', '5.3.1990', 'Qyteti', 'Prishtinë',
      'Gjaku', 'A+', 'Email', 'arta@example.com',
      'Alergjitë', 'Penicilinë', 'Historiku', 'Astmë',
    ]);
    expect(textNode(root, 'Penicilinë').style).toMatchObject({ color: '#c50f1f', fontFamily: styles.patientAllergyValue.fontFamily });
  });

  it('draws in the document palette', () => {
    expect(pdfColors).toEqual({ text: '#1a1a1a', muted: '#6b7280', border: '#c0c0c0', divider: '#e5e5e5', danger: '#c50f1f' });
  });

  it('prints "-" for every missing detail of a linked patient, allergies in the normal style', () => {
    const patient = documentPatient({
      personalNumber: '', dateOfBirth: '', city: '', bloodType: null, email: null, allergies: '', medicalHistory: null,
    });
    const root = visitTree(visitSnapshot({ fullLinkedPatient: patient }));
    const values = sectionTexts(root, 'Pacienti').slice(5).filter((_, index) => index % 2 === 1);
    expect(values).toEqual(['-', 'Mashkull', '-', '-', '-', '-', '-', '-']);
    expect(withStyle(root, styles.patientAllergyValue)).toEqual([]);
  });

  it('keeps a birth date that is no date as stored', () => {
    const root = visitTree(visitSnapshot({ fullLinkedPatient: documentPatient({ dateOfBirth: '12/05/1990' }) }));
    expect(textNode(root, '12/05/1990').style).toEqual(styles.patientValue);
  });

  it('lists services by code and name, without prices, and omits an empty list', () => {
    const root = visitTree(
      visitSnapshot({ services: [{ id: 1, code: 'K01', name: 'Konsultë', price: 25 }, { id: 2, code: '', name: 'EKG', price: 0 }] }),
    );
    expect(sectionTexts(root, 'Shërbimet e Kryera')).toEqual(['Shërbimet e Kryera', 'K01', 'Konsultë', '', 'EKG']);
    expect(textNode(root, 'K01').style).toMatchObject({ width: 60, fontFamily: styles.patientLabel.fontFamily });
    expect(sectionTexts(visitTree(visitSnapshot({ services: [] })), 'Shërbimet e Kryera')).toEqual([]);
  });

  it('prints recommendations only when there are some', () => {
    expect(sectionTexts(visitTree(visitSnapshot({ recommendations: 'Ecje çdo ditë' })), 'Rekomandimet')).toEqual([
      'Rekomandimet', 'Ecje çdo ditë',
    ]);
    expect(sectionTexts(visitTree(visitSnapshot({ recommendations: '' })), 'Rekomandimet')).toEqual([]);
  });

  it.each([
    { clinic: { doctorTitle: 'Mjeke familjare', doctorName: 'Dr. Drita Krasniqi', signature: LOGO }, left: ['Mjeke familjare', 'Dr. Drita Krasniqi'], images: 1 },
    { clinic: { doctorName: 'Dr. Drita Krasniqi', signature: null }, left: ['Dr. Drita Krasniqi'], images: 0 },
    { clinic: { signature: LOGO, doctorName: '' }, left: [], images: 1 },
  ])('prints the footer $left', ({ clinic, left, images }) => {
    const root = visitTree(visitSnapshot(), clinic);
    const [footer] = withStyle(root, styles.footer);
    const [leftColumn, ...rest] = footer!.children as PdfNode[];
    expect(texts(leftColumn!)).toEqual(left);
    expect(rest.filter((node) => node.type === 'IMAGE')).toHaveLength(images);
  });

  it('prints no footer without doctor name, title or signature', () => {
    const root = visitTree(visitSnapshot(), { doctorName: '', doctorTitle: '', signature: null, clinicName: 'K' });
    expect(withStyle(root, styles.footer)).toEqual([]);
  });

  it('takes its labels from the current language, keeping the Albanian SOAP headings', async () => {
    await i18n.changeLanguage('en');
    const root = visitTree(
      visitSnapshot({
        subjective: 's', objective: 'o', assessment: 'a', plan: 'p', spo2: 97,
        fullLinkedPatient: documentPatient({ gender: 'female' }),
      }),
    );
    expect(texts(root)).toEqual(expect.arrayContaining(['Visit Summary', 'Medical report', 'Patient', 'Personal No.', 'Female', 'Date of Birth', '5.3.1990', 'Vitals', 'SpO₂', 'Clinical Notes']));
    const headings = withStyle(root, styles.soapFieldName).map(texts).flat();
    const letters = withStyle(root, styles.soapLetterText).map(texts).flat();
    expect(headings).toEqual(['Ankesa', 'Ekzaminimi', 'Vlerësimi', 'Plani']);
    expect(letters).toEqual(['A', 'E', 'V', 'P']);
  });

  it('reads no clock: the same snapshot gives the same document', () => {
    const snapshot = visitSnapshot({ subjective: 'x' });
    const first = JSON.stringify(texts(visitTree(snapshot)));
    vi.useFakeTimers({ now: new Date(2031, 0, 1) });
    try {
      expect(JSON.stringify(texts(visitTree(snapshot)))).toBe(first);
    } finally {
      vi.useRealTimers();
    }
  });
});
