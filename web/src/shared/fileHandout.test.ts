import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { downloadBlob, saveTextFile } from './fileHandout';

const CSV = { description: 'CSV file', mediaType: 'text/csv', extension: '.csv' };

interface StartedDownload {
  href: string;
  download: string;
  inPage: boolean;
  urlLiveAtClick: boolean;
}

let downloads: StartedDownload[];
let liveUrls: Map<string, Blob>;

beforeEach(() => {
  downloads = [];
  liveUrls = new Map();
  let next = 0;
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const url = `blob:shell://localhost/${++next}`;
    liveUrls.set(url, blob as Blob);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void liveUrls.delete(url));
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    downloads.push({
      href: this.href,
      download: this.download,
      inPage: this.isConnected,
      urlLiveAtClick: liveUrls.has(this.href),
    });
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker;
});

async function blobText(index: number): Promise<{ text: string; type: string }> {
  const blob = [...createdBlobs()][index]!;
  return { text: await blob.text(), type: blob.type };
}

function createdBlobs(): Blob[] {
  return vi.mocked(URL.createObjectURL).mock.calls.map(([blob]) => blob as Blob);
}

describe('downloadBlob', () => {
  it('clicks a detached link to the blob under the name given, then releases the blob', () => {
    downloadBlob(new Blob(['%PDF'], { type: 'application/pdf' }), 'history-Arta-Berisha.pdf');
    downloadBlob(new Blob(['%PDF'], { type: 'application/pdf' }), 'history-Arta-Berisha.pdf');
    expect(downloads).toEqual([
      { href: 'blob:shell://localhost/1', download: 'history-Arta-Berisha.pdf', inPage: false, urlLiveAtClick: true },
      { href: 'blob:shell://localhost/2', download: 'history-Arta-Berisha.pdf', inPage: false, urlLiveAtClick: true },
    ]);
    expect(liveUrls.size).toBe(0);
  });
});

describe('saveTextFile', () => {
  it('hands the text out as a download when the web view has no save picker', async () => {
    await expect(saveTextFile('a,b\n1,2', 'visits-all.csv', CSV, 'text/csv;charset=utf-8;')).resolves.toBe(true);
    expect(downloads.map(({ download }) => download)).toEqual(['visits-all.csv']);
    expect(await blobText(0)).toEqual({ text: 'a,b\n1,2', type: 'text/csv;charset=utf-8;' });
  });

  it('writes the whole text to the chosen file and starts no download', async () => {
    const written: string[] = [];
    const close = vi.fn(async () => {});
    const picker = vi.fn(async () => ({
      createWritable: async () => ({ write: async (data: string) => void written.push(data), close }),
    }));
    Object.assign(window, { showSaveFilePicker: picker });

    await expect(saveTextFile('{"version":"1.0"}', 'backup.json', { description: 'JSON backup', mediaType: 'application/json', extension: '.json' }, 'application/json')).resolves.toBe(true);
    expect(picker).toHaveBeenCalledWith({
      suggestedName: 'backup.json',
      types: [{ description: 'JSON backup', accept: { 'application/json': ['.json'] } }],
    });
    expect(written).toEqual(['{"version":"1.0"}']);
    expect(close).toHaveBeenCalledOnce();
    expect(downloads).toEqual([]);
  });

  it.each([
    { name: 'a cancelled picker ends the save', fails: 'picker', error: new DOMException('closed', 'AbortError'), outcome: false, downloaded: 0 },
    { name: 'a refused picker falls back to a download', fails: 'picker', error: new DOMException('no', 'SecurityError'), outcome: true, downloaded: 1 },
    { name: 'a failed write falls back to a download', fails: 'write', error: new Error('disk full'), outcome: true, downloaded: 1 },
  ])('$name', async ({ fails, error, outcome, downloaded }) => {
    Object.assign(window, {
      showSaveFilePicker: async () => {
        if (fails === 'picker') throw error;
        return { createWritable: async () => ({ write: async () => Promise.reject(error), close: async () => {} }) };
      },
    });
    await expect(saveTextFile('x', 'visits-all.csv', CSV, 'text/csv')).resolves.toBe(outcome);
    expect(downloads).toHaveLength(downloaded);
  });
});
