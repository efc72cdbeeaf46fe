import { useCallback, useState, type FocusEvent, type KeyboardEvent } from 'react';

/** The attribute that marks the one element of a cell that takes the focus: "row col". */
export const GRID_CELL_ATTRIBUTE = 'data-grid-cell';

interface CellPosition {
  row: number;
  col: number;
}

function positionOf(element: Element | null): CellPosition | null {
  const text = element?.closest(`[${GRID_CELL_ATTRIBUTE}]`)?.getAttribute(GRID_CELL_ATTRIBUTE);
  if (!text) return null;
  const [row, col] = text.split(' ').map(Number) as [number, number];
  return { row, col };
}

/**
 * The keyboard model of a data grid: the grid is one Tab stop, the arrow keys move between its
 * cells, Home and End to the first and last cell of the row, Ctrl+Home and Ctrl+End to the first
 * and last cell of the grid. Each cell marks its focus target with `cellProps(row, col)`: the
 * cell's own control when it has one (which keeps answering Enter and Space itself), otherwise
 * the cell. The cell last focused keeps the Tab stop.
 * Thread: the page's one thread.
 */
export function useGridNavigation(rowCount: number, colCount: number) {
  const [active, setActive] = useState<CellPosition>({ row: 0, col: 0 });
  // A shorter page keeps the Tab stop on a cell that exists.
  const current = {
    row: Math.min(active.row, Math.max(0, rowCount - 1)),
    col: Math.min(active.col, Math.max(0, colCount - 1)),
  };

  const cellProps = (row: number, col: number) => ({
    [GRID_CELL_ATTRIBUTE]: `${row} ${col}`,
    tabIndex: row === current.row && col === current.col ? 0 : -1,
  });

  const onFocus = useCallback((event: FocusEvent<HTMLElement>) => {
    const position = positionOf(event.target);
    if (position) setActive(position);
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    const from = positionOf(event.target as Element);
    if (!from || event.altKey || event.metaKey) return;
    let { row, col } = from;
    switch (event.key) {
      case 'ArrowUp':
        row -= 1;
        break;
      case 'ArrowDown':
        row += 1;
        break;
      case 'ArrowLeft':
        col -= 1;
        break;
      case 'ArrowRight':
        col += 1;
        break;
      case 'Home':
        col = 0;
        if (event.ctrlKey) row = 0;
        break;
      case 'End':
        col = colCount - 1;
        if (event.ctrlKey) row = rowCount - 1;
        break;
      default:
        return;
    }
    event.preventDefault();
    row = Math.max(0, Math.min(rowCount - 1, row));
    col = Math.max(0, Math.min(colCount - 1, col));
    const target = event.currentTarget.querySelector<HTMLElement>(`[${GRID_CELL_ATTRIBUTE}="${row} ${col}"]`);
    if (!target) return;
    setActive({ row, col });
    target.focus();
  };

  return { cellProps, gridProps: { role: 'grid', onFocus, onKeyDown } };
}
