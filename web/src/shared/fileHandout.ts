/**
 * Handing files to the user with what the web view itself offers. In the shell a download
 * goes through the system's save dialog, so a download is also how a file gets "saved".
 */

/** Starts a download of the blob under `fileName`. */
export function downloadBlob(blob: Blob, fileName: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  URL.revokeObjectURL(url);
}

/** The parts of the file-system access interface the save uses; absent in most web views. */
interface SaveFilePickerOptions {
  suggestedName: string;
  types: { description: string; accept: Record<string, string[]> }[];
}
interface WritableFile {
  write(data: string): Promise<void>;
  close(): Promise<void>;
}
interface ChosenFile {
  createWritable(): Promise<WritableFile>;
}
type ShowSaveFilePicker = (options: SaveFilePickerOptions) => Promise<ChosenFile>;

export interface TextFileType {
  description: string;
  mediaType: string;
  /** With its dot, such as ".csv". */
  extension: string;
}

function isUserCancel(error: unknown): boolean {
  return typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';
}

/**
 * Saves `text` to a file the user picks, or hands it out as a download when the picker
 * cannot be used. Answers false only when the user cancelled the picker; never rejects.
 */
export async function saveTextFile(
  text: string,
  suggestedName: string,
  fileType: TextFileType,
  fallbackMediaType: string,
): Promise<boolean> {
  try {
    const showSaveFilePicker = (window as { showSaveFilePicker?: ShowSaveFilePicker }).showSaveFilePicker;
    if (typeof showSaveFilePicker !== 'function') throw new Error('no save picker in this web view');
    const file = await showSaveFilePicker.call(window, {
      suggestedName,
      types: [{ description: fileType.description, accept: { [fileType.mediaType]: [fileType.extension] } }],
    });
    const writable = await file.createWritable();
    await writable.write(text);
    await writable.close();
    return true;
  } catch (error) {
    if (isUserCancel(error)) return false;
    downloadBlob(new Blob([text], { type: fallbackMediaType }), suggestedName);
    return true;
  }
}
