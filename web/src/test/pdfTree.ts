import { isValidElement, type ReactNode } from 'react';

/** One primitive of a PDF document tree (VIEW, TEXT, IMAGE, ...) with its flattened style. */
export interface PdfNode {
  type: string;
  props: Record<string, unknown>;
  style: Record<string, unknown>;
  /** The style objects the element named, in order (a stylesheet entry keeps its identity). */
  styleParts: object[];
  children: (PdfNode | string)[];
}

function styleParts(style: unknown): object[] {
  if (Array.isArray(style)) return style.flatMap(styleParts);
  return style && typeof style === 'object' ? [style] : [];
}

/**
 * Expands a document element into the library's primitives, calling function components on
 * the way, so tests read the tree a document builds without rendering it.
 */
export function pdfTree(node: ReactNode): (PdfNode | string)[] {
  if (node === null || node === undefined || typeof node === 'boolean') return [];
  if (typeof node === 'string' || typeof node === 'number') return [String(node)];
  if (Array.isArray(node)) return node.flatMap(pdfTree);
  if (!isValidElement(node)) throw new Error(`unexpected node ${String(node)}`);
  const props = node.props as Record<string, unknown> & { children?: ReactNode };
  if (typeof node.type === 'function') {
    return pdfTree((node.type as (props: unknown) => ReactNode)(props));
  }
  if (typeof node.type !== 'string') return pdfTree(props.children);
  const parts = styleParts(props.style);
  return [
    { type: node.type, props, style: Object.assign({}, ...parts), styleParts: parts, children: pdfTree(props.children) },
  ];
}

/** The root of a document tree. */
export function pdfRoot(node: ReactNode): PdfNode {
  const [root] = pdfTree(node);
  if (!root || typeof root === 'string') throw new Error('no document element');
  return root;
}

/** Every primitive under `root`, itself included, depth first. */
export function allNodes(root: PdfNode): PdfNode[] {
  return [root, ...root.children.flatMap((child) => (typeof child === 'string' ? [] : allNodes(child)))];
}

/** The text a node shows: its strings, depth first, joined. */
export function textOf(node: PdfNode | string): string {
  return typeof node === 'string' ? node : node.children.map(textOf).join('');
}

/** The text of every TEXT primitive, in reading order. */
export function texts(root: PdfNode): string[] {
  return allNodes(root)
    .filter((node) => node.type === 'TEXT')
    .map(textOf);
}

/** The nodes that name this stylesheet entry among their styles. */
export function withStyle(root: PdfNode, style: object): PdfNode[] {
  return allNodes(root).filter((node) => node.styleParts.includes(style));
}

/** The nodes whose resulting style holds every property of `properties`. */
export function withStyleProps(root: PdfNode, properties: Record<string, unknown>): PdfNode[] {
  return allNodes(root).filter((node) =>
    Object.entries(properties).every(([name, value]) => node.style[name] === value),
  );
}

/** The one TEXT primitive showing exactly `text`; fails when there is none or more. */
export function textNode(root: PdfNode, text: string): PdfNode {
  const found = allNodes(root).filter((node) => node.type === 'TEXT' && textOf(node) === text);
  if (found.length !== 1) throw new Error(`${found.length} text nodes show "${text}"`);
  return found[0]!;
}

/**
 * The texts of each framed section (frames that name `sectionStyle`), in order. A section
 * starts with its title (a TEXT that names `titleStyle`); the section that ends a document is
 * drawn as a head and a foot frame, the foot without a title; the two count as one section here.
 */
export function sectionTextsOf(root: PdfNode, sectionStyle: object, titleStyle: object): string[][] {
  const sections: string[][] = [];
  for (const frame of withStyle(root, sectionStyle)) {
    const first = frame.children[0];
    const titled = typeof first !== 'string' && first !== undefined && first.styleParts.includes(titleStyle);
    if (!titled && sections.length > 0) sections.at(-1)!.push(...texts(frame));
    else sections.push(texts(frame));
  }
  return sections;
}
