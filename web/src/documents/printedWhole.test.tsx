// @vitest-environment node
// What a clinic types is printed whole, and the header stays readable: the documents rendered
// to PDF bytes by the library's Node build and read back with poppler-utils.
import { Font, renderToBuffer } from '@react-pdf/renderer';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { ReactElement } from 'react';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { i18n, setupTranslations } from '../i18n';
import {
  documentClinic,
  documentEncounter,
  documentPatient,
  fullVisitSnapshot,
  historyEncounters,
  visitSnapshot,
} from '../test/documentRecords';
import { overlongWordBreaker } from './flowText';
import { formatDateTime, formatLongDate } from './formatDates';
import { pdfFonts } from './pdfFonts';
import { PatientHistoryDocument } from './PatientHistoryDocument';
import { VisitDocument } from './VisitDocument';

const fixtures = join(import.meta.dirname, '..', 'test', 'fixtures');
const LOGO = `data:image/png;base64,${readFileSync(join(fixtures, 'clinic-logo.png')).toString('base64')}`;
const SIGNATURE = `data:image/png;base64,${readFileSync(join(fixtures, 'doctor-signature.png')).toString('base64')}`;

/** A blood-pressure series typed without blanks: one token of 168 characters. */
const SERIES = '120/80;121/79;119/81;'.repeat(8);
/** A token of `length` characters, with letters outside Latin-1, that starts with `mark`. */
const longWord = (mark: string, length: number) => (mark + 'abcčdefghijklmnopqrsštuvwxyzžëç'.repeat(200)).slice(0, length);

let workDir: string;

beforeAll(() => {
  setupTranslations();
  workDir = mkdtempSync(join(tmpdir(), 'sanelo-printed-whole-'));
});

afterAll(async () => {
  if (!process.env.KEEP_PDFS) rmSync(workDir, { recursive: true, force: true });
  await i18n.changeLanguage('sq');
});

async function renderPdf(name: string, document: ReactElement): Promise<string> {
  const file = join(workDir, `${name}.pdf`);
  writeFileSync(file, await renderToBuffer(document as Parameters<typeof renderToBuffer>[0]));
  return file;
}

/** The text in the order it is drawn, one line of the page per line. */
const rawText = (file: string) => execFileSync('pdftotext', ['-raw', '-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
// Lines break at blanks and at the text's own hyphens only: without its blanks, the printed text
// is the typed one, with no hyphen added.
const withoutBlanks = (text: string) => text.replace(/\s+/g, '');

interface Word {
  text: string;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
}

/** The words of the first page with their boxes. */
function firstPageWords(file: string): Word[] {
  const html = execFileSync('pdftotext', ['-bbox', '-f', '1', '-l', '1', '-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
  return [...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g)].map(
    (match) => ({ xMin: +match[1]!, yMin: +match[2]!, xMax: +match[3]!, yMax: +match[4]!, text: match[5]! }),
  );
}

const intersects = (a: Word, b: Word) => a.xMin < b.xMax && b.xMin < a.xMax && a.yMin < b.yMax && b.yMin < a.yMax;

describe('a word wider than its line', () => {
  it('takes a break opportunity between graphemes only when it is wider than the line', () => {
    const breaker = overlongWordBreaker({ family: 'no such face', size: 10, italic: false }, 200);
    expect(breaker('Amoksicilinë')).toEqual([{ string: 'Amoksicilinë', hyphen: null }]);
    // A letter with a combining accent is one grapheme: never split from its accent.
    const parts = breaker('Ce\u0301'.repeat(20)).map((part) => part.string);
    expect(parts.join('')).toBe('Ce\u0301'.repeat(20));
    expect(parts).toContain('e\u0301');
    expect(parts.every((part) => part.length <= 2)).toBe(true);
  });

  it.each(['sq', 'en'] as const)('is printed whole in every typed field of both documents (%s)', async (language) => {
    await i18n.changeLanguage(language);
    const visitFields = {
      subjective: `Vlerat: S${SERIES} fund`,
      objective: longWord('O', 5000),
      assessment: longWord('A', 300),
      plan: `P${SERIES}`,
      recommendations: longWord('R', 400),
    };
    const drug = { drug: longWord('D', 5000), dose: `d${SERIES}`, instructions: longWord('I', 250) };
    const clinic = { ...documentClinic({ logo: LOGO, signature: SIGNATURE }), clinicName: longWord('K', 100), email: longWord('E', 120) };
    const visit = await renderPdf(
      `visit-${language}`,
      <VisitDocument
        snapshot={fullVisitSnapshot({
          ...visitFields,
          patientName: longWord('N', 90),
          prescriptions: [drug],
          services: [{ id: 1, code: longWord('C', 40), name: longWord('S', 200), price: 1 }],
        })}
        clinic={clinic}
      />,
    );
    const history = await renderPdf(
      `history-${language}`,
      <PatientHistoryDocument
        patient={documentPatient({ email: longWord('M', 80), allergies: longWord('L', 300) })}
        encounters={[
          documentEncounter({
            ...visitFields,
            // The drug and its detail stand in two columns side by side: one long text each.
            prescriptions: JSON.stringify([{ drug: drug.drug }, { drug: 'Ibuprofen', dose: drug.dose, instructions: drug.instructions }]),
          }),
        ]}
        clinic={clinic}
      />,
    );

    const visitText = withoutBlanks(rawText(visit));
    for (const typed of [
      ...Object.values(visitFields), ...Object.values(drug), clinic.clinicName, clinic.email,
      longWord('N', 90), longWord('C', 40), longWord('S', 200),
    ]) {
      expect(visitText).toContain(withoutBlanks(typed));
    }
    const historyText = withoutBlanks(rawText(history));
    for (const typed of [
      visitFields.subjective, visitFields.objective, visitFields.assessment, visitFields.plan,
      drug.drug, `${drug.dose}—${drug.instructions}`, clinic.clinicName, clinic.email, longWord('M', 80), longWord('L', 300),
    ]) {
      expect(historyText).toContain(withoutBlanks(typed));
    }
  });

  it('keeps a token exactly one line wide on one line, and wraps one a character wider', async () => {
    await i18n.changeLanguage('sq');
    // Lays out once so the face is loaded, then measures with it.
    await renderPdf('warm-up', <VisitDocument snapshot={visitSnapshot({ subjective: 'x' })} />);
    const face = Font.getFont({ fontFamily: pdfFonts.regular })!.data as unknown as {
      layout(text: string): { advanceWidth: number };
      unitsPerEm: number;
    };
    const width = (text: string) => (face.layout(text).advanceWidth / face.unitsPerEm) * 10;
    // The SOAP text's line: the content width inside the section frame and padding, less its indent.
    const line = 595.28 - 96 - 2 - 16 - 19;
    let exact = 'Z';
    while (width(exact + 'm') <= line) exact += 'm';
    expect(width(exact)).toBeGreaterThan(line - width('m'));
    const wider = `${exact}m`;

    for (const [name, token, lines] of [
      ['exact', exact, 1],
      ['wider', wider, 2],
      ['5000', longWord('W', 5000), null],
    ] as const) {
      const file = await renderPdf(`width-${name}`, <VisitDocument snapshot={visitSnapshot({ subjective: token })} />);
      const printed = rawText(file).split('\n');
      const start = printed.findIndex((row) => row.startsWith(token.slice(0, 8)));
      let joined = '';
      let count = 0;
      while (joined.length < token.length) joined += printed[start + count++]!.trim();
      expect(joined, name).toBe(token);
      if (lines !== null) expect(count, name).toBe(lines);
    }
  });
});

describe('the header', () => {
  const names = [
    'A',
    'Klinika Familjare Ballkan',
    'Qendra Mjekësore Familjare "Dr. Çlirim Đaka"',
    'Qendra Mjekësore Familjare "Dr. Çlirim Đaka" dhe Poliklinika Specialistike e Kardiologjisë, Gjakovë.',
    'WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW',
  ];

  it('has all the names tried, from 1 to 100 characters', () => {
    expect(names.map((name) => name.length)).toEqual([1, 25, 44, 100, 100]);
  });

  it.each(
    names.flatMap((name, index) =>
      [LOGO, null].flatMap((logo) => [
        { index, name, logo, document: 'visit', language: 'sq' },
        { index, name, logo, document: 'visit', language: 'en' },
        { index, name, logo, document: 'history', language: 'sq' },
      ]),
    ),
  )('keeps the clinic block apart from the title and the date ($document, $language, $name.length, logo $logo.length)', async ({ index, name, logo, document, language }) => {
    await i18n.changeLanguage(language);
    const clinic = { ...documentClinic({ logo, signature: null }), clinicName: name };
    const file = await renderPdf(
      `header-${document}-${language}-${index}-${logo ? 'logo' : 'none'}`,
      document === 'visit' ? (
        <VisitDocument snapshot={visitSnapshot()} clinic={clinic} />
      ) : (
        <PatientHistoryDocument patient={documentPatient()} encounters={[]} clinic={clinic} />
      ),
    );
    expect(withoutBlanks(rawText(file))).toContain(withoutBlanks(name));

    const words = firstPageWords(file);
    // The header's rule lies below its last line; everything above is the header.
    const headerBottom = words.find((word) => /^(PACIENTI|PATIENT)$/.test(word.text))!.yMin;
    const header = words.filter((word) => word.yMax < headerBottom);
    const titleWords = document === 'visit' ? (language === 'sq' ? ['Raport', 'mjekësor'] : ['Medical', 'report']) : [];
    const title = header.filter((word) => titleWords.includes(word.text)).slice(0, titleWords.length);
    // The date line ends at the right edge of the content.
    const dateWords = (document === 'visit' ? formatDateTime(visitSnapshot().savedAt) : `Printed ${formatLongDate(new Date())}`).split(' ');
    const dateEnd = header.find((word) => dateWords.includes(word.text) && Math.abs(word.xMax - (595.28 - 48)) < 0.5)!;
    const date = header.filter((word) => dateWords.includes(word.text) && word.yMin === dateEnd.yMin);
    const block = header.filter((word) => !title.includes(word) && !date.includes(word));

    expect(title).toHaveLength(titleWords.length);
    expect(date).toHaveLength(dateWords.length);
    for (const word of block) {
      for (const other of [...title, ...date]) expect(intersects(word, other), `${word.text} / ${other.text}`).toBe(false);
      // Left of the logo, which stands right-aligned above the date.
      if (logo) expect(word.xMax).toBeLessThan(595.28 - 48 - 56);
    }
  });
});

describe("the doctor's footer", () => {
  const pageCount = (file: string) =>
    Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file], { encoding: 'utf8' }))![1]);
  const lastPageText = (file: string) => {
    const pages = pageCount(file);
    return execFileSync('pdftotext', ['-f', `${pages}`, '-l', `${pages}`, '-enc', 'UTF-8', file, '-'], { encoding: 'utf8' });
  };

  it('never stands alone on the last page of a visit document', async () => {
    await i18n.changeLanguage('sq');
    const clinic = documentClinic({ logo: null, signature: SIGNATURE });
    // Plans from 28 to 40 lines end the content at every height near the foot of the first page.
    for (let lines = 28; lines <= 40; lines++) {
      const plan = Array.from({ length: lines }, (_, index) => `Hapi ${index + 1}: pushim dhe lëngje.`).join('\n');
      const file = await renderPdf(`footer-visit-${lines}`, <VisitDocument snapshot={visitSnapshot({ plan })} clinic={clinic} />);
      const last = lastPageText(file);
      expect(last, `${lines} lines`).toContain('Dr. Drita Krasniqi');
      expect(last, `${lines} lines`).toContain(`Hapi ${lines}: pushim dhe lëngje.`);
    }
    // Every section filled, no logo: the last service row goes over with the footer.
    const full = await renderPdf('footer-visit-full', <VisitDocument snapshot={fullVisitSnapshot()} clinic={documentClinic({ logo: null, signature: null })} />);
    expect(lastPageText(full)).toContain('Elektrokardiogram');
  });

  it('never stands alone on the last page of a history', async () => {
    const clinic = documentClinic({ logo: LOGO, signature: SIGNATURE });
    for (let count = 3; count <= 12; count++) {
      const file = await renderPdf(
        `footer-history-${count}`,
        <PatientHistoryDocument patient={documentPatient()} encounters={historyEncounters(count)} clinic={clinic} />,
      );
      const last = lastPageText(file);
      expect(last, `${count} encounters`).toContain('Dr. Drita Krasniqi');
      // The last consultation, or at least its last lines, comes with it.
      expect(last, `${count} encounters`).toMatch(/Vizita \d+:|Infeksion|Paracetamol|Ibuprofen/);
    }
  });
});
