#!/usr/bin/python3
"""Makes the three faces the PDF documents embed, from Debian's fonts-liberation2, and the table
of the characters they draw (fonts/coverage.ts), which the documents read to print a
replacement mark for any character the faces lack.

The PDF library falls back to the standard, non-embedded Helvetica for a character the face
lacks, and that draws the character's low byte: another character. These faces hold every
glyph their source has in the blocks a clinic of the region may type (the ranges below), without
hinting, and have Helvetica's widths, so the documents keep their layout. All three draw the
same characters. A subset is a Modified Version under the SIL Open Font License 1.1, which
forbids the Reserved Font Names in it, so the faces are renamed "Sanelo Sans"; the licence stays
beside them.

Needs: fonts-liberation2, python3-fonttools (Debian). Run again only to change the ranges:
    scripts/subset-pdf-fonts.py
"""
import re
import sys
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

SOURCE_DIR = Path('/usr/share/fonts/truetype/liberation2')
OUT_DIR = Path(__file__).resolve().parent.parent / 'web' / 'src' / 'documents' / 'fonts'
COVERAGE_FILE = 'coverage.ts'
FAMILY = 'Sanelo Sans'
POSTSCRIPT_FAMILY = 'SaneloSans'

FACES = {  # source file -> (output file, style name)
    'LiberationSans-Regular.ttf': ('SaneloSans-Regular.ttf', 'Regular'),
    'LiberationSans-Bold.ttf': ('SaneloSans-Bold.ttf', 'Bold'),
    'LiberationSans-Italic.ttf': ('SaneloSans-Italic.ttf', 'Italic'),
}

UNICODE_RANGES = [  # whole blocks: the faces take whatever glyphs the source has in them
    (0x0020, 0x007F),  # Basic Latin
    (0x00A0, 0x00FF),  # Latin-1 Supplement: ë ç ° · × ½
    (0x0100, 0x017F),  # Latin Extended-A: č ć đ š ž ...
    (0x0180, 0x024F),  # Latin Extended-B: ǆ ǉ ș ț ...
    (0x0250, 0x02AF),  # IPA Extensions
    (0x02B0, 0x02FF),  # Spacing Modifier Letters
    (0x0300, 0x036F),  # Combining Diacritical Marks
    (0x0370, 0x03FF),  # Greek and Coptic: β μ Γιώργος
    (0x0400, 0x04FF),  # Cyrillic
    (0x0500, 0x052F),  # Cyrillic Supplement
    (0x1D00, 0x1DFF),  # Phonetic Extensions (and Supplement), Combining Marks Supplement
    (0x1E00, 0x1EFF),  # Latin Extended Additional: ễ ị ằ
    (0x1F00, 0x1FFF),  # Greek Extended
    (0x2000, 0x206F),  # General Punctuation: dashes, quotes, bullet, ellipsis, per mille
    (0x2070, 0x209F),  # Superscripts and Subscripts (SpO₂)
    (0x20A0, 0x20CF),  # Currency Symbols: €
    (0x2100, 0x214F),  # Letterlike Symbols: № ℃ ™
    (0x2150, 0x218F),  # Number Forms: ⅓ ⅛ Ⅻ
    (0x2190, 0x21FF),  # Arrows: ↑ →
    (0x2200, 0x22FF),  # Mathematical Operators: ≤ ≥ ≈ ≠ ∞ √
    (0x25A0, 0x25FF),  # Geometric Shapes: the replacement mark □
    (0x2600, 0x26FF),  # Miscellaneous Symbols: ♀ ♂
    (0x2C60, 0x2C7F),  # Latin Extended-C
    (0xA720, 0xA7FF),  # Latin Extended-D
    (0xFB00, 0xFB06),  # Latin ligatures pasted from other documents: ﬁ ﬂ
]

# What the documents print in place of a character no face has: a hollow box, as the source
# has no U+FFFD.
REPLACEMENT_MARK = 0x25A1

# Line breaks and tabs reach the PDF library as characters; without a glyph it would fall back
# to the (unembedded) standard Helvetica for them. They draw nothing, so they map to the
# empty, zero-width glyph.
CONTROL_CHARACTERS = [0x09, 0x0A, 0x0D]
EMPTY_GLYPH = '.null'

# Name records that present the font's name to users; the rest (copyright, licence) stay.
RENAMED_IDS = {1, 3, 4, 6, 16, 17, 18, 21, 22}


def rename(font: TTFont, style: str) -> None:
    full = FAMILY if style == 'Regular' else f'{FAMILY} {style}'
    postscript = f'{POSTSCRIPT_FAMILY}-{style}'
    names = {1: FAMILY, 3: f'{postscript} subset 2.1.5', 4: full, 6: postscript,
             16: FAMILY, 17: style}
    table = font['name']
    for record in list(table.names):
        if record.nameID in RENAMED_IDS:
            if record.nameID in names:
                record.string = names[record.nameID]
            else:
                table.removeNames(nameID=record.nameID)
    table.setName(
        'Modified Version of Liberation Sans 2 (SIL Open Font License 1.1): '
        'character subset without hinting, renamed.',
        10, 3, 1, 0x409)


def code_ranges(codes: list[int]) -> list[tuple[int, int]]:
    ranges: list[tuple[int, int]] = []
    for code in sorted(codes):
        if ranges and ranges[-1][1] == code - 1:
            ranges[-1] = (ranges[-1][0], code)
        else:
            ranges.append((code, code))
    return ranges


def write_coverage(codes: list[int], widest_em: float) -> None:
    rows = ''.join(f'  [0x{first:04x}, 0x{last:04x}],\n' for first, last in code_ranges(codes))
    (OUT_DIR / COVERAGE_FILE).write_text(
        '// Made by scripts/subset-pdf-fonts.py with the faces beside it: run the script, do not edit.\n'
        '\n'
        '/** The code points every embedded face draws (each a glyph), as ascending inclusive ranges. */\n'
        'export const FACE_COVERAGE: readonly (readonly [number, number])[] = [\n'
        f'{rows}'
        '];\n'
        '\n'
        '/** What the documents print in place of a character no face draws. */\n'
        f"export const REPLACEMENT_MARK = '\\u{REPLACEMENT_MARK:04X}';\n"
        '\n'
        '/** The widest advance of any glyph of the faces, in ems. */\n'
        f'export const WIDEST_GLYPH_EM = {widest_em};\n')


def main() -> int:
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    unicodes = [code for first, last in UNICODE_RANGES for code in range(first, last + 1)]
    options = subset.Options()
    options.hinting = False
    options.desubroutinize = True
    options.name_IDs = ['*']
    options.name_languages = ['*']
    options.notdef_outline = True
    options.layout_features = ['kern', 'liga', 'clig', 'calt', 'ccmp', 'locl', 'mark', 'mkmk']
    coverage: set[int] | None = None
    widest_em = 0.0
    for source, (target, style) in FACES.items():
        font = TTFont(SOURCE_DIR / source)
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=unicodes, glyphs=[EMPTY_GLYPH])
        subsetter.subset(font)
        for table in font['cmap'].tables:
            if table.isUnicode():
                table.cmap.update({code: EMPTY_GLYPH for code in CONTROL_CHARACTERS})
        rename(font, style)
        leftover = [r.toUnicode() for r in font['name'].names
                    if r.nameID in RENAMED_IDS and re.search('Liberation|Arimo', r.toUnicode())
]
        if leftover:
            print(f'{target}: reserved name left in {leftover}', file=sys.stderr)
            return 1
        cmap = font.getBestCmap()
        # The documents keep one table of what the faces draw, so the faces must agree.
        if coverage is not None and set(cmap) != coverage:
            print(f'{target}: draws other characters than the faces before it', file=sys.stderr)
            return 1
        coverage = set(cmap)
        if REPLACEMENT_MARK not in coverage:
            print(f'{target}: has no replacement mark U+{REPLACEMENT_MARK:04X}', file=sys.stderr)
            return 1
        advances = font['hmtx'].metrics
        widest = max(advances[glyph][0] for glyph in set(cmap.values()))
        widest_em = max(widest_em, widest / font['head'].unitsPerEm)
        font.save(OUT_DIR / target)
        print(f'{target}: {(OUT_DIR / target).stat().st_size} bytes, {len(cmap)} characters')
    assert coverage is not None
    write_coverage(sorted(coverage), round(widest_em + 0.0005, 3))
    print(f'{COVERAGE_FILE}: {len(code_ranges(sorted(coverage)))} ranges, widest glyph {widest_em:.4f} em')
    return 0


if __name__ == '__main__':
    sys.exit(main())
