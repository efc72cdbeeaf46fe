// @vitest-environment node
// What a clinic types is printed whole, and the header stays readable: the documents rendered
// to PDF bytes by the library's Node build and read back with poppler-utils.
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
  documentEncounter,
  documentPatient,
  fullVisitSnapshot,
  historyEncounters,
  visitSnapshot,
} from '../test/documentRecords';
import { overlongWordBreaker } from './flowText';
import { formatDateTime, formatLongDate } from './formatDates';
import { hyphenBreaks, pdfFonts } from './pdfFonts';
import { PatientHistoryDocument } from './PatientHistoryDocument';
import { VisitDocument } from './VisitDocument';

const fixtures = join(import.meta.dirname, '..', 'test', 'fixtures');
const LOGO = `data:image/png;base64,${readFileSync(join(fixtures, 'clinic-logo.png')).toString('base64')}`;
const SIGNATURE = `data:image/png;base64,${readFileSync(join(fixtures, 'doctor-signature.png')).toString('base64')}`;
// Page images for a person to look at; kept beside the e2e artifacts.
const artifacts = join(import.meta.dirname, '..', '..', '..', 'e2e', 'artifacts', 'documents');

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

describe('line breaks', () => {
  const part = (string: string, hyphen: '-' | null = null) => ({ string, hyphen });

  it.each([
    ['Familjare', [part('Familjare')]],
    ['β-bllokues', [part('β-'), part('bllokues')]],
    ['2-3-4', [part('2-'), part('3-'), part('4')]],
    ['a\u2010b', [part('a\u2010'), part('b')]],
    ['-5', [part('-5')]],
    ['a--b', [part('a--'), part('b')]],
    ['Famil\u00adjare', [part('Famil', '-'), part('jare')]],
  ])('fall only after the hyphens of %s', (word, parts) => {
    expect(hyphenBreaks(word)).toEqual(parts);
  });

  it('break an overlong word at its own hyphens first, and between graphemes only the part that does not fit', () => {
    const breaker = overlongWordBreaker({ family: 'no such face', size: 10, italic: false }, 200);
    const parts = breaker(`Qendra-${'m'.repeat(40)}`);
    expect(parts[0]).toEqual(part('Qendra-'));
    expect(parts.slice(1)).toEqual(Array.from({ length: 40 }, () => part('m')));
  });
});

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
    // No hyphen the name lacks: lines break only at its blanks.
    expect(withoutBlanks(rawText(file))).toContain(withoutBlanks(name));
    if (index === 3 && logo) {
      mkdirSync(artifacts, { recursive: true });
      execFileSync('pdftoppm', ['-png', '-r', '80', '-l', '1', file, join(artifacts, `header-${document}-${language}-100`)]);
    }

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

/** The lines of each page in drawing order, blank lines left out. */
function pageLines(file: string): string[][] {
  const pages = rawText(file).split('\f').slice(0, -1);
  return pages.map((page) => page.split('\n').map((line) => line.trim()).filter((line) => line !== ''));
}

interface PageRules {
  /** The lines of a heading: a section title, a SOAP label, a date, a list's title. */
  heading: RegExp;
  /** The footer's lines, in order. */
  footer: string[];
  /** The first and last word of each block that must stay on one page. */
  wholeBlocks: [string, string][];
}

/**
 * Checks a document's pages: none is empty; the footer stands whole on the last page, below
 * content; no page ends with a heading (nor does the content before the footer); and each
 * block that must stay whole starts and ends on the same page.
 */
function expectPageRules(file: string, rules: PageRules, name: string): void {
  const pages = pageLines(file);
  const footerAt = (lines: string[]) => lines.findIndex((line) => line.startsWith(rules.footer[0]!));
  pages.forEach((lines, index) => {
    const page = `${name}, page ${index + 1} of ${pages.length}`;
    expect(lines.length, page).toBeGreaterThan(0);
    const isLast = index === pages.length - 1;
    const content = isLast ? lines.slice(0, footerAt(lines)) : lines;
    if (isLast) {
      expect(lines.slice(footerAt(lines)), page).toEqual(rules.footer);
      expect(content.length, `${page}: content above the footer`).toBeGreaterThan(0);
    } else {
      for (const part of rules.footer) expect(lines, page).not.toContain(part);
    }
    expect(content.at(-1), `${page} ends with a heading`).not.toMatch(rules.heading);
    const text = lines.join('\n');
    for (const [first, last] of rules.wholeBlocks) {
      expect(text.split(first).length, `${page}: ${first} … ${last} whole`).toBe(text.split(last).length);
    }
  });
}

describe('the page rules', () => {
  const visitRules: PageRules = {
    heading: /^(PACIENTI|SHENJAT VITALE|SHËNIME|REKOMANDIMET|SHËRBIMET E KRYERA|[AEVP] (Ankesa|Ekzaminimi|Vlerësimi|Plani))$/,
    footer: ['Mjeke e Familjes', 'Dr. Drita Krasniqi'],
    wholeBlocks: [['Amoksicilinë', 'pas ushqimit'], ['Ibuprofen', '2× në ditë']],
  };

  it('hold in a visit document whose content ends at every height near the foot of a page', async () => {
    await i18n.changeLanguage('sq');
    const clinic = documentClinic({ logo: null, signature: SIGNATURE });
    // Plans from 28 to 40 lines end the content at every height near the foot of the first page;
    // behind them the prescriptions and the services.
    for (let lines = 28; lines <= 40; lines++) {
      const plan = Array.from({ length: lines }, (_, index) => `Hapi ${index + 1}: pushim dhe lëngje.`).join('\n');
      const file = await renderPdf(`rules-visit-${lines}`, <VisitDocument snapshot={visitSnapshot({ plan })} clinic={clinic} />);
      expectPageRules(file, { ...visitRules, wholeBlocks: [] }, `${lines} lines`);
      expect(pageLines(file).at(-1)!.join('\n'), `${lines} lines`).toContain(`Hapi ${lines}: pushim dhe lëngje.`);
      const full = await renderPdf(
        `rules-visit-full-${lines}`,
        <VisitDocument snapshot={fullVisitSnapshot({ subjective: plan })} clinic={clinic} />,
      );
      expectPageRules(full, visitRules, `${lines} lines, every section`);
    }
  }, 300_000);

  // Consultations whose prescriptions stand in rows of one and of eight lines, and whose plans
  // vary in length, so that page breaks fall at every kind of place as their number grows.
  const consultations = (count: number) =>
    historyEncounters(count).map((encounter, index) => ({
      ...encounter,
      plan: Array.from({ length: index % 4 }, (_, line) => `Kontroll ${line + 1} pas një jave.`).join('\n'),
      prescriptions: JSON.stringify([
        {
          drug: 'Amoksicilinë 875/125 mg',
          dose: '1 tabletë',
          frequency: '2× në ditë',
          duration: '7 ditë',
          instructions:
            'pas ngrënies, me shumë ujë; ndërpritet nëse shfaqen skuqje, ënjtje, kruajtje, diarre e rëndë ose me gjak, ' +
            'verdhëz, dhimbje e fortë barku ose temperaturë mbi 38.5 °C, dhe atëherë lajmërohet mjeku menjëherë; ' +
            'nuk merret bashkë me alkool ose me metotreksat; dozat e harruara nuk dyfishohen; pas 3 ditësh pa ' +
            'përmirësim, ose me temperaturë që kthehet, kontrollohet sërish; kura mbaron e plotë edhe kur ' +
            'ankesat qetësohen më herët; tabletat gëlltiten të plota, pa u thyer; ruhet larg fëmijëve.',
        },
        { drug: 'Paracetamol', dose: '500 mg', instructions: 'kur ka temperaturë' },
      ]),
    }));
  const historyRules: PageRules = {
    heading: /^(PATIENT INFORMATION|CLINICAL HISTORY \(\d+ ENCOUNTERS?\)|PRESCRIPTIONS|[SOVP] (Subjective|Objective|Assessment|Plan)|\d{2} [A-Z][a-z]+ \d{4})$/,
    footer: ['Mjeke e Familjes', 'Dr. Drita Krasniqi'],
    wholeBlocks: [['Amoksicilinë', 'fëmijëve']],
  };

  it.each(Array.from({ length: 60 }, (_, index) => index + 1))('hold in a history of %i consultations', async (count) => {
    const clinic = documentClinic({ logo: LOGO, signature: SIGNATURE });
    const file = await renderPdf(
      `rules-history-${count}`,
      <PatientHistoryDocument patient={documentPatient()} encounters={consultations(count)} clinic={clinic} />,
    );
    expectPageRules(file, historyRules, `${count} consultations`);
    expect(rawText(file).split('Amoksicilinë').length - 1).toBe(count);
  }, 60_000);
});
