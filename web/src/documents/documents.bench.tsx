// Prints how long the documents take to render to PDF bytes with the embedded faces, each
// beside the same document in the standard Helvetica measured in the same run. Figures only;
// nothing here passes or fails on time.
//
//   npm run bench:documents
import { renderToBuffer } from '@react-pdf/renderer';
import { performance } from 'node:perf_hooks';
import { Children, cloneElement, createElement, type ReactElement } from 'react';
import { expect, it, vi } from 'vitest';
import { setupTranslations } from '../i18n';
import { documentClinic, documentPatient, fullVisitSnapshot, historyEncounters } from '../test/documentRecords';
import { timeWithLongestTask } from '../test/longestTask';

interface DocumentsModule {
  VisitDocument: typeof import('./VisitDocument').VisitDocument;
  PatientHistoryDocument: typeof import('./PatientHistoryDocument').PatientHistoryDocument;
}

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const LOGO =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

/** The documents module, drawn either in the embedded faces or in the standard Helvetica. */
async function loadDocuments(face: 'embedded' | 'helvetica'): Promise<DocumentsModule> {
  vi.resetModules();
  vi.doUnmock('./pdfFonts');
  if (face === 'helvetica') {
    vi.doMock('./pdfFonts', () => ({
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

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;

async function timeRender(make: () => ReactElement, runs: number): Promise<{ first: number; median: number; bytes: number }> {
  const times: number[] = [];
  let bytes = 0;
  for (let run = 0; run <= runs; run++) {
    const started = performance.now();
    const buffer = await renderToBuffer(make() as Parameters<typeof renderToBuffer>[0]);
    times.push(performance.now() - started);
    bytes = buffer.length;
  }
  // The first run also loads fonts and images; the median is of the runs after it.
  return { first: times[0]!, median: median(times.slice(1)), bytes };
}

it('renders the visit document and histories of 1, 50 and 200 encounters', async () => {
  setupTranslations();
  const clinic = documentClinic({ logo: LOGO, signature: LOGO });
  const patient = documentPatient();
  const cases: { name: string; runs: number; make: (documents: DocumentsModule) => ReactElement }[] = [
    { name: 'visit, full', runs: RUNS, make: (d) => createElement(d.VisitDocument, { snapshot: fullVisitSnapshot(), clinic }) },
    ...[1, 50, 200].map((count) => {
      const encounters = historyEncounters(count);
      return {
        name: `history, ${count} encounter${count === 1 ? '' : 's'}`,
        runs: count === 200 ? Math.max(2, Math.ceil(RUNS / 3)) : RUNS,
        make: (d: DocumentsModule) => createElement(d.PatientHistoryDocument, { patient, encounters, clinic }),
      };
    }),
  ];

  // The standard font first, so the library's own first-use cost lands on the baseline.
  const helvetica = await loadDocuments('helvetica');
  const embedded = await loadDocuments('embedded');
  const rows: { name: string; helvetica: Awaited<ReturnType<typeof timeRender>>; embedded: Awaited<ReturnType<typeof timeRender>> }[] = [];
  for (const benchCase of cases) {
    rows.push({
      name: benchCase.name,
      helvetica: await timeRender(() => benchCase.make(helvetica), benchCase.runs),
      embedded: await timeRender(() => benchCase.make(embedded), benchCase.runs),
    });
  }

  const ms = (value: number) => `${value.toFixed(1)} ms`.padStart(10);
  const kb = (value: number) => `${(value / 1024).toFixed(0)} KB`.padStart(7);
  const lines = [
    `Documents rendered to PDF bytes (median of ${RUNS} after a first run; 200 encounters: fewer runs)`,
    `${'document'.padEnd(24)}${'Helvetica'.padStart(10)}${'embedded'.padStart(10)}   ratio   size H / E       first run H / E`,
    ...rows.map(
      (row) =>
        `${row.name.padEnd(24)}${ms(row.helvetica.median)}${ms(row.embedded.median)}   ${(row.embedded.median / row.helvetica.median).toFixed(2)}x` +
        `  ${kb(row.helvetica.bytes)} /${kb(row.embedded.bytes)}   ${ms(row.helvetica.first)} /${ms(row.embedded.first)}`,
    ),
  ];
  const perEncounter = (name: string, count: number, face: 'helvetica' | 'embedded') =>
    rows.find((row) => row.name === name)![face].median / count;
  for (const face of ['helvetica', 'embedded'] as const) {
    const ratio = perEncounter('history, 200 encounters', 200, face) / perEncounter('history, 50 encounters', 50, face);
    lines.push(`per encounter, 200 against 50 (${face}): ${ratio.toFixed(2)}x`);
  }
  console.log(lines.join('\n'));
  expect(rows).toHaveLength(4);
});

it('makes the long documents: histories of 50 and 200 consultations, a visit with 100 kB SOAP fields', async () => {
  setupTranslations();
  const clinic = documentClinic({ logo: LOGO, signature: LOGO });
  const note = 'Kollë e thatë prej 3 ditësh, temperaturë në mbrëmje; TA 120/80, SpO₂ 98%. '.repeat(1400).slice(0, 100_000);
  const { VisitDocument, PatientHistoryDocument } = await loadDocuments('embedded');
  const cases: { name: string; make: () => ReactElement }[] = [
    ...[50, 200].map((count) => {
      const encounters = historyEncounters(count);
      return { name: `history, ${count}`, make: () => createElement(PatientHistoryDocument, { patient: documentPatient(), encounters, clinic }) };
    }),
    {
      name: 'visit, 100 kB SOAP',
      make: () =>
        createElement(VisitDocument, {
          snapshot: fullVisitSnapshot({ subjective: note, objective: note, assessment: note, plan: note }),
          clinic,
        }),
    },
  ];
  const runs = Math.max(1, Math.ceil(RUNS / 2));
  await renderToBuffer(cases[0]!.make() as Parameters<typeof renderToBuffer>[0]);
  const rows: { name: string; time: number; longestTask: number }[] = [];
  for (const benchCase of cases) {
    const figures = [];
    for (let run = 0; run < runs; run++) {
      const { time, longestTask } = await timeWithLongestTask(() => renderToBuffer(benchCase.make() as Parameters<typeof renderToBuffer>[0]));
      figures.push({ time, longestTask });
    }
    rows.push({
      name: benchCase.name,
      time: median(figures.map((figure) => figure.time)),
      longestTask: Math.max(...figures.map((figure) => figure.longestTask)),
    });
  }
  const ms = (value: number) => `${value.toFixed(1)} ms`.padStart(12);
  const byName = (name: string) => rows.find((row) => row.name === name)!;
  console.log(
    [
      `Long documents on the laying-out thread (median of ${runs}; longest task of any run)`,
      `${'document'.padEnd(22)}${'time to PDF'.padStart(12)}${'longest task'.padStart(14)}`,
      ...rows.map((row) => `${row.name.padEnd(22)}${ms(row.time)}${ms(row.longestTask).padStart(14)}`),
      `per consultation, 200 against 50: ${(byName('history, 200').time / 200 / (byName('history, 50').time / 50)).toFixed(2)}x`,
    ].join('\n'),
  );
  expect(rows).toHaveLength(3);
});

/** The pages of a PDF made by the library: one page object each. */
const pageCount = (pdf: Buffer) => pdf.toString('latin1').match(/\/Type \/Page\b(?!s)/g)?.length ?? 0;

/**
 * The same document laid out by the library's opt-in paginator, which measures the content
 * once and packs it into pages. Its page breaks differ from the default paginator's, so the
 * documents do not use it; this only shows what the default one costs.
 */
function withOptInPaginator(document: ReactElement<{ children: ReactElement }>): ReactElement {
  const page = Children.only(document.props.children) as ReactElement<Record<string, unknown>>;
  return cloneElement(document, {}, cloneElement(page, { experimentalPagination: true }));
}

// The default paginator lays out every page's remaining content again after each page break
// (styles, inheritance, a fresh layout tree), so a history's time grows with consultations
// times pages. Shown beside the opt-in paginator, which does not.
it('shows how the time per consultation of a history grows with its pages, under both paginators', async () => {
  setupTranslations();
  const clinic = documentClinic({ logo: LOGO, signature: LOGO });
  const { PatientHistoryDocument } = await loadDocuments('embedded');
  const runs = Math.max(1, Math.ceil(RUNS / 2));
  const rows: { count: number; paginator: string; pages: number; time: number }[] = [];
  const document = (count: number) =>
    PatientHistoryDocument({ patient: documentPatient(), encounters: historyEncounters(count), clinic }) as ReactElement<{
      children: ReactElement;
    }>;
  await renderToBuffer(document(1) as Parameters<typeof renderToBuffer>[0]);
  for (const count of [50, 200]) {
    for (const [paginator, make] of [
      ['default', () => document(count)],
      ['opt-in', () => withOptInPaginator(document(count))],
    ] as const) {
      const times: number[] = [];
      let pages = 0;
      for (let run = 0; run < runs; run++) {
        const started = performance.now();
        const pdf = await renderToBuffer(make() as Parameters<typeof renderToBuffer>[0]);
        times.push(performance.now() - started);
        pages = pageCount(pdf);
      }
      rows.push({ count, paginator, pages, time: median(times) });
    }
  }
  const row = (count: number, paginator: string) => rows.find((r) => r.count === count && r.paginator === paginator)!;
  console.log(
    [
      `History by paginator (median of ${runs})`,
      `${'consultations'.padEnd(15)}${'paginator'.padEnd(10)}${'pages'.padStart(6)}${'time to PDF'.padStart(13)}${'per consultation'.padStart(18)}`,
      ...rows.map(
        (r) =>
          `${String(r.count).padEnd(15)}${r.paginator.padEnd(10)}${String(r.pages).padStart(6)}` +
          `${`${r.time.toFixed(1)} ms`.padStart(13)}${`${(r.time / r.count).toFixed(2)} ms`.padStart(18)}`,
      ),
      ...['default', 'opt-in'].map(
        (paginator) =>
          `per consultation, 200 against 50 (${paginator}): ` +
          `${(row(200, paginator).time / 200 / (row(50, paginator).time / 50)).toFixed(2)}x`,
      ),
    ].join('\n'),
  );
  expect(rows).toHaveLength(4);
});
