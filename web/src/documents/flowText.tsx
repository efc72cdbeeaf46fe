import { Font, Text, type Styles } from '@react-pdf/renderer';
import type { ReactElement } from 'react';
import { WIDEST_GLYPH_EM } from './fonts/coverage';
import { hyphenBreaks, pdfFonts, type HyphenatedPart } from './pdfFonts';

type Style = Styles[string];
type Hyphenate = (word: string) => HyphenatedPart[];

/** What the page styles set for every text that does not set its own. */
const PAGE_FONT = { family: pdfFonts.regular, size: 10 } as const;

const MEASURED_WORDS_KEPT = 4096;

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

interface FaceMetrics {
  layout(text: string): { advanceWidth: number };
  unitsPerEm: number;
}

interface TextFont {
  family: string;
  size: number;
  italic: boolean;
}

function textFont(style: Style | Style[]): TextFont {
  const merged: Style = Object.assign({}, ...[style].flat());
  return {
    family: typeof merged.fontFamily === 'string' ? merged.fontFamily : PAGE_FONT.family,
    size: typeof merged.fontSize === 'number' ? merged.fontSize : PAGE_FONT.size,
    italic: merged.fontStyle === 'italic',
  };
}

/** The loaded face of a text, or null before the library has loaded it (or for a standard font). */
function loadedFace(font: TextFont): FaceMetrics | null {
  try {
    const source = Font.getFont({ fontFamily: font.family, fontStyle: font.italic ? 'italic' : 'normal' });
    const face = (source as { data?: unknown } | undefined)?.data as FaceMetrics | null | undefined;
    return face && typeof face.layout === 'function' ? face : null;
  } catch {
    return null;
  }
}

/**
 * The line breaker of the PDF library breaks lines only at the places `hyphenBreaks` gives, so
 * a word wider than its line runs past the page edge and is lost from the document. This gives
 * such a word (or the part of it between two of its hyphens), and only such a part, a break
 * opportunity between every two graphemes, without a hyphen, so it wraps across lines whole
 * and in order. Every other part breaks only where `hyphenBreaks` lets it.
 *
 * `width` is the narrowest width the text can be laid out in; a part that fits into it is
 * left alone.
 */
export function overlongWordBreaker(font: TextFont, width: number): Hyphenate {
  // Words measured before, kept within bounds: the worker making the documents lives long.
  const measured = new Map<string, boolean>();
  let face: FaceMetrics | null = null;
  const isOverlong = (word: string): boolean => {
    face ??= loadedFace(font);
    // No run of this many glyphs can be wider than the line: most words end here unmeasured.
    if (word.length * WIDEST_GLYPH_EM * font.size <= width) return false;
    if (!face) return true;
    let overlong = measured.get(word);
    if (overlong === undefined) {
      overlong = (face.layout(word).advanceWidth / face.unitsPerEm) * font.size > width;
      if (measured.size >= MEASURED_WORDS_KEPT) measured.clear();
      measured.set(word, overlong);
    }
    return overlong;
  };
  return (word) =>
    hyphenBreaks(word).flatMap((part) => {
      if (part.string.trim() === '' || !isOverlong(part.string)) return [part];
      const pieces: HyphenatedPart[] = Array.from(graphemes.segment(part.string), ({ segment }) => ({ string: segment, hyphen: null }));
      pieces.at(-1)!.hyphen = part.hyphen;
      return pieces;
    });
}

const breakers = new Map<string, Hyphenate>();

function breakerFor(style: Style | Style[], width: number): Hyphenate {
  const font = textFont(style);
  const key = `${font.family}|${font.size}|${font.italic}|${width}`;
  let breaker = breakers.get(key);
  if (!breaker) {
    breaker = overlongWordBreaker(font, width);
    breakers.set(key, breaker);
  }
  return breaker;
}

/**
 * A text typed by a user (a note, a drug, a name, an address): printed whole however long
 * its words are. `width` is the narrowest width the text's box can have on the page.
 */
export function FlowText({ style, width, children }: { style: Style | Style[]; width: number; children: string }): ReactElement {
  return (
    <Text style={style} hyphenationCallback={breakerFor(style, width)}>
      {children}
    </Text>
  );
}
