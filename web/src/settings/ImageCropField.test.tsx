import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pickFile } from '../test/pickFile';
import { ImageCropField } from './ImageCropField';

// The screen's reads, dialogs and focus trap settle in steps; a busy machine needs more than 1 s.
configure({ asyncUtilTimeout: 5_000 });

const STORED = 'data:image/png;base64,U1RPUkVE';
const CROPPED = 'data:image/png;base64,Q1JPUFBFRA==';

let changes: (string | null)[];
let drawImage: ReturnType<typeof vi.fn>;

function Host({ initial }: { initial: string | null }) {
  const [value, setValue] = useState(initial);
  return (
    <FluentProvider theme={webLightTheme}>
      <ImageCropField
        value={value}
        onChange={(next) => {
          changes.push(next);
          setValue(next);
        }}
        targetWidth={200}
        targetHeight={200}
        label="Logo e Klinikës"
        hint="Shfaqet në krye."
      />
    </FluentProvider>
  );
}

const picture = new File([new Uint8Array([137, 80, 78, 71])], 'logo.png', { type: 'image/png' });
const fileInput = (container: HTMLElement) => container.querySelector<HTMLInputElement>('input[type="file"]')!;

async function pick(container: HTMLElement) {
  await pickFile(fileInput(container), picture, 'readAsDataURL');
  return screen.findByRole('dialog');
}

/** The web view lays the image out at 500 × 250 from a 2000 × 1000 file. */
function loadShownImage() {
  const image = screen.getByAltText('crop source');
  Object.defineProperties(image, {
    width: { value: 500 },
    height: { value: 250 },
    naturalWidth: { value: 2000 },
    naturalHeight: { value: 1000 },
  });
  fireEvent.load(image);
}

let decodable: boolean;

beforeEach(() => {
  changes = [];
  decodable = true;
  // The test DOM decodes no image: the picked file decodes as the test says.
  Object.defineProperty(HTMLImageElement.prototype, 'decode', {
    configurable: true,
    value: () => (decodable ? Promise.resolve() : Promise.reject(new DOMException('bad image', 'EncodingError'))),
  });
  drawImage = vi.fn();
  // On screen the control is still scaled to 60 % by the dialog's opening animation when the
  // image loads; the crop must not depend on it.
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(
    { x: 0, y: 0, left: 0, top: 0, right: 300, bottom: 150, width: 300, height: 150, toJSON: () => ({}) } as DOMRect,
  );
  const createElement = document.createElement.bind(document);
  vi.spyOn(document, 'createElement').mockImplementation((tag: string, options?: ElementCreationOptions) =>
    tag === 'canvas'
      ? ({ getContext: () => ({ drawImage }), toDataURL: () => CROPPED } as unknown as HTMLCanvasElement)
      : createElement(tag, options),
  );
});

afterEach(() => {
  vi.restoreAllMocks();
  delete (HTMLImageElement.prototype as Partial<HTMLImageElement>).decode;
});

describe('ImageCropField', () => {
  it('offers Apply once the loaded image has its first crop, and hands on the cropped PNG', async () => {
    const { container } = render(<Host initial={null} />);
    const dialog = await pick(container);
    expect(within(dialog).getByText('Drag to adjust the crop area. The result will be resized to 200\u00d7200 px.')).toBeVisible();
    const apply = within(dialog).getByRole('button', { name: 'Apply' });
    expect(apply).toBeDisabled();

    loadShownImage();
    await waitFor(() => expect(apply).toBeEnabled());
    await userEvent.click(apply);

    expect(changes).toEqual([CROPPED]);
    // The first square crop of a 500 × 250 image is 250 × 250 at x 125, scaled by 4 to the file.
    expect(drawImage).toHaveBeenCalledExactlyOnceWith(expect.anything(), 500, 0, 1000, 1000, 0, 0, 200, 200);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByAltText('Logo e Klinikës')).toHaveAttribute('src', CROPPED);
  });

  it('opens the dialog again for the same file, with a fresh crop each time', async () => {
    const { container } = render(<Host initial={null} />);
    for (let round = 0; round < 2; round++) {
      const dialog = await pick(container);
      expect(fileInput(container).value).toBe('');
      expect(within(dialog).getByRole('button', { name: 'Apply' })).toBeDisabled();
      loadShownImage();
      await waitFor(() => expect(within(dialog).getByRole('button', { name: 'Apply' })).toBeEnabled());
      await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    }
    expect(changes).toEqual([]);
  });

  it.each([
    { way: 'Cancel', close: () => userEvent.click(screen.getByRole('button', { name: 'Cancel' })) },
    { way: 'Escape', close: () => userEvent.keyboard('{Escape}') },
  ])('keeps the value when the dialog is closed by $way', async ({ close }) => {
    const { container } = render(<Host initial={STORED} />);
    await pick(container);
    loadShownImage();
    await close();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(changes).toEqual([]);
    expect(screen.getByAltText('Logo e Klinikës')).toHaveAttribute('src', STORED);
  });

  it('keeps Apply disabled when the picked file is no image', async () => {
    const { container } = render(<Host initial={null} />);
    const dialog = await pick(container);
    fireEvent.error(screen.getByAltText('crop source'));
    expect(within(dialog).getByRole('button', { name: 'Apply' })).toBeDisabled();
  });

  it('says so, without a crop dialog, when the picked file is not a readable image', async () => {
    const { container } = render(<Host initial={STORED} />);
    decodable = false;
    await pickFile(fileInput(container), new File(['not a picture'], 'logo.png', { type: 'image/png' }), 'readAsDataURL');
    expect(await screen.findByRole('alert')).toHaveTextContent('Skedari i zgjedhur nuk është një imazh që mund të lexohet.');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(changes).toEqual([]);
    expect(screen.getByAltText('Logo e Klinikës')).toHaveAttribute('src', STORED);

    // A readable file picked next clears the message and opens the dialog.
    decodable = true;
    await pick(container);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows Remove only with an image, and Remove hands on null at once', async () => {
    render(<Host initial={STORED} />);
    const field = screen.getByRole('group', { name: 'Logo e Klinikës' });
    await userEvent.click(within(field).getByRole('button', { name: 'Remove' }));
    expect(changes).toEqual([null]);
    expect(within(field).queryByRole('img')).toBeNull();
    expect(within(field).queryByRole('button', { name: 'Remove' })).toBeNull();
    expect(within(field).getByRole('button', { name: 'Upload' })).toBeEnabled();
  });
});
