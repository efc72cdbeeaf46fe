import type { PercentCrop } from 'react-image-crop';

/** A rectangle in pixels of the image as it is displayed. */
export interface DisplayedCrop {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * The first crop of a newly shown image, in per cent of its displayed size: 90 % of the width at
 * the given aspect ratio, or the full height when that would not fit, centred both ways.
 */
export function initialCrop(displayedWidth: number, displayedHeight: number, aspect: number): PercentCrop {
  let width = displayedWidth * 0.9;
  let height = width / aspect;
  if (height > displayedHeight) {
    height = displayedHeight;
    width = height * aspect;
  }
  return {
    unit: '%',
    x: ((displayedWidth - width) / 2 / displayedWidth) * 100,
    y: ((displayedHeight - height) / 2 / displayedHeight) * 100,
    width: (width / displayedWidth) * 100,
    height: (height / displayedHeight) * 100,
  };
}

/**
 * Draws the cropped part of the image, stretched, onto a canvas of exactly the target size and
 * answers it as a PNG data URL. The crop is in displayed pixels; it is scaled by natural ÷
 * displayed size only, so the output never depends on the screen's pixel density.
 */
export function cropToPng(
  image: HTMLImageElement,
  crop: DisplayedCrop,
  targetWidth: number,
  targetHeight: number,
): string {
  const canvas = document.createElement('canvas');
  canvas.width = targetWidth;
  canvas.height = targetHeight;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('the web view offers no 2D canvas');
  const scaleX = image.naturalWidth / image.width;
  const scaleY = image.naturalHeight / image.height;
  context.drawImage(
    image,
    crop.x * scaleX,
    crop.y * scaleY,
    crop.width * scaleX,
    crop.height * scaleY,
    0,
    0,
    targetWidth,
    targetHeight,
  );
  return canvas.toDataURL('image/png');
}
