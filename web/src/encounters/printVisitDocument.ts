import { loadClinicInfo } from '../documents';
import { invoke } from '../shell';
import type { VisitSnapshot } from '../shared/visitRecord';
import { renderVisitPdf } from './renderVisitPdf';

/** The shell's code of the temporary directory for `plugin:path|resolve_directory`. */
const TEMPORARY_DIRECTORY = 12;

/** Prefix of the performance entries, one per step of a print, read by the print benchmark. */
export const PRINT_MEASURE_PREFIX = 'sanelo:print:';

const HTML_REFERENCES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

/** The text with the five HTML-significant characters written as character references. */
function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (character) => HTML_REFERENCES[character]!);
}

/** The UTC calendar date of the instant, YYYY-MM-DD: the date in both document file names. */
function utcDateKey(instant: Date): string {
  return instant.toISOString().slice(0, 10);
}

/**
 * The patient's name in composed form (a letter pasted as a base and a combining mark is the
 * one letter), with every run of white space as one "-".
 */
function dashedName(patientName: string): string {
  return patientName.normalize('NFC').replace(/\s+/g, '-');
}

/** The name under which the visit document's PDF is downloaded. */
export function visitPdfFileName(snapshot: Pick<VisitSnapshot, 'patientName' | 'savedAt'>): string {
  return `visit-${dashedName(snapshot.patientName)}-${utcDateKey(snapshot.savedAt)}.pdf`;
}

/**
 * The print page's file name: only letters of any alphabet, digits, "-" and "_" of the name
 * survive, so no name can reach outside the temporary directory or break the address.
 */
export function visitPrintFileName(snapshot: Pick<VisitSnapshot, 'patientName' | 'savedAt'>): string {
  const safeName = dashedName(snapshot.patientName).replace(/[^\p{L}\p{Nd}_-]/gu, '');
  return `visit-${safeName}-${utcDateKey(snapshot.savedAt)}.html`;
}

/** The print page: one line whose whole body is the PDF viewer, titled after the patient. */
export function visitPrintPage(patientName: string, pdfDataUrl: string): string {
  return (
    `<!DOCTYPE html><html><head><title>${escapeHtml(patientName)}` +
    ' \u2014 Visit</title><style>*{margin:0;padding:0}html,body{height:100%}</style></head><body><embed src=' +
    `"${pdfDataUrl}" type="application/pdf" width="100%" height="100%"></body></html>`
  );
}

function readAsDataUrl(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

/** Runs one step of a print and leaves a performance entry with its duration. */
async function step<T>(name: string, run: () => Promise<T> | T): Promise<T> {
  const start = performance.now();
  try {
    return await run();
  } finally {
    performance.measure(`${PRINT_MEASURE_PREFIX}${name}`, { start, end: performance.now() });
  }
}

/**
 * Prints one consultation: makes its visit document, embeds it in a page written to the
 * temporary directory and opens that page with the default handler. Resolves once the page
 * has been handed to the opener; rejects with the first failure, and no later step runs.
 */
export async function printVisitDocument(snapshot: VisitSnapshot): Promise<void> {
  const clinic = await step('clinic', () => loadClinicInfo());
  const pdf = await step('pdf', () => renderVisitPdf(snapshot, clinic));
  const dataUrl = await step('dataUrl', () => readAsDataUrl(pdf));
  const page = await step('page', () => visitPrintPage(snapshot.patientName, dataUrl));
  const directory = await step('directory', () =>
    invoke<string>('plugin:path|resolve_directory', { directory: TEMPORARY_DIRECTORY }),
  );
  const target = `${directory}${visitPrintFileName(snapshot)}`;
  await step('write', () =>
    invoke('plugin:fs|write_file', new TextEncoder().encode(page), { headers: { path: encodeURIComponent(target) } }),
  );
  await step('open', () => invoke('plugin:opener|open_url', { url: `file://${target}` }));
}
