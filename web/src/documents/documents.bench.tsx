// Prints how long the documents take to render to PDF bytes, each beside a baseline measured in
// the same run and in turns with it (one run of every case per round), as the median of the
// per-round ratios and their spread. Figures only; nothing here passes or fails on time.
//
//   npm run bench:documents            (BENCH_ROUNDS=N for more or fewer rounds)
import { renderToBuffer } from '@react-pdf/renderer';
import { Children, cloneElement, createElement, type ReactElement } from 'react';
import { expect, it, vi } from 'vitest';
import { setupTranslations } from '../i18n';
import { documentClinic, documentPatient, fullVisitSnapshot, historyEncounters } from '../test/documentRecords';
import { timeWithLongestTask } from '../test/longestTask';
import { median } from '../test/benchStats';

interface DocumentsModule {
  VisitDocument: typeof import('./VisitDocument').VisitDocument;
  PatientHistoryDocument: typeof import('./PatientHistoryDocument').PatientHistoryDocument;
}

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 5);
const LOGO =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

/** The documents module, drawn either in the embedded faces or in the standard Helvetica. */
async function loadDocuments(face: 'embedded' | 'helvetica'): Promise<DocumentsModule> {
  vi.resetModules();
  vi.doUnmock('./pdfFonts');
  if (face === 'helvetica') {
    vi.doMock('./pdfFonts', async (original) => ({
      ...(await original<typeof import('./pdfFonts')>()),
      pdfFonts: { regular: 'Helvetica', bold: 'Helvetica-Bold' },
      registerPdfFonts: () => {},
    }));
  }
  const [{ VisitDocument }, { PatientHistoryDocument }] = await Promise.all([
    import('./VisitDocument'),
    import('./PatientHistoryDocument'),
  ]);
  return { VisitDocument, PatientHistoryDocument };
}

const render = (document: ReactElement) => renderToBuffer(document as Parameters<typeof renderToBuffer>[0]);
const sorted = (values: number[]) => [...values].sort((a, b) => a - b);
const ms = (value: number) => `${value.toFixed(1)} ms`;
/** The median of per-round ratios and their spread, as "1.02x (0.97-1.10x)". */
const ratioLine = (ratios: number[]) =>
  `${median(ratios).toFixed(2)}x (${sorted(ratios)[0]!.toFixed(2)}-${sorted(ratios).at(-1)!.toFixed(2)}x)`;

interface Case {
  name: string;
  make: () => ReactElement;
}

interface Figures {
  time: number;
  longestTask: number;
  bytes: number;
}

/**
 * Renders every case once untimed (fonts, images and the library's first use), then `rounds`
 * times in turns, the order of the cases turning each round so none always runs first.
 * Answers each case's figures, one per round.
 */
async function inRounds(cases: Case[], rounds: number): Promise<Figures[][]> {
  for (const benchCase of cases) await render(benchCase.make());
  const figures: Figures[][] = cases.map(() => []);
  for (let round = 0; round < rounds; round++) {
    for (let turn = 0; turn < cases.length; turn++) {
      const index = (round + turn) % cases.length;
      const { value, time, longestTask } = await timeWithLongestTask(() => render(cases[index]!.make()));
      figures[index]!.push({ time, longestTask, bytes: value.length });
    }
  }
  return figures;
}

const perRound = (a: Figures[], b: Figures[], scale = 1) => a.map((figure, round) => (figure.time / b[round]!.time) * scale);

it('renders each document in the embedded faces against the standard Helvetica', async () => {
  setupTranslations();
  const clinic = documentClinic({ logo: LOGO, signature: LOGO });
  const patient = documentPatient();
  const documents = { helvetica: await loadDocuments('helvetica'), embedded: await loadDocuments('embedded') };
  const kinds: { name: string; make: (d: DocumentsModule) => ReactElement }[] = [
    { name: 'visit, full', make: (d) => createElement(d.VisitDocument, { snapshot: fullVisitSnapshot(), clinic }) },
    ...[1, 50].map((count) => {
      const encounters = historyEncounters(count);
      return { name: `history, ${count}`, make: (d: DocumentsModule) => createElement(d.PatientHistoryDocument, { patient, encounters, clinic }) };
    }),
  ];
  const cases = kinds.flatMap((kind) =>
    (['helvetica', 'embedded'] as const).map((face) => ({ name: `${kind.name} (${face})`, make: () => kind.make(documents[face]) })),
  );
  const figures = await inRounds(cases, ROUNDS);
  const lines = [
    `Documents rendered to PDF bytes: ${ROUNDS} rounds; embedded faces against Helvetica, median of the per-round ratios (spread)`,
    `${'document'.padEnd(16)}${'Helvetica'.padStart(12)}${'embedded'.padStart(12)}   ratio                 size H / E`,
    ...kinds.map((kind, index) => {
      const [helvetica, embedded] = [figures[2 * index]!, figures[2 * index + 1]!];
      return (
        `${kind.name.padEnd(16)}${ms(median(helvetica.map((f) => f.time))).padStart(12)}${ms(median(embedded.map((f) => f.time))).padStart(12)}   ` +
        `${ratioLine(perRound(embedded, helvetica)).padEnd(22)}${(helvetica[0]!.bytes / 1024).toFixed(0)} / ${(embedded[0]!.bytes / 1024).toFixed(0)} KB`
      );
    }),
  ];
  console.log(lines.join('\n'));
  expect(figures).toHaveLength(6);
});

it('makes long histories at a cost per consultation that does not grow with their length', async () => {
  setupTranslations();
  const clinic = documentClinic({ logo: LOGO, signature: LOGO });
  const note = 'Kollë e thatë prej 3 ditësh, temperaturë në mbrëmje; TA 120/80, SpO₂ 98%. '.repeat(1400).slice(0, 100_000);
  const { VisitDocument, PatientHistoryDocument } = await loadDocuments('embedded');
  const counts = [50, 200, 400];
  const cases: Case[] = [
    ...counts.map((count) => {
      const encounters = historyEncounters(count);
      return { name: `history, ${count}`, make: () => createElement(PatientHistoryDocument, { patient: documentPatient(), encounters, clinic }) };
    }),
    {
      name: 'visit, 100 kB SOAP',
      make: () => createElement(VisitDocument, { snapshot: fullVisitSnapshot({ subjective: note, objective: note, assessment: note, plan: note }), clinic }),
    },
  ];
  const figures = await inRounds(cases, ROUNDS);
  const longest = (index: number) => Math.max(...figures[index]!.map((f) => f.longestTask));
  const lines = [
    `Long documents: ${ROUNDS} rounds of every case in turns; median time, longest task of the thread laying them out`,
    '(in the program that thread is the documents worker; the page thread meanwhile: e2e/bench-documents.mjs)',
    `${'document'.padEnd(22)}${'time to PDF'.padStart(12)}${'per consultation'.padStart(18)}${'longest task'.padStart(14)}`,
    ...cases.map((benchCase, index) => {
      const time = median(figures[index]!.map((f) => f.time));
      const count = counts[index];
      return `${benchCase.name.padEnd(22)}${ms(time).padStart(12)}${(count ? ms(time / count) : '').padStart(18)}${ms(longest(index)).padStart(14)}`;
    }),
    ...counts.slice(1).map(
      (count, index) =>
        `per consultation, ${count} against 50 (median of per-round ratios, spread): ${ratioLine(perRound(figures[index + 1]!, figures[0]!, 50 / count))}`,
    ),
  ];
  console.log(lines.join('\n'));
  expect(figures).toHaveLength(4);
});

/** The pages of a PDF made by the library: one page object each. */
const pageCount = (pdf: Buffer) => pdf.toString('latin1').match(/\/Type \/Page\b(?!s)/g)?.length ?? 0;

/**
 * The same document laid out by the library's default paginator, which lays out all the content
 * after a page break again for every page; the documents use the measuring one.
 */
function withDefaultPaginator(document: ReactElement<{ children: ReactElement }>): ReactElement {
  const page = Children.only(document.props.children) as ReactElement<Record<string, unknown>>;
  return cloneElement(document, {}, cloneElement(page, { experimentalPagination: false }));
}

it('shows what the measuring paginator saves against the default one', async () => {
  setupTranslations();
  const clinic = documentClinic({ logo: LOGO, signature: LOGO });
  const { PatientHistoryDocument } = await loadDocuments('embedded');
  const rounds = Math.max(1, Math.ceil(ROUNDS / 2));
  const document = (count: number) =>
    PatientHistoryDocument({ patient: documentPatient(), encounters: historyEncounters(count), clinic }) as ReactElement<{
      children: ReactElement;
    }>;
  const counts = [50, 200];
  const cases: Case[] = counts.flatMap((count) => [
    { name: `${count}, default`, make: () => withDefaultPaginator(document(count)) },
    { name: `${count}, measuring`, make: () => document(count) },
  ]);
  const figures = await inRounds(cases, rounds);
  const pages = await Promise.all(cases.map(async (benchCase) => pageCount(await render(benchCase.make()))));
  console.log(
    [
      `History by paginator: ${rounds} rounds in turns; median time, per-round ratio measuring/default (spread)`,
      `${'consultations'.padEnd(22)}${'pages'.padStart(6)}${'time to PDF'.padStart(13)}${'per consultation'.padStart(18)}`,
      ...cases.map((benchCase, index) => {
        const time = median(figures[index]!.map((f) => f.time));
        const count = counts[Math.floor(index / 2)]!;
        return `${benchCase.name.padEnd(22)}${String(pages[index]).padStart(6)}${ms(time).padStart(13)}${ms(time / count).padStart(18)}`;
      }),
      ...counts.map((count, index) => `${count} consultations, measuring against default: ${ratioLine(perRound(figures[2 * index + 1]!, figures[2 * index]!))}`),
      ...['default', 'measuring'].map(
        (paginator, offset) =>
          `per consultation, 200 against 50 (${paginator}): ${ratioLine(perRound(figures[2 + offset]!, figures[offset]!, 50 / 200))}`,
      ),
    ].join('\n'),
  );
  expect(figures).toHaveLength(4);
});
