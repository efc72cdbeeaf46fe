/// <reference lib="webworker" />
// The documents worker: lays out and writes the PDF documents off the page's thread, so the
// window keeps drawing and answering while a long document is made. It takes plain data and
// answers the PDF, or the error's text.
import { renderDocumentBlob, type DocumentRequest } from './pdfRendering';

export interface DocumentJob {
  id: number;
  request: DocumentRequest;
}

export type DocumentAnswer = { id: number; pdf: Blob } | { id: number; error: string };

declare const self: DedicatedWorkerGlobalScope;

self.onmessage = async ({ data }: MessageEvent<DocumentJob>) => {
  let answer: DocumentAnswer;
  try {
    answer = { id: data.id, pdf: await renderDocumentBlob(data.request) };
  } catch (error) {
    answer = { id: data.id, error: error instanceof Error ? error.message : String(error) };
  }
  self.postMessage(answer);
};
