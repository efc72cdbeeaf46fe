import { Input, type InputOnChangeData, type InputProps } from '@fluentui/react-components';
import type { ChangeEvent, Ref } from 'react';

/** Phone inputs keep digits, plus and minus only, whether typed or pasted. */
export function filterPhone(text: string): string {
  return text.replace(/[^0-9+-]/g, '');
}

/** What a change reports: the filtered `value` the field shows, and the text as `typed`. */
export interface PhoneInputOnChangeData extends InputOnChangeData {
  typed: string;
}

export type PhoneInputProps = Omit<InputProps, 'type' | 'onChange'> & {
  ref?: Ref<HTMLInputElement>;
  onChange?: (event: ChangeEvent<HTMLInputElement>, data: PhoneInputOnChangeData) => void;
};

/**
 * The one telephone input: it takes what a toolkit `Input` takes and reports the filtered
 * text through `onChange`. When the filter removes characters, the filtered text is written
 * into the field here, with the caret placed after the last kept character the user typed or
 * pasted; left to React, the rewritten value would send the caret to the end, and the next
 * keystroke would land in the wrong place.
 */
export function PhoneInput({ onChange, ...props }: PhoneInputProps) {
  const handleChange = (event: ChangeEvent<HTMLInputElement>, data: InputOnChangeData) => {
    const input = event.currentTarget;
    const typed = data.value;
    const value = filterPhone(typed);
    if (value !== typed) {
      const caret = filterPhone(typed.slice(0, input.selectionStart ?? typed.length)).length;
      // The field then already shows the new value, so React has nothing to rewrite.
      input.value = value;
      input.setSelectionRange(caret, caret);
    }
    onChange?.(event, { value, typed });
  };
  return <Input {...props} type="tel" onChange={handleChange} />;
}
