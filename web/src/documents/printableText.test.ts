import { describe, expect, it } from 'vitest';
import { printableData, printableText } from './printableText';

const MARK = '\u25a1';

describe('printableText', () => {
  it.each([
    ['a text the faces draw, unchanged', 'Plan: β-bllokues 2×/ditë; TA ≥ 140/90; ½ ≈ 250 mg; ≤ ≠ ± ∞ √ ↑ → μg', 'Plan: β-bllokues 2×/ditë; TA ≥ 140/90; ½ ≈ 250 mg; ≤ ≠ ± ∞ √ ↑ → μg'],
    ['Greek, Vietnamese, Latin Extended-B and Cyrillic', 'Γιώργος Nguyễn Thị Hằng Ǆemal Ǉubić Љиљана', 'Γιώργος Nguyễn Thị Hằng Ǆemal Ǉubić Љиљана'],
    ['letters typed as a base and a combining mark, composed', 'E\u0308ndrit C\u0327ela', 'Ëndrit Çela'],
    ['a base and a mark with no composed form, kept as typed', 'x\u0304', 'x\u0304'],
    ['line breaks and tabs', 'a\nb\r\nc\td', 'a\nb\r\nc\td'],
    ['each Chinese and Arabic letter as one mark, the rest as typed', 'Ankesa: 头痛 dhe مرحبا sot.', `Ankesa: ${MARK}${MARK} dhe ${MARK.repeat(5)} sot.`],
    ['an emoji with its joiners, modifiers and selectors as one mark', 'a 👨‍👩‍👧 b 👍🏽 c ❤️ d 🇽🇰 e', `a ${MARK} b ${MARK} c ${MARK} d ${MARK} e`],
    ['a letter the faces draw with a mark they do not, as one mark', 'a\u20dd b', `${MARK} b`],
    ['a joiner or selector the faces lack, left out', 'ff\u200c\ufe0fi', 'ff\u200ci'],
    ['a lone surrogate as a mark', 'a\ud800b', `a${MARK}b`],
  ])('prints %s', (_case, typed, printed) => {
    expect(printableText(typed)).toBe(printed);
  });

  it('makes every text of nested data printable and leaves other values alone', () => {
    const savedAt = new Date(2026, 2, 5);
    const data = { name: 'E\u0308ndrit', items: [{ drug: '头', price: 25 }], savedAt, missing: null, count: 3 };
    const printable = printableData(data);
    expect(printable).toEqual({ name: 'Ëndrit', items: [{ drug: MARK, price: 25 }], savedAt, missing: null, count: 3 });
    expect(printable.savedAt).toBe(savedAt);
    expect(data.name).toBe('E\u0308ndrit');
  });
});
