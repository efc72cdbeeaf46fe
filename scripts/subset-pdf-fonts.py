#!/usr/bin/python3
"""Makes the three faces the PDF documents embed, from Debian's fonts-liberation2.

The standard PDF Helvetica draws only WinAnsi characters, so Albanian and Balkan names
(č, đ, ć), Cyrillic and the subscript two of SpO2 would vanish from the documents. These faces
have Helvetica's widths, so the documents keep their layout. The output is a subset (the
ranges below, without hinting) to keep the bundle small. A subset is a Modified Version under
the SIL Open Font License 1.1, which forbids the Reserved Font Names in it, so the faces are
renamed "Sanelo Sans"; the licence stays beside them.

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
FAMILY = 'Sanelo Sans'
POSTSCRIPT_FAMILY = 'SaneloSans'

FACES = {  # source file -> (output file, style name)
    'LiberationSans-Regular.ttf': ('SaneloSans-Regular.ttf', 'Regular'),
    'LiberationSans-Bold.ttf': ('SaneloSans-Bold.ttf', 'Bold'),
    'LiberationSans-Italic.ttf': ('SaneloSans-Italic.ttf', 'Italic'),
}

UNICODE_RANGES = [
    (0x0020, 0x007E),  # Basic Latin
    (0x00A0, 0x00FF),  # Latin-1 Supplement: ë ç ° · ×
    (0x0100, 0x017F),  # Latin Extended-A: č ć đ š ž ...
    (0x0218, 0x021B),  # ș ț with comma below
    (0x0400, 0x04FF),  # Cyrillic
    (0x2010, 0x2027),  # dashes, quotes, bullet, ellipsis
    (0x2030, 0x203A),  # per mille, guillemets
    (0x2070, 0x209F),  # superscript and subscript digits (SpO₂)
    (0x20AC, 0x20AC),  # euro sign
    (0x2116, 0x2116),  # numero sign
    (0x2122, 0x2122),  # trade mark sign
]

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
    for source, (target, style) in FACES.items():
        font = TTFont(SOURCE_DIR / source)
        subsetter = subset.Subsetter(options)
        subsetter.populate(unicodes=unicodes)
        subsetter.subset(font)
        rename(font, style)
        leftover = [r.toUnicode() for r in font['name'].names
                    if r.nameID in RENAMED_IDS and re.search('Liberation|Arimo', r.toUnicode())
]
        if leftover:
            print(f'{target}: reserved name left in {leftover}', file=sys.stderr)
            return 1
        font.save(OUT_DIR / target)
        print(f'{target}: {(OUT_DIR / target).stat().st_size} bytes')
    return 0


if __name__ == '__main__':
    sys.exit(main())
