import type { CSSProperties } from 'react';

const markStyle: CSSProperties = {
  backgroundColor: '#cce0ff',
  color: '#0f6cbd',
  fontWeight: 600,
  borderRadius: '2px',
  padding: '0 1px',
};

const patternCharacters = /[.*+?^${}()|[\]\\]/g;

export interface MatchHighlightProps {
  text: string;
  /** The search as typed; leading and trailing white space is ignored. */
  query: string;
}

/**
 * `text` with every occurrence of `query` marked, ignoring letter case by Unicode's simple case
 * folding, as the database's LIKE does (ë matches Ë, ẞ matches ß); accents are not ignored. The
 * query is matched literally, and the pieces are rendered as React text, never as HTML, so
 * neither the query nor the text can inject markup.
 */
export function MatchHighlight({ text, query }: MatchHighlightProps) {
  const trimmed = query.trim();
  if (trimmed === '') return <>{text}</>;
  // With the u flag, i folds case by CaseFolding.txt's simple mappings, as ICU's u_foldCase;
  // without it, by upper-casing, which never lets a character outside ASCII match one inside.
  const pattern = new RegExp(`(${trimmed.replace(patternCharacters, '\\$&')})`, 'giu');
  // With one capturing group the pieces alternate: outside a match, inside one, outside, ...
  const pieces = text.split(pattern);
  return (
    <>
      {pieces.map((piece, index) =>
        index % 2 === 1 ? (
          <mark key={index} style={markStyle}>
            {piece}
          </mark>
        ) : (
          piece
        ),
      )}
    </>
  );
}
