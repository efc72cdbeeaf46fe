import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadClinicInfo, type ClinicInfo } from '../documents';
import type { VisitSnapshot } from '../shared/visitRecord';
import { visitSnapshot } from '../test/documentRecords';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { PRINT_MEASURE_PREFIX, printVisitDocument, visitPdfFileName, visitPrintFileName } from './printVisitDocument';
import { renderVisitPdf } from './renderVisitPdf';

vi.mock('../documents', () => ({ loadClinicInfo: vi.fn() }));
vi.mock('./renderVisitPdf', () => ({ renderVisitPdf: vi.fn() }));

const CLINIC = { clinicName: 'Klinika' } as ClinicInfo;
const TEMP = '/tmp/sanelo user/';
const PDF_BYTES = '%PDF-1.7 ë';
const previousZone = process.env.TZ;

const snapshot = (patientName: string, savedAt: Date): VisitSnapshot => visitSnapshot({ patientName, savedAt });

let bridge: FakeBridge;
let failing: string | undefined;

beforeEach(() => {
  // One hour east of UTC: 00:30 local on 5 March is 23:30 UTC on 4 March.
  process.env.TZ = 'Europe/Tirane';
  failing = undefined;
  vi.mocked(loadClinicInfo).mockResolvedValue(CLINIC);
  vi.mocked(renderVisitPdf).mockResolvedValue(new Blob([PDF_BYTES], { type: 'application/pdf' }));
  bridge = installFakeBridge((cmd) => {
    if (cmd === failing) return Promise.reject(`${cmd} failed`);
    return cmd === 'plugin:path|resolve_directory' ? TEMP : null;
  });
});

afterEach(() => {
  process.env.TZ = previousZone;
  vi.clearAllMocks();
});

describe('printVisitDocument', () => {
  it('writes the page with the embedded PDF under the safe name of the UTC day, then opens it', async () => {
    const visit = snapshot('Ana <b>"O\'Neil"</b> & Co', new Date(2026, 2, 5, 0, 30));
    await printVisitDocument(visit);

    expect(renderVisitPdf).toHaveBeenCalledWith(visit, CLINIC);
    const target = `${TEMP}visit-Ana-bONeilb--Co-2026-03-04.html`;
    expect(bridge.calls.map(({ cmd }) => cmd)).toEqual([
      'plugin:path|resolve_directory',
      'plugin:fs|write_file',
      'plugin:opener|open_url',
    ]);
    const [resolve, write, open] = bridge.calls;
    expect(resolve!.args).toEqual({ directory: 12 });
    expect(write!.options).toEqual({ headers: { path: encodeURIComponent(target) } });
    const dataUrl = `data:application/pdf;base64,${Buffer.from(PDF_BYTES).toString('base64')}`;
    expect(new TextDecoder().decode(write!.args as Uint8Array)).toBe(
      '<!DOCTYPE html><html><head><title>Ana &lt;b&gt;&quot;O&#39;Neil&quot;&lt;/b&gt; &amp; Co \u2014 Visit</title>' +
        '<style>*{margin:0;padding:0}html,body{height:100%}</style></head><body>' +
        `<embed src="${dataUrl}" type="application/pdf" width="100%" height="100%"></body></html>`,
    );
    expect(open!.args).toEqual({ url: `file://${target}` });
    expect(open!.options).toBeUndefined();

    const steps = performance
      .getEntriesByType('measure')
      .filter(({ name }) => name.startsWith(PRINT_MEASURE_PREFIX))
      .map(({ name }) => name.slice(PRINT_MEASURE_PREFIX.length));
    expect(steps.slice(-7)).toEqual(['clinic', 'pdf', 'dataUrl', 'page', 'directory', 'write', 'open']);
  });

  it.each([
    { failing: 'plugin:path|resolve_directory', sent: ['plugin:path|resolve_directory'] },
    { failing: 'plugin:fs|write_file', sent: ['plugin:path|resolve_directory', 'plugin:fs|write_file'] },
    {
      failing: 'plugin:opener|open_url',
      sent: ['plugin:path|resolve_directory', 'plugin:fs|write_file', 'plugin:opener|open_url'],
    },
  ])('rejects with the failure of $failing, and nothing after it runs', async ({ failing: command, sent }) => {
    failing = command;
    await expect(printVisitDocument(snapshot('Ana', new Date()))).rejects.toBe(`${command} failed`);
    expect(bridge.calls.map(({ cmd }) => cmd)).toEqual(sent);
  });

  it('sends nothing to the shell when the clinic block or the PDF fails', async () => {
    vi.mocked(renderVisitPdf).mockRejectedValueOnce(new Error('font'));
    await expect(printVisitDocument(snapshot('Ana', new Date()))).rejects.toThrow('font');
    vi.mocked(loadClinicInfo).mockRejectedValueOnce('database is locked');
    await expect(printVisitDocument(snapshot('Ana', new Date()))).rejects.toBe('database is locked');
    expect(bridge.calls).toEqual([]);
  });
});

it.each([
  { name: 'Ana  Maria\tKrasniqi', pdf: 'visit-Ana-Maria-Krasniqi-2026-03-04.pdf', print: 'visit-Ana-Maria-Krasniqi-2026-03-04.html' },
  { name: '../a/b\\c', pdf: 'visit-../a/b\\c-2026-03-04.pdf', print: 'visit-abc-2026-03-04.html' },
  { name: 'Ëndrit Çela_2', pdf: 'visit-Ëndrit-Çela_2-2026-03-04.pdf', print: 'visit-Ëndrit-Çela_2-2026-03-04.html' },
  // Pasted with a combining diaeresis and cedilla: the letters stay whole in both names.
  { name: 'E\u0308ndrit C\u0327ela', pdf: 'visit-Ëndrit-Çela-2026-03-04.pdf', print: 'visit-Ëndrit-Çela-2026-03-04.html' },
  { name: '<>&', pdf: 'visit-<>&-2026-03-04.pdf', print: 'visit--2026-03-04.html' },
])('names the files of "$name"', ({ name, pdf, print }) => {
  process.env.TZ = 'Europe/Tirane';
  const visit = snapshot(name, new Date(2026, 2, 5, 0, 30));
  expect([visitPdfFileName(visit), visitPrintFileName(visit)]).toEqual([pdf, print]);
});
