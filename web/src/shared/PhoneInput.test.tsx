import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { PhoneInput, filterPhone } from './PhoneInput';

function ControlledPhone({ initial, onValue }: { initial: string; onValue: (value: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <PhoneInput
      aria-label="Telefoni"
      value={value}
      onChange={(_, data) => {
        onValue(data.value);
        setValue(data.value);
      }}
    />
  );
}

function renderPhone(initial: string) {
  const onValue = vi.fn<(value: string) => void>();
  render(
    <FluentProvider theme={webLightTheme}>
      <ControlledPhone initial={initial} onValue={onValue} />
    </FluentProvider>,
  );
  return { input: screen.getByRole('textbox', { name: 'Telefoni' }) as HTMLInputElement, onValue };
}

describe('PhoneInput', () => {
  it.each([
    { name: 'a blank and a digit typed in the middle', start: '044123456', at: 3, keys: ' 9', value: '0449123456', caret: 4 },
    { name: 'a digit typed in the middle', start: '044123456', at: 3, keys: '9', value: '0449123456', caret: 4 },
    { name: 'a letter typed in the middle', start: '044123456', at: 3, keys: 'x', value: '044123456', caret: 3 },
    { name: 'a backspace in the middle', start: '044123456', at: 5, keys: '{Backspace}', value: '04413456', caret: 4 },
    { name: 'a delete in the middle', start: '044123456', at: 3, keys: '{Delete}', value: '04423456', caret: 3 },
    { name: 'digits typed at the end', start: '044', at: 3, keys: ' 12-3', value: '04412-3', caret: 7 },
  ])('keeps the caret where one types: $name', async ({ start, at, keys, value, caret }) => {
    const user = userEvent.setup();
    const { input } = renderPhone(start);
    await user.type(input, keys, { initialSelectionStart: at, initialSelectionEnd: at });
    expect(input).toHaveValue(value);
    expect([input.selectionStart, input.selectionEnd]).toEqual([caret, caret]);
  });

  it.each([
    { name: 'in the middle', start: '044123456', from: 3, to: 3, pasted: ' (9) 8', value: '04498123456', caret: 5 },
    { name: 'over a selection', start: '044123456', from: 3, to: 6, pasted: '+1 (2)', value: '044+12456', caret: 6 },
    { name: 'at the end', start: '044', from: 3, to: 3, pasted: ' 123 456 ', value: '044123456', caret: 9 },
    { name: 'into an empty field', start: '', from: 0, to: 0, pasted: '+1 (2) 3-4 x', value: '+123-4', caret: 6 },
  ])('cleans a paste and puts the caret after it: $name', async ({ start, from, to, pasted, value, caret }) => {
    const user = userEvent.setup();
    const { input, onValue } = renderPhone(start);
    await user.click(input);
    input.setSelectionRange(from, to);
    await user.paste(pasted);
    expect(input).toHaveValue(value);
    expect(onValue).toHaveBeenLastCalledWith(value);
    expect([input.selectionStart, input.selectionEnd]).toEqual([caret, caret]);
  });

  it('the caret keeps its place through the next keystroke', async () => {
    const user = userEvent.setup();
    const { input, onValue } = renderPhone('044123456');
    await user.type(input, ' 9', { initialSelectionStart: 3, initialSelectionEnd: 3 });
    await user.keyboard('8');
    expect(input).toHaveValue('04498123456');
    expect(onValue).toHaveBeenLastCalledWith('04498123456');
  });

  it('filters to digits, plus and minus', () => {
    expect(filterPhone('+383 (44) 123-456 ë')).toBe('+38344123-456');
    expect(filterPhone('٠١٢')).toBe('');
  });
});
