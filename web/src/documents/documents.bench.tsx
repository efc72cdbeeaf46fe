// Prints how long the documents take to render to PDF bytes with the embedded faces, each
// beside the same document in the standard Helvetica measured in the same run. Figures only;
// nothing here passes or fails on time.
//
//   npm run bench:documents
import { renderToBuffer } from '@react-pdf/renderer';
import { performance } from 'node:perf_hooks';
import { createElement, type ReactElement } from 'react';
import { expect, it, vi } from 'vitest';
import { setupTranslations } from '../i18n';
import { documentClinic, documentPatient, fullVisitSnapshot, historyEncounters } from '../test/documentRecords';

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

/** Runs `make` while a 16 ms timer measures its own lateness: the thread's longest task. */
async function timeWithLongestTask(make: () => Promise<Buffer>): Promise<{ time: number; longestTask: number }> {
  let longestTask = 0;
  let expected = performance.now() + 16;
  const timer = setInterval(() => {
    const now = performance.now();
    longestTask = Math.max(longestTask, now - expected);
    expected = now + 16;
  }, 16);
  const started = performance.now();
  await make();
  const time = performance.now() - started;
  longestTask = Math.max(longestTask, performance.now() - expected);
  clearInterval(timer);
  return { time, longestTask };
}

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
      figures.push(await timeWithLongestTask(() => renderToBuffer(benchCase.make() as Parameters<typeof renderToBuffer>[0])));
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
