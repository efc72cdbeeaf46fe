import { FACE_COVERAGE, REPLACEMENT_MARK } from './fonts/coverage';

const hex = (code: number) => `\\u{${code.toString(16)}}`;
const COVERED_CLASS = FACE_COVERAGE.map(([first, last]) => (first === last ? hex(first) : `${hex(first)}-${hex(last)}`)).join('');
const ALL_COVERED = new RegExp(`^[${COVERED_CLASS}]*$`, 'u');
const COVERED = new RegExp(`^[${COVERED_CLASS}]$`, 'u');
/** Characters that only steer shaping or joining (joiners, variation selectors) and draw nothing. */
const DRAWS_NOTHING = /^\p{Default_Ignorable_Code_Point}$/u;

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/**
 * A text as the documents print it: in composed form (a letter typed or pasted as a base and a
 * combining mark prints as the one letter), with each character the embedded faces do not
 * draw (Chinese, Arabic, an emoji with all its joiners and modifiers) as one replacement mark.
 * The PDF library would otherwise draw such a character in the standard, non-embedded font,
 * which prints another character in its place. A joiner or variation selector the faces lack
 * is left out, as it draws nothing.
 */
export function printableText(text: string): string {
  const composed = text.normalize('NFC');
  if (ALL_COVERED.test(composed)) return composed;
  let printable = '';
  for (const { segment } of graphemes.segment(composed)) {
    const drawn = Array.from(segment).filter((character) => COVERED.test(character) || !DRAWS_NOTHING.test(character));
    printable += drawn.every((character) => COVERED.test(character)) ? drawn.join('') : REPLACEMENT_MARK;
  }
  return printable;
}

/**
 * A document's data with every text in it made printable: strings inside plain objects and
 * arrays, at any depth. Other values (numbers, dates, null) stay as they are.
 */
export function printableData<T>(value: T): T {
  if (typeof value === 'string') return printableText(value) as T;
  if (Array.isArray(value)) return value.map(printableData) as T;
  if (value !== null && typeof value === 'object' && Object.getPrototypeOf(value) === Object.prototype) {
    return Object.fromEntries(Object.entries(value).map(([key, field]) => [key, printableData(field)])) as T;
  }
  return value;
}
