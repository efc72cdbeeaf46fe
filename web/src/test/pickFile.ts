import { act, fireEvent } from '@testing-library/react';
import { vi } from 'vitest';

/**
 * Picks `file` in a file input and waits, inside `act`, until the component's FileReader has
 * read it, so what the read opens (a dialog and its focus trap) is set up as in the web view.
 */
export async function pickFile(input: HTMLInputElement, file: File, read: 'readAsDataURL' | 'readAsText'): Promise<void> {
  const original = FileReader.prototype[read];
  await act(async () => {
    const done = new Promise<void>((resolve) => {
      vi.spyOn(FileReader.prototype, read).mockImplementationOnce(function (this: FileReader, blob: Blob) {
        this.addEventListener('loadend', () => setTimeout(resolve, 0));
        original.call(this, blob);
      });
    });
    fireEvent.change(input, { target: { files: [file] } });
    await done;
  });
}
