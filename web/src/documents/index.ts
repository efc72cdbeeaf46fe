import { i18n, type LanguageCode } from '../i18n';
import type { DocumentAnswer, DocumentJob } from './documentWorker';
import type { PatientHistoryDocumentProps } from './PatientHistoryDocument';
import type { DocumentRequest } from './pdfRendering';
import type { VisitDocumentProps } from './VisitDocument';

export { soapSections, type SoapKey, type SoapSection } from './soapSections';
export { loadClinicInfo, type ClinicInfo } from './clinicInfo';
export { formatDateTime, formatLongDate } from './formatDates';
export { pdfTranslate } from './pdfTranslate';
export type { PatientHistoryDocumentProps, VisitDocumentProps };

// Screens make documents through these two functions; the document components stay behind
// them. Laying out a long document takes seconds, so it runs in a worker of the page: the
// window keeps drawing and answering meanwhile. The worker, the PDF library and the embedded
// faces (about 2 MB) load with the first document made, not at start-up.

/** The visit document as a PDF, in the interface language current now. */
export function renderVisitDocument(props: VisitDocumentProps): Promise<Blob> {
  return renderDocument({ kind: 'visit', props, language: currentLanguage() });
}

/** The patient history document as a PDF. */
export function renderPatientHistoryDocument(props: PatientHistoryDocumentProps): Promise<Blob> {
  return renderDocument({ kind: 'history', props, language: currentLanguage() });
}

function currentLanguage(): LanguageCode {
  return i18n.language === 'en' ? 'en' : 'sq';
}

interface Pending {
  resolve: (pdf: Blob) => void;
  reject: (error: Error) => void;
}

/** The one documents worker and the jobs it has not answered yet. Page thread only. */
let worker: Worker | null = null;
const pending = new Map<number, Pending>();
let nextJobId = 1;

function renderDocument(request: DocumentRequest): Promise<Blob> {
  // Test runs in Node have no workers; they make the document in place.
  if (typeof Worker === 'undefined') return import('./pdfRendering').then((module) => module.renderDocumentBlob(request));
  return new Promise<Blob>((resolve, reject) => {
    const id = nextJobId++;
    pending.set(id, { resolve, reject });
    documentsWorker().postMessage({ id, request } satisfies DocumentJob);
  });
}

function documentsWorker(): Worker {
  if (worker) return worker;
  const started = new Worker(new URL('./documentWorker.ts', import.meta.url), { type: 'module', name: 'documents' });
  started.onmessage = ({ data }: MessageEvent<DocumentAnswer>) => {
    const job = pending.get(data.id);
    if (!job) return;
    pending.delete(data.id);
    if ('pdf' in data) job.resolve(data.pdf);
    else job.reject(new Error(data.error));
  };
  // A worker that cannot start (or dies) fails the jobs it holds; the next document starts a
  // new one.
  started.onerror = (event) => {
    event.preventDefault();
    if (worker === started) worker = null;
    started.terminate();
    const failure = new Error(`The documents worker failed: ${event.message || 'it could not start'}`);
    for (const job of pending.values()) job.reject(failure);
    pending.clear();
  };
  worker = started;
  return started;
}
