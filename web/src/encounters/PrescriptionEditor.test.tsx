import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createRef, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getDrugs, recordDrugUsage, type DrugRow } from '../db/ClinicDatabase';
import type { PrescriptionItem } from '../shared/visitRecord';
import { PrescriptionEditor, type PrescriptionEditorHandle } from './PrescriptionEditor';

vi.mock('../db/ClinicDatabase', () => ({ getDrugs: vi.fn(), recordDrugUsage: vi.fn() }));

const drugRows = (...names: string[]): DrugRow[] =>
  names.map((name) => ({ name, weight: 0, last_used_at: '2026-12-16 08:00:00' }));

let items: PrescriptionItem[];
let submitted: ReturnType<typeof vi.fn<() => void>>;
const handle = createRef<PrescriptionEditorHandle>();

/** The editor inside a form, as the encounter screen holds it. */
function Host({ initial }: { initial: PrescriptionItem[] }) {
  const [value, setValue] = useState(initial);
  items = value;
  return (
    <form
      onSubmit={(event) => {
        event.preventDefault();
        submitted();
      }}
    >
      <PrescriptionEditor
        ref={handle}
        value={value}
        onChange={setValue}
      />
      <button type="submit">submit</button>
    </form>
  );
}

async function renderEditor(names: string[], initial: PrescriptionItem[] = []) {
  vi.mocked(getDrugs).mockResolvedValue(drugRows(...names));
  render(
    <FluentProvider theme={webLightTheme}>
      <Host initial={initial} />
    </FluentProvider>,
  );
  await waitFor(() => expect(getDrugs).toHaveBeenCalled());
  await act(async () => {});
}

const drug = () => screen.getByRole('combobox', { name: 'Bari' });
const dose = () => screen.getByRole('textbox', { name: 'Doza' });
const instructions = () => screen.getByRole('textbox', { name: 'Udhëzimi' });
const addButton = () => screen.getByRole('button', { name: 'Shto Recetën' });
const ghost = () => screen.queryByTestId('drug-ghost')?.textContent ?? null;
const options = () => screen.queryAllByRole('option').map((option) => option.textContent);
const highlightedOption = () =>
  screen.queryAllByRole('option').find((option) => option.getAttribute('aria-selected') === 'true')?.textContent;

beforeEach(() => {
  submitted = vi.fn();
  vi.mocked(recordDrugUsage).mockResolvedValue(undefined);
});

afterEach(() => {
  vi.clearAllMocks();
});

describe('completion', () => {
  it('completes "amo" with the ghost "xicillin" and Tab takes the stored name, keeping focus', async () => {
    await renderEditor(['Amoxicillin', 'Amoxicillin + Clavulanate', 'Ibuprofen']);
    const user = userEvent.setup();
    await user.click(drug());
    await user.keyboard('amo');
    expect(options()).toEqual(['Amoxicillin', 'Amoxicillin + Clavulanate']);
    expect(ghost()).toBe('amoxicillin');
    expect(screen.getByTestId('drug-ghost').lastChild?.textContent).toBe('xicillin');
    await user.tab();
    expect(drug()).toHaveValue('Amoxicillin');
    expect(drug()).toHaveFocus();
    // The name matches itself, so the list stays; the next Tab moves on (no longer ghost).
    expect(options()).toEqual(['Amoxicillin', 'Amoxicillin + Clavulanate']);
    await user.tab();
    expect(drug()).not.toHaveFocus();
  });

  it('shows no ghost for an exact first match; ArrowDown twice highlights and ghosts " 100mg"', async () => {
    await renderEditor(['Aspirin', 'Aspirin 100mg']);
    const user = userEvent.setup();
    await user.click(drug());
    await user.keyboard('aspirin');
    expect(options()).toEqual(['Aspirin', 'Aspirin 100mg']);
    expect(ghost()).toBeNull();
    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}');
    expect(highlightedOption()).toBe('Aspirin 100mg');
    expect(screen.getByTestId('drug-ghost').lastChild?.textContent).toBe(' 100mg');
    await user.keyboard('{ArrowUp}{ArrowUp}{ArrowUp}');
    expect(highlightedOption()).toBeUndefined();
    await user.keyboard('{ArrowDown}{Enter}');
    expect(drug()).toHaveValue('Aspirin');
    expect(items).toEqual([]);
    expect(submitted).not.toHaveBeenCalled();
  });

  it('matches the untrimmed text: " amo" offers nothing, yet adds "amo"', async () => {
    await renderEditor(['Amoxicillin']);
    const user = userEvent.setup();
    await user.click(drug());
    await user.keyboard(' amo');
    expect(options()).toEqual([]);
    expect(ghost()).toBeNull();
    await user.click(addButton());
    expect(items).toEqual([{ drug: 'amo', dose: '' }]);
    expect(recordDrugUsage).toHaveBeenCalledWith('amo');
  });

  it('after Escape keeps the list closed while typing, with the ghost still shown, until focus returns', async () => {
    await renderEditor(['Amoxicillin']);
    const user = userEvent.setup();
    await user.click(drug());
    await user.keyboard('a{Escape}m');
    expect(options()).toEqual([]);
    expect(ghost()).toBe('amoxicillin');
    await user.click(dose());
    expect(ghost()).toBe('amoxicillin');
    await user.click(drug());
    expect(options()).toEqual(['Amoxicillin']);
  });

  it('takes an option pressed with the mouse without leaving the drug field', async () => {
    await renderEditor(['Amoxicillin', 'Amoxicillin + Clavulanate']);
    const user = userEvent.setup();
    await user.click(drug());
    await user.keyboard('AMO');
    await user.click(screen.getByRole('option', { name: 'Amoxicillin + Clavulanate' }));
    expect(drug()).toHaveValue('Amoxicillin + Clavulanate');
    expect(drug()).toHaveFocus();
  });

  it('places the list under the field in the body and follows scrolls of inner containers while open', async () => {
    await renderEditor(['Amoxicillin']);
    let bottom = 100;
    vi.spyOn(drug(), 'getBoundingClientRect').mockImplementation(
      () => ({ left: 10, top: bottom - 32, bottom, width: 300, right: 310, height: 32, x: 10, y: bottom - 32 }) as DOMRect,
    );
    const addListener = vi.spyOn(window, 'addEventListener');
    const user = userEvent.setup();
    await user.click(drug());
    await user.keyboard('a');
    const list = screen.getByRole('listbox');
    expect(list.parentElement).toBe(document.body);
    expect(list.style).toMatchObject({ left: '10px', top: '102px', width: '300px' });
    expect(addListener).toHaveBeenCalledWith('scroll', expect.any(Function), true);
    bottom = 60;
    // A scroll event does not bubble: only a capture-phase listener hears an inner container's.
    const inner = document.body.appendChild(document.createElement('div'));
    fireEvent.scroll(inner);
    expect(screen.getByRole('listbox').style.top).toBe('62px');
  });
});

describe('adding and removing', () => {
  it.each([
    { how: 'Enter in the drug field', keys: '{Enter}', from: drug },
    { how: 'Enter in the dose field', keys: '{Enter}', from: dose },
    { how: 'Enter in the instructions field', keys: '{Enter}', from: instructions },
  ])('adds on $how without submitting the form, keeps the typed case and clears the fields', async ({ keys, from }) => {
    await renderEditor(['Amoxicillin'], [{ drug: 'Ibuprofen', dose: '400mg' }]);
    const user = userEvent.setup();
    await user.type(drug(), '  amoxicillin ');
    await user.type(dose(), ' 500mg ');
    await user.type(instructions(), ' 3x1 ');
    await user.click(from());
    await user.keyboard(keys);
    expect(items).toEqual([
      { drug: 'Ibuprofen', dose: '400mg' },
      { drug: 'amoxicillin', dose: '500mg', instructions: '3x1' },
    ]);
    expect(JSON.stringify(items[1])).toBe('{"drug":"amoxicillin","dose":"500mg","instructions":"3x1"}');
    expect(submitted).not.toHaveBeenCalled();
    expect([drug(), dose(), instructions()].map((input) => (input as HTMLInputElement).value)).toEqual(['', '', '']);
    expect(recordDrugUsage).toHaveBeenCalledExactlyOnceWith('amoxicillin');
    await waitFor(() => expect(getDrugs).toHaveBeenCalledTimes(2));
  });

  it('adds nothing for a blank drug: the button is disabled and Enter in either field does nothing', async () => {
    await renderEditor(['Amoxicillin']);
    const user = userEvent.setup();
    await user.type(drug(), '   ');
    expect(options()).toEqual([]);
    expect(addButton()).toBeDisabled();
    await user.keyboard('{Enter}');
    await user.type(dose(), '5mg{Enter}');
    expect(items).toEqual([]);
    expect(submitted).not.toHaveBeenCalled();
    expect(recordDrugUsage).not.toHaveBeenCalled();
    expect(handle.current?.getPending()).toBeNull();
  });

  it('keeps an added item when counting its use fails, and does not reload the names', async () => {
    vi.mocked(recordDrugUsage).mockRejectedValue('database is locked');
    await renderEditor([]);
    const user = userEvent.setup();
    await user.type(drug(), 'Vitaminë D{Enter}');
    await act(async () => {});
    expect(items).toEqual([{ drug: 'Vitaminë D', dose: '' }]);
    expect(getDrugs).toHaveBeenCalledTimes(1);
  });

  it('removes the second of three, keeping the others in order; older items show their notes', async () => {
    await renderEditor(
      [],
      [
        { drug: 'A', dose: '1', notes: 'pas ngrënies' },
        { drug: 'B', dose: '' },
        { drug: 'C', dose: '3', frequency: '3x', duration: '5 ditë' },
      ],
    );
    const list = screen.getByRole('list', { name: 'Recetat' });
    expect(within(list).getAllByRole('listitem').map((row) => row.textContent)).toEqual(['A1pas ngrënies', 'B', 'C3']);
    await userEvent.setup().click(screen.getByRole('button', { name: 'B' }));
    expect(items.map((item) => item.drug)).toEqual(['A', 'C']);
  });
});

it.each([
  { texts: ['', '500mg', ''], pending: null },
  { texts: ['  Ibuprofen  ', '', '   '], pending: { drug: 'Ibuprofen', dose: '' } },
  { texts: ['Ibuprofen', ' 400mg', ' pas buke '], pending: { drug: 'Ibuprofen', dose: '400mg', instructions: 'pas buke' } },
])('getPending answers $pending for $texts and changes nothing', async ({ texts, pending }) => {
  await renderEditor([]);
  const user = userEvent.setup();
  for (const [input, text] of [drug(), dose(), instructions()].map((input, index) => [input, texts[index]!] as const)) {
    if (text !== '') await user.type(input, text);
  }
  expect(handle.current?.getPending()).toEqual(pending);
  expect(items).toEqual([]);
  expect(recordDrugUsage).not.toHaveBeenCalled();
  expect((drug() as HTMLInputElement).value).toBe(texts[0]);
});
