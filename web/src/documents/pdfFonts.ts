import { Font } from '@react-pdf/renderer';
import boldFace from './fonts/SaneloSans-Bold.ttf?inline';
import italicFace from './fonts/SaneloSans-Italic.ttf?inline';
import regularFace from './fonts/SaneloSans-Regular.ttf?inline';

/**
 * The font families the documents' styles name. They stand one for one for the standard
 * Helvetica and Helvetica-Bold (italic text takes the regular family's italic face), with the
 * same widths, but cover Latin Extended, Cyrillic and the subscript digits, which the standard
 * fonts cannot draw. The faces travel inside the bundle as data URLs, so the page and tests
 * in Node embed the same bytes.
 */
export const pdfFonts = {
  regular: 'SaneloSans',
  bold: 'SaneloSans-Bold',
} as const;

let registered = false;

/** Registers the faces with the PDF library once; the documents call it when they load. */
export function registerPdfFonts(): void {
  if (registered) return;
  registered = true;
  Font.register({
    family: pdfFonts.regular,
    fonts: [{ src: regularFace }, { src: italicFace, fontStyle: 'italic' }],
  });
  Font.register({ family: pdfFonts.bold, src: boldFace });
}
