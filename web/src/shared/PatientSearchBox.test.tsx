import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { searchPatients, type PatientSummary } from '../db/ClinicDatabase';
import { MatchHighlight } from './MatchHighlight';
import { PatientSearchBox } from './PatientSearchBox';
import { deferred } from '../test/deferred';

vi.mock('../db/ClinicDatabase', () => ({ searchPatients: vi.fn() }));

const ana: PatientSummary = { id: 1, firstName: 'Ana', lastName: 'Banana', phone: '+383 44 111', personalNumber: 'P1' };
const anila: PatientSummary = { id: 2, firstName: 'Anila', lastName: 'Hoxha', phone: '049 222', personalNumber: 'P2' };
const dana: PatientSummary = { id: 3, firstName: 'Dana', lastName: 'Krasniqi', phone: '045 333', personalNumber: 'P3' };

function renderBox() {
  const onSelect = vi.fn();
  const { unmount } = render(
    <div>
      <p>Outside</p>
      <PatientSearchBox
        label="Link patient"
        hint="Search by name"
        placeholder="Search patients..."
        onSelect={onSelect}
        listZIndex={200}
        listShadow="0 0 2px black"
        listMaxHeight={200}
      />
    </div>,
  );
  return { onSelect, unmount, input: screen.getByRole('combobox', { name: 'Link patient' }) };
}

const options = () => screen.queryAllByRole('option');
const optionNames = () => options().map((option) => option.textContent);
const listShown = () => screen.queryByRole('listbox') !== null;
const highlightedRow = () => options().findIndex((option) => option.getAttribute('aria-selected') === 'true');

// Fake timers and the user-event helpers do not mix: keystrokes arrive as input changes, and
// keys, presses and focus as the events the box listens to.
function typeInto(input: HTMLElement, text: string) {
  fireEvent.change(input, { target: { value: text } });
}
/** Answers whether the key's default action was left alone. */
const press = (input: HTMLElement, key: string) => fireEvent.keyDown(input, { key });
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  vi.mocked(searchPatients).mockReset();
  vi.mocked(searchPatients).mockResolvedValue([ana, anila, dana]);
});

afterEach(() => {
  vi.useRealTimers();
  // jsdom has no scrolling; a test that records it installs its own.
  delete (Element.prototype as Partial<Element>).scrollIntoView;
});

describe('PatientSearchBox', () => {
  it('searches once, 250 ms after the last change, for the trimmed text of two characters or more', async () => {
    const { input } = renderBox();
    for (const short of ['a', 'a ', '  a  ', '']) {
      typeInto(input, short);
      await wait(1000);
    }
    expect(searchPatients).not.toHaveBeenCalled();
    expect(listShown()).toBe(false);

    for (const typed of [' a', ' an', ' ana', ' ana ', ' ana  ']) {
      typeInto(input, typed);
      await wait(200);
    }
    await wait(49);
    expect(searchPatients).not.toHaveBeenCalled();
    await wait(1);
    expect(vi.mocked(searchPatients).mock.calls).toEqual([['ana']]);
    expect(input).toHaveValue(' ana  ');
    expect(optionNames()).toEqual(['Ana Banana+383 44 111 · P1', 'Anila Hoxha049 222 · P2', 'Dana Krasniqi045 333 · P3']);
    expect(screen.getByRole('listbox')).toHaveStyle({ zIndex: '200', maxHeight: '200px' });

    typeInto(input, 'a');
    expect(listShown()).toBe(false);
    vi.mocked(searchPatients).mockResolvedValue([]);
    typeInto(input, 'zzz');
    await wait(250);
    expect(searchPatients).toHaveBeenCalledTimes(2);
    expect(listShown()).toBe(false);
  });

  it('drops an answer that arrives after the text changed or fell under two characters', async () => {
    const { input } = renderBox();
    const late = deferred<PatientSummary[]>();
    vi.mocked(searchPatients).mockReturnValueOnce(late.promise);
    typeInto(input, 'an');
    await wait(250);
    typeInto(input, 'ani');
    await act(async () => late.resolve([ana, anila, dana]));
    expect(listShown()).toBe(false);
    vi.mocked(searchPatients).mockResolvedValueOnce([anila]);
    await wait(250);
    expect(optionNames()).toEqual(['Anila Hoxha049 222 · P2']);

    const afterShortening = deferred<PatientSummary[]>();
    vi.mocked(searchPatients).mockReturnValueOnce(afterShortening.promise);
    typeInto(input, 'anil');
    await wait(250);
    typeInto(input, 'a');
    await act(async () => afterShortening.resolve([anila]));
    expect(listShown()).toBe(false);
    act(() => input.blur());
    act(() => input.focus());
    expect(listShown()).toBe(false);
  });

  it('cancels the waiting search when the box goes away', async () => {
    const { input, unmount } = renderBox();
    typeInto(input, 'ana');
    unmount();
    await wait(1000);
    expect(searchPatients).not.toHaveBeenCalled();
  });

  it('moves the highlight with the arrows within the list, and Enter picks only a highlighted row', async () => {
    const scrolled: [Element, unknown][] = [];
    Element.prototype.scrollIntoView = vi.fn(function (this: Element, options?: unknown) {
      scrolled.push([this, options]);
    });
    const { input, onSelect } = renderBox();
    typeInto(input, 'an');
    await wait(250);

    expect(press(input, 'Enter')).toBe(true);
    expect(onSelect).not.toHaveBeenCalled();

    const steps: [string, number][] = [
      ['ArrowUp', 0],
      ['ArrowDown', 1],
      ['ArrowDown', 2],
      ['ArrowDown', 2],
      ['ArrowUp', 1],
      ['ArrowUp', 0],
      ['ArrowUp', 0],
      ['ArrowDown', 1],
    ];
    for (const [key, row] of steps) {
      expect(press(input, key)).toBe(false);
      expect(highlightedRow()).toBe(row);
    }
    expect(input).toHaveAttribute('aria-activedescendant', options()[1]!.id);
    // The list follows the highlight just far enough to show the row.
    expect(scrolled.at(-1)).toEqual([options()[1], { block: 'nearest' }]);
    expect(scrolled.map(([row]) => options().indexOf(row as HTMLElement))).toEqual([0, 1, 2, 1, 0, 1]);

    expect(press(input, 'Enter')).toBe(false);
    expect(onSelect).toHaveBeenCalledExactlyOnceWith(anila);
    expect(input).toHaveValue('');
    expect(listShown()).toBe(false);
    act(() => input.blur());
    act(() => input.focus());
    expect(listShown()).toBe(false);
    // With the list closed the keys keep their usual effect.
    expect(press(input, 'ArrowDown')).toBe(true);
  });

  it('closes on Escape and on a press outside without taking them, and reopens the same results on focus', async () => {
    const { input } = renderBox();
    act(() => input.focus());
    typeInto(input, 'an');
    await wait(250);
    press(input, 'ArrowDown');

    expect(press(input, 'Escape')).toBe(true);
    expect(listShown()).toBe(false);
    expect(input).toHaveValue('an');
    act(() => input.blur());
    act(() => input.focus());
    expect(options()).toHaveLength(3);
    expect(highlightedRow()).toBe(-1);

    expect(fireEvent.mouseDown(screen.getByText('Outside'))).toBe(true);
    expect(listShown()).toBe(false);
    fireEvent.mouseDown(input);
    act(() => input.blur());
    act(() => input.focus());
    expect(options()).toHaveLength(3);
    expect(searchPatients).toHaveBeenCalledTimes(1);
  });

  it('picks a row on the mouse press, before any click', async () => {
    const { input, onSelect } = renderBox();
    typeInto(input, 'an');
    await wait(250);
    fireEvent.mouseDown(options()[2]!);
    expect(onSelect).toHaveBeenCalledExactlyOnceWith(dana);
    expect(input).toHaveValue('');
    expect(listShown()).toBe(false);
  });
});

describe('MatchHighlight', () => {
  it.each([
    { text: 'Ana Banana', query: 'an', marked: ['An', 'an', 'an'] },
    { text: 'Ana Banana', query: '  AN ', marked: ['An', 'an', 'an'] },
    { text: '+383 44 111 · P1', query: '+383', marked: ['+383'] },
    { text: '(044) 1.2', query: '(044) 1.', marked: ['(044) 1.'] },
    { text: 'Ana', query: 'a.a', marked: [] },
    { text: 'John Doe', query: 'Doe John', marked: [] },
    { text: 'Ëlla Tërnava', query: 'ël', marked: ['Ël'] },
    { text: 'Ëlla Tërnava', query: 'ËR', marked: ['ër'] },
    { text: 'Ëndrit Çela', query: 'çela', marked: ['Çela'] },
    { text: 'Ëndrit Çela', query: 'ËNDRIT', marked: ['Ëndrit'] },
    { text: 'Đorđe Šćepanović', query: 'ŠĆEP', marked: ['Šćep'] },
    { text: 'Große Straſe', query: 'GROẞE STRASE', marked: ['Große Straſe'] }, // one character for one, as LIKE
    { text: 'Große', query: 'GROSSE', marked: [] },
    { text: 'Ëndrit Çela', query: 'endrit cela', marked: [] },
    { text: 'aaaa', query: 'aa', marked: ['aa', 'aa'] },
    { text: 'Ana', query: '   ', marked: [] },
  ])('marks $marked in "$text" for "$query"', ({ text, query, marked }) => {
    const { container } = render(
      <p>
        <MatchHighlight text={text} query={query} />
      </p>,
    );
    const paragraph = container.firstElementChild!;
    expect(paragraph.textContent).toBe(text);
    expect([...paragraph.querySelectorAll('mark')].map((mark) => mark.textContent)).toEqual(marked);
    expect(paragraph.children).toHaveLength(marked.length);
  });

  it('shows markup in the text or the query as text', () => {
    const { container } = render(
      <p>
        <MatchHighlight text={'<img src=x onerror="boom()"> <b>bold</b>'} query="<b>" />
      </p>,
    );
    const paragraph = container.firstElementChild!;
    expect(paragraph.querySelector('img, b')).toBeNull();
    expect([...paragraph.querySelectorAll('mark')].map((mark) => mark.textContent)).toEqual(['<b>']);
    expect(paragraph.textContent).toBe('<img src=x onerror="boom()"> <b>bold</b>');
  });
});
