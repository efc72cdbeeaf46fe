import { afterEach, describe, expect, it, vi } from 'vitest';
import { cropToPng, initialCrop } from './cropImage';

describe('initialCrop', () => {
  it.each([
    { size: [1000, 500], crop: { x: 25, y: 0, width: 50, height: 100 } },
    { size: [500, 1000], crop: { x: 5, y: 27.5, width: 90, height: 45 } },
    { size: [1000, 900], crop: { x: 5, y: 0, width: 90, height: 100 } },
    { size: [1000, 1000], crop: { x: 5, y: 5, width: 90, height: 90 } },
  ])('gives a centred square on $size', ({ size: [width, height], crop }) => {
    const result = initialCrop(width!, height!, 1);
    expect(result.unit).toBe('%');
    for (const side of ['x', 'y', 'width', 'height'] as const) expect(result[side]).toBeCloseTo(crop[side], 9);
  });
});

describe('cropToPng', () => {
  afterEach(() => vi.restoreAllMocks());

  it('draws the crop scaled by natural over displayed size onto a canvas of exactly the target size', () => {
    const drawImage = vi.fn();
    const canvas = {
      width: 0,
      height: 0,
      getContext: vi.fn(() => ({ drawImage })),
      toDataURL: vi.fn(() => 'data:image/png;base64,AAAA'),
    };
    const createElement = document.createElement.bind(document);
    vi.spyOn(document, 'createElement').mockImplementation((tag: string) =>
      tag === 'canvas' ? (canvas as unknown as HTMLCanvasElement) : createElement(tag),
    );
    // The screen's pixel density plays no part.
    vi.stubGlobal('devicePixelRatio', 2);
    const image = { naturalWidth: 2000, naturalHeight: 1000, width: 500, height: 250 } as HTMLImageElement;

    const png = cropToPng(image, { x: 100, y: 50, width: 100, height: 100 }, 200, 200);

    expect(png).toBe('data:image/png;base64,AAAA');
    expect([canvas.width, canvas.height]).toEqual([200, 200]);
    expect(drawImage).toHaveBeenCalledExactlyOnceWith(image, 400, 200, 400, 400, 0, 0, 200, 200);
    expect(canvas.toDataURL).toHaveBeenCalledWith('image/png');
    vi.unstubAllGlobals();
  });
});
