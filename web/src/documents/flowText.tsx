import { Font, Text, type Styles } from '@react-pdf/renderer';
import type { ReactElement } from 'react';
import { pdfFonts } from './pdfFonts';

type Style = Styles[string];
type HyphenatedPart = { string: string; hyphen?: '-' | null };
type Hyphenate = (word: string, fallback: (word: string) => string[]) => (string | HyphenatedPart)[];

/** What the page styles set for every text that does not set its own. */
const PAGE_FONT = { family: pdfFonts.regular, size: 10 } as const;

/** The wider of the faces' widest glyphs, in ems, when the face itself cannot be asked. */
const WIDEST_GLYPH_EM = 1.5;

const MEASURED_WORDS_KEPT = 4096;

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

interface FaceMetrics {
  layout(text: string): { advanceWidth: number };
  unitsPerEm: number;
  hhea?: { advanceWidthMax?: number };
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
 * The line breaker of the PDF library breaks lines only between words (and at hyphenation
 * points), so a word wider than its line runs past the page edge and is lost from the
 * document. This gives such a word, and only such a word, a break opportunity between every
 * two graphemes, without a hyphen, so it wraps across lines whole and in order. A word that
 * fits keeps the library's own hyphenation, so ordinary text wraps as before.
 *
 * `width` is the narrowest width the text can be laid out in; a word that fits into it is
 * left alone.
 */
export function overlongWordBreaker(font: TextFont, width: number): Hyphenate {
  // Words measured before, kept within bounds: the worker making the documents lives long.
  const measured = new Map<string, boolean>();
  let face: FaceMetrics | null = null;
  const isOverlong = (word: string): boolean => {
    face ??= loadedFace(font);
    const widestEm = face ? (face.hhea?.advanceWidthMax ?? face.unitsPerEm * WIDEST_GLYPH_EM) / face.unitsPerEm : WIDEST_GLYPH_EM;
    // No run of this many glyphs can be wider than the line: most words end here unmeasured.
    if (word.length * widestEm * font.size <= width) return false;
    if (!face) return true;
    let overlong = measured.get(word);
    if (overlong === undefined) {
      overlong = (face.layout(word).advanceWidth / face.unitsPerEm) * font.size > width;
      if (measured.size >= MEASURED_WORDS_KEPT) measured.clear();
      measured.set(word, overlong);
    }
    return overlong;
  };
  return (word, fallback) => {
    if (word.trim() === '' || !isOverlong(word)) return fallback(word);
    return Array.from(graphemes.segment(word), ({ segment }) => ({ string: segment, hyphen: null }));
  };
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
