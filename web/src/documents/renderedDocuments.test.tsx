// @vitest-environment node
// The documents rendered to real PDF bytes by the library's Node build, read back with
// poppler-utils: page size and count, the text a reader extracts, the embedded faces.
import { Font, renderToBuffer } from '@react-pdf/renderer';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { ReactElement } from 'react';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { i18n, setupTranslations } from '../i18n';
import {
  documentClinic,
  documentPatient,
  fullVisitSnapshot,
  documentEncounter,
  historyEncounters,
  TYPED_SIGNS,
  UNDRAWN_TEXTS,
  visitSnapshot,
  WIDE_NAME,
} from '../test/documentRecords';
import { renderPatientHistoryDocument, renderVisitDocument } from '.';
import { FACE_COVERAGE } from './fonts/coverage';
import { PatientHistoryDocument } from './PatientHistoryDocument';
import { pdfFonts } from './pdfFonts';
import { VisitDocument } from './VisitDocument';

const fixtures = join(import.meta.dirname, '..', 'test', 'fixtures');
const pngDataUrl = (file: string) => `data:image/png;base64,${readFileSync(join(fixtures, file)).toString('base64')}`;
const images = { logo: pngDataUrl('clinic-logo.png'), signature: pngDataUrl('doctor-signature.png') };
// Page images for a person to compare with the intended layout; kept beside the e2e artifacts.
const artifacts = join(import.meta.dirname, '..', '..', '..', 'e2e', 'artifacts', 'documents');

let workDir: string;

beforeAll(() => {
  setupTranslations();
  workDir = mkdtempSync(join(tmpdir(), 'sanelo-documents-'));
});

afterAll(async () => {
  if (!process.env.KEEP_PDFS) rmSync(workDir, { recursive: true, force: true });
  await i18n.changeLanguage('sq');
});

interface RenderedPdf {
  file: string;
  info: Record<string, string>;
  text: (page?: number) => string;
  fonts: string;
}

async function renderPdf(name: string, document: ReactElement): Promise<RenderedPdf> {
  const file = join(workDir, `${name}.pdf`);
  writeFileSync(file, await renderToBuffer(document as Parameters<typeof renderToBuffer>[0]));
  const run = (tool: string, ...args: string[]) => execFileSync(tool, [...args], { encoding: 'utf8' });
  const info = Object.fromEntries(
    run('pdfinfo', file)
      .split('\n')
      .filter((line) => line.includes(':'))
      .map((line) => [line.slice(0, line.indexOf(':')), line.slice(line.indexOf(':') + 1).trim()]),
  );
  return {
    file,
    info,
    text: (page) => run('pdftotext', '-enc', 'UTF-8', ...(page ? ['-f', `${page}`, '-l', `${page}`] : []), file, '-'),
    fonts: run('pdffonts', file),
  };
}

/**
 * The fonts the PDF names, each with its subset tag removed; fails on a font that is not
 * embedded as a subset (such as a standard font taken for a missing glyph).
 */
function embeddedFaces(pdf: RenderedPdf): string[] {
  const rows = pdf.fonts.trim().split('\n').slice(2);
  for (const row of rows) expect(row).toMatch(/^[A-Z]{6}\+\S+\s+CID TrueType\s+Identity-H\s+yes yes yes/);
  return rows.map((row) => row.split(/\s+/)[0]!.replace(/^[A-Z]{6}\+/, '')).sort();
}

function savePageImages(pdf: RenderedPdf, name: string): void {
  mkdirSync(artifacts, { recursive: true });
  execFileSync('pdftoppm', ['-png', '-r', '80', pdf.file, join(artifacts, name)]);
}

const A4 = /^595\.2\d* x 841\.8\d* pts \(A4\)$/;

describe('rendered documents', () => {
  it.each(['sq', 'en'] as const)('prints the full visit document on A4 with every letter (%s)', async (language) => {
    await i18n.changeLanguage(language);
    const pdf = await renderPdf(`visit-${language}`, <VisitDocument snapshot={fullVisitSnapshot()} clinic={documentClinic(images)} />);
    savePageImages(pdf, `visit-${language}`);

    expect(pdf.info['Page size']).toMatch(A4);
    const text = pdf.text();
    for (const expected of [
      'Čeliković Đurđa', 'SPO₂', '98%', '36.6 °C', '120/80 mmHg', 'Vlerësimi', '3× në ditë, pas ushqimit',
      '2× në ditë · 5 ditë', 'Ecje e lehtë çdo ditë — jo sport', 'Penicilinë, arra', 'Dr. Drita Krasniqi',
      language === 'sq' ? 'Raport mjekësor' : 'Medical report',
      language === 'sq' ? 'SHËRBIMET E KRYERA' : 'SERVICES PERFORMED',
    ]) {
      expect(text).toContain(expected);
    }
    // Each face the document uses is embedded as a subset; none of the standard fonts is left.
    expect(embeddedFaces(pdf)).toEqual(['SaneloSans-Bold', 'SaneloSans-Italic', 'SaneloSans-Regular']);
  });

  it('prints the history on A4 with the wide name and the count in capitals', async () => {
    await i18n.changeLanguage('sq');
    const patient = documentPatient({ ...WIDE_NAME, dateOfBirth: '1990-05-12' });
    const pdf = await renderPdf(
      'history',
      <PatientHistoryDocument patient={patient} encounters={historyEncounters(1)} clinic={documentClinic(images)} />,
    );
    savePageImages(pdf, 'history');

    expect(pdf.info['Page size']).toMatch(A4);
    const text = pdf.text();
    for (const expected of ['Čeliković Đurđa', 'CLINICAL HISTORY (1 ENCOUNTER)', '12 May 1990', 'SpO₂ 98%', 'Printed ']) {
      expect(text).toContain(expected);
    }
    // Line breaks in the notes must not pull in the standard Helvetica for their glyph.
    expect(embeddedFaces(pdf)).toEqual(['SaneloSans-Bold', 'SaneloSans-Regular']);
  });

  it('flows a long plan onto a second page and draws the header on the first only', async () => {
    const plan = Array.from({ length: 90 }, (_, index) => `Hapi ${index + 1}: pushim dhe lëngje.`).join('\n');
    const pdf = await renderPdf('visit-long', <VisitDocument snapshot={visitSnapshot({ plan })} clinic={documentClinic(images)} />);
    savePageImages(pdf, 'visit-long');

    const pages = Number(pdf.info.Pages);
    expect(pages).toBeGreaterThanOrEqual(2);
    expect(pdf.text(1)).toContain('Klinika Familjare Ballkan');
    for (let page = 2; page <= pages; page++) expect(pdf.text(page)).not.toContain('Klinika Familjare Ballkan');
    expect(pdf.text(pages)).toContain('Hapi 90: pushim dhe lëngje.');
    expect(pdf.text(pages)).toContain('Dr. Drita Krasniqi');
  });

  it('makes both documents through the entry points that load the library on first use', async () => {
    for (const blob of [
      await renderVisitDocument({ snapshot: visitSnapshot() }),
      await renderPatientHistoryDocument({ patient: documentPatient(), encounters: [] }),
    ]) {
      expect(blob.type).toBe('application/pdf');
      expect(Buffer.from(await blob.arrayBuffer()).subarray(0, 5).toString()).toBe('%PDF-');
    }
  });

  it('still gives both documents when the stored logo is no readable image', async () => {
    const clinic = documentClinic({ logo: 'data:image/png;base64,bm90IGFuIGltYWdl', signature: 'data:image/png;base64,' });
    const visit = await renderPdf('visit-bad-logo', <VisitDocument snapshot={fullVisitSnapshot()} clinic={clinic} />);
    const history = await renderPdf(
      'history-bad-logo',
      <PatientHistoryDocument patient={documentPatient()} encounters={[]} clinic={clinic} />,
    );
    expect(visit.text()).toContain('Čeliković Đurđa');
    expect(history.text()).toContain('No encounters recorded.');
  });
});

/** The text in drawing order with every run of blanks and line breaks as one blank. */
const printedLine = (pdf: RenderedPdf) =>
  execFileSync('pdftotext', ['-raw', '-enc', 'UTF-8', pdf.file, '-'], { encoding: 'utf8' })
    // A line may end after a hyphen of the text; it adds no blank there.
    .replace(/-\n/g, '-')
    .replace(/\s+/g, ' ');

const occurrences = (text: string, part: string) => text.split(part).length - 1;

describe('typed characters', () => {
  // The text in the clinic name, the patient's name, a SOAP field, a drug and its instructions:
  // the visit document prints it six times (the name in the header and the patient section),
  // and so does the history (the name in the header and the details, the instructions after
  // the dose).
  const PLACES = 6;
  const visitWith = (text: string) => (
    <VisitDocument
      snapshot={fullVisitSnapshot({ patientName: text, subjective: text, prescriptions: [{ drug: text, dose: '1', instructions: text }] })}
      clinic={{ ...documentClinic(images), clinicName: text }}
    />
  );
  const historyWith = (text: string) => {
    const [firstName, ...rest] = text.split(' ');
    return (
      <PatientHistoryDocument
        patient={documentPatient({ firstName, lastName: rest.join(' ') })}
        encounters={[documentEncounter({ subjective: text, prescriptions: JSON.stringify([{ drug: text, dose: '1', instructions: text }]) })]}
        clinic={{ ...documentClinic(images), clinicName: text }}
      />
    );
  };
  const cases = [
    ...TYPED_SIGNS.map((typed) => ({ typed, printed: typed.normalize('NFC') })),
    ...UNDRAWN_TEXTS.map(([typed, printed]) => ({ typed, printed })),
  ];

  it.each(['sq', 'en'] as const)('come back exactly as typed, or as the replacement mark, in both documents (%s)', async (language) => {
    await i18n.changeLanguage(language);
    for (const { typed, printed } of cases) {
      for (const [name, document] of [['visit', visitWith(typed)], ['history', historyWith(typed)]] as const) {
        const pdf = await renderPdf(`typed-${name}-${language}-${cases.findIndex((c) => c.typed === typed)}`, document);
        expect(occurrences(printedLine(pdf), printed), `${name}: ${typed}`).toBe(PLACES);
        // No character fell back to a standard font.
        expect(embeddedFaces(pdf).every((face) => face.startsWith('SaneloSans-')), `${name}: ${typed}`).toBe(true);
      }
    }
  }, 180_000);

  it('draw the Greek name and the medical signs in the embedded faces, with page images to look at', async () => {
    await i18n.changeLanguage('sq');
    const greek = 'Γιώργος Παπαδόπουλος';
    const pdf = await renderPdf(
      'visit-greek-signs',
      <VisitDocument
        snapshot={fullVisitSnapshot({ patientName: greek, subjective: TYPED_SIGNS.join('\n'), plan: UNDRAWN_TEXTS.map(([typed]) => typed).join('\n') })}
        clinic={documentClinic(images)}
      />,
    );
    savePageImages(pdf, 'visit-greek-signs');
    const text = printedLine(pdf);
    for (const typed of TYPED_SIGNS) expect(text).toContain(typed.normalize('NFC'));
    for (const [, printed] of UNDRAWN_TEXTS) expect(text).toContain(printed);
    expect(embeddedFaces(pdf)).toEqual(['SaneloSans-Bold', 'SaneloSans-Italic', 'SaneloSans-Regular']);
  });

  it('reference no standard font even where a text is empty', async () => {
    const pdf = await renderPdf('visit-empty', <VisitDocument snapshot={visitSnapshot({ patientName: '', phone: '' })} />);
    expect(embeddedFaces(pdf)).toEqual(['SaneloSans-Bold', 'SaneloSans-Regular']);
    const history = await renderPdf(
      'history-empty',
      <PatientHistoryDocument patient={documentPatient({ firstName: '', lastName: '', city: '', phone: '' })} encounters={[]} />,
    );
    expect(embeddedFaces(history)).toEqual(['SaneloSans-Bold', 'SaneloSans-Italic', 'SaneloSans-Regular']);
  });

  it('are drawn by every face exactly where the coverage table says', async () => {
    // The documents made above have loaded the three faces.
    await renderPdf('faces', visitWith('x'));
    const table = FACE_COVERAGE.flatMap(([first, last]) => Array.from({ length: last - first + 1 }, (_, index) => first + index));
    for (const [fontFamily, fontStyle] of [[pdfFonts.regular, 'normal'], [pdfFonts.regular, 'italic'], [pdfFonts.bold, 'normal']] as const) {
      const face = Font.getFont({ fontFamily, fontStyle })!.data as unknown as { characterSet: number[] };
      expect([...face.characterSet].sort((a, b) => a - b), `${fontFamily} ${fontStyle}`).toEqual(table);
    }
  });
});
