import { Font } from '@react-pdf/renderer';
import boldFace from './fonts/SaneloSans-Bold.ttf?inline';
import italicFace from './fonts/SaneloSans-Italic.ttf?inline';
import regularFace from './fonts/SaneloSans-Regular.ttf?inline';

/**
 * The font families the documents' styles name. They stand one for one for the standard
 * Helvetica and Helvetica-Bold (italic text takes the regular family's italic face), with the
 * same widths, but draw Latin with its extensions, Greek, Cyrillic and the common signs (see
 * `scripts/subset-pdf-fonts.py`), which the standard fonts cannot. Every text reaches them
 * through `printableText`, so none falls back to a standard font. The faces travel inside the
 * bundle as data URLs, so the page and tests in Node embed the same bytes.
 */
export const pdfFonts = {
  regular: 'SaneloSans',
  bold: 'SaneloSans-Bold',
} as const;

/** One place a word may break at the end of a line; `hyphen` is drawn there when it does. */
export type HyphenatedPart = { string: string; hyphen: '-' | null };

const SOFT_HYPHEN = '\u00ad';
/** After hyphens (or U+2010) that follow a character of the word: not the minus of "-5". */
const AFTER_HYPHEN = /(?<=[^\-\u2010][\-\u2010]+)(?=[^\-\u2010])/u;

/**
 * The places a word of the documents may break at the end of a line: after each hyphen it
 * already has, and at a soft hyphen, which prints as a hyphen there. The PDF library would
 * otherwise hyphenate by English rules ("Famil-jare"), which no language of the clinic follows;
 * between words, lines break at blanks.
 */
export function hyphenBreaks(word: string): HyphenatedPart[] {
  const pieces = word.split(SOFT_HYPHEN);
  return pieces
    .flatMap((piece, index) => {
      const parts: HyphenatedPart[] = piece.split(AFTER_HYPHEN).map((part) => ({ string: part, hyphen: null }));
      if (index < pieces.length - 1) parts.at(-1)!.hyphen = '-';
      return parts;
    })
    .filter((part) => part.string !== '');
}

let registered = false;

/**
 * Registers the faces and the line breaks of `hyphenBreaks` with the PDF library once; the
 * documents call it when they load.
 */
export function registerPdfFonts(): void {
  if (registered) return;
  registered = true;
  Font.register({
    family: pdfFonts.regular,
    fonts: [{ src: regularFace }, { src: italicFace, fontStyle: 'italic' }],
  });
  Font.register({ family: pdfFonts.bold, src: boldFace });
  Font.registerHyphenationCallback(hyphenBreaks);
}
