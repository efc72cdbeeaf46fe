import { Image, View, type Styles } from '@react-pdf/renderer';
import type { ReactElement } from 'react';
import type { ClinicInfo } from './clinicInfo';
import { FlowText } from './flowText';
import { WIDEST_GLYPH_EM } from './fonts/coverage';

/** The width inside an A4 page's padding of 48 on each side. */
export const CONTENT_WIDTH = 595.28 - 2 * 48;

/** The height inside an A4 page's padding of 48 above and below. */
const CONTENT_HEIGHT = 841.89 - 2 * 48;

/**
 * A heading's place on the page. It is drawn whole, and the room after it must be on its page
 * too: the PDF library's paginator never ends a page just after it, so a heading that would
 * end a page goes to the next one with what it heads.
 */
export const headingPlacement = { wrap: false, minPresenceAhead: 24 } as const;

/** One text of a block, in the width and font size it is printed in. */
export interface BlockText {
  text: string;
  width: number;
  fontSize: number;
  /** The text's line height, in ems, when its style sets one. */
  lineHeight?: number;
}

/** The faces' own line height (ascent, descent and gap), in ems, rounded up. */
const FACE_LINE_EM = 1.2;

/** Room for a block's paddings, margins and rules beside its texts. */
const BLOCK_EDGES = 24;

/** The most a text can take on the page: every line as narrow as a greedy line break allows. */
function tallestHeight({ text, width, fontSize, lineHeight = FACE_LINE_EM }: BlockText): number {
  const lines = text.split('\n').reduce((sum, paragraph) => {
    const widest = Array.from(paragraph).length * WIDEST_GLYPH_EM * fontSize;
    // Each line and the next together hold more than one line's width, or the next one's
    // first word would have fitted on it.
    return sum + Math.max(1, 2 * Math.ceil(widest / width) + 1);
  }, 0);
  return lines * fontSize * Math.max(lineHeight, FACE_LINE_EM);
}

/**
 * Whether a table row or a prescription item certainly fits on one page, so that it may be
 * kept whole there (moved to the next page together rather than split). `beside` are texts
 * side by side, `stacked` texts one below another. A block that might be longer than a page
 * must be allowed to split, or its end would run off the page and be lost.
 */
export function keepsWhole({ beside = [], stacked = [] }: { beside?: BlockText[]; stacked?: BlockText[] }): boolean {
  const height =
    Math.max(0, ...beside.map(tallestHeight)) + stacked.reduce((sum, text) => sum + tallestHeight(text), 0) + BLOCK_EDGES;
  return height <= CONTENT_HEIGHT;
}

/** A section's frame. */
const SECTION_FRAME = 1;

/** The width inside a section: its frame of 1 and its body's padding of 8 on each side. */
export const SECTION_INNER_WIDTH = CONTENT_WIDTH - 2 * SECTION_FRAME - 2 * 8;

/**
 * The most the header's right column (the 56 wide logo above the date) takes; the clinic
 * block left of it has at least the rest.
 */
export const HEADER_LEFT_MIN_WIDTH = CONTENT_WIDTH - 130;

/** The footer's left column beside a signature. */
const FOOTER_LEFT_MIN_WIDTH = CONTENT_WIDTH - 56;

/**
 * The room below the last section up to the foot of the doctor's footer: the section's margin,
 * then the footer's margin, padding and rule above the taller of the signature and the
 * doctor's two lines.
 */
const FOOTER_AFTER_SECTION = 14 + 28 + 8 + 1 + 56;

/** Two blanks, a middle dot, two blanks: between the parts of one line. */
export const PDF_SEPARATOR = '  ·  ';

/** The documents print a field only when it holds text; absent, null and empty look alike. */
export function filled(value: string | null | undefined): value is string {
  return typeof value === 'string' && value !== '';
}

/** The contact line under the clinic name: its non-empty address, city, phone and e-mail. */
export function clinicContactLine(clinic: ClinicInfo): string {
  return [clinic.address, clinic.city, clinic.phone, clinic.email].filter(filled).join(PDF_SEPARATOR);
}

function hasClinicFooter(clinic: ClinicInfo): boolean {
  return filled(clinic.doctorName) || filled(clinic.doctorTitle) || filled(clinic.signature);
}

type Style = Styles[string];

/**
 * The framed section that ends the content, so that the doctor's footer never stands alone on
 * a page: the section's last item shares its page with the footer, moving to the next page
 * with it when the footer does not fit below it. The PDF library keeps a block with what
 * follows only among siblings, so the last item is a block of its own, framed as the section's
 * foot, and the frame's closing padding and rule are one more block after it (a break could
 * otherwise fall just before them and leave them with the footer, without a line of text).
 * Together the parts draw the frame one section would.
 */
export function keptSection(
  styles: { section: Style; sectionBody: Style | Style[] },
  title: ReactElement,
  items: ReactElement[],
): ReactElement[] {
  const head = items.slice(0, -1);
  const body = [styles.sectionBody].flat();
  const merged: Style = Object.assign({}, ...body);
  const closingPadding = Number(merged.paddingBottom ?? merged.paddingVertical ?? merged.padding ?? 0);
  const blocks = [
    <View
      key="foot"
      style={[styles.section, { borderBottomWidth: 0, marginBottom: 0 }, head.length > 0 ? { borderTopWidth: 0 } : {}]}
      minPresenceAhead={FOOTER_AFTER_SECTION + closingPadding + SECTION_FRAME}
    >
      {head.length === 0 && title}
      <View style={[...body, { paddingBottom: 0 }, head.length > 0 ? { paddingTop: 0 } : {}]}>{items.at(-1)}</View>
    </View>,
    <View key="closing" style={[styles.section, { borderTopWidth: 0, height: closingPadding + SECTION_FRAME }]} />,
  ];
  if (head.length === 0) return blocks;
  return [
    <View key="head" style={[styles.section, { borderBottomWidth: 0, marginBottom: 0 }]}>
      {title}
      <View style={[...body, { paddingBottom: 0 }]}>{head}</View>
    </View>,
    ...blocks,
  ];
}

/** The styles a document's footer takes; each document has its own colours for them. */
export interface FooterStyles {
  footer: Style;
  footerLeft: Style;
  footerDoctorTitle: Style;
  footerDoctorName: Style;
  signature: Style;
}

/** The footer's styles in a document's colours: its rule above, and the doctor's title. */
export function footerStyles(colors: { rule: string; muted: string }, boldFont: string): FooterStyles {
  return {
    footer: {
      flexDirection: 'row',
      justifyContent: 'space-between',
      alignItems: 'flex-end',
      marginTop: 28,
      paddingTop: 8,
      borderTopWidth: 1,
      borderTopColor: colors.rule,
    },
    footerLeft: { flex: 1 },
    footerDoctorTitle: { fontSize: 8, color: colors.muted, marginBottom: 2 },
    footerDoctorName: { fontSize: 10, fontFamily: boldFont },
    signature: { width: 56, height: 56, objectFit: 'contain' },
  };
}

/**
 * The doctor's footer, or nothing when the clinic has no doctor name, title or signature. A
 * signature alone leaves the left column empty. It is never split across pages; the content
 * before it keeps it company (see `keptSection`).
 */
export function clinicFooter(clinic: ClinicInfo, styles: FooterStyles): ReactElement | null {
  if (!hasClinicFooter(clinic)) return null;
  return (
    <View style={styles.footer} wrap={false}>
      <View style={styles.footerLeft}>
        {filled(clinic.doctorTitle) && (
          <FlowText style={styles.footerDoctorTitle} width={FOOTER_LEFT_MIN_WIDTH}>
            {clinic.doctorTitle}
          </FlowText>
        )}
        {filled(clinic.doctorName) && (
          <FlowText style={styles.footerDoctorName} width={FOOTER_LEFT_MIN_WIDTH}>
            {clinic.doctorName}
          </FlowText>
        )}
      </View>
      {filled(clinic.signature) && <Image style={styles.signature} src={clinic.signature} />}
    </View>
  );
}
