import { Input, type InputProps } from '@fluentui/react-components';
import { useEffect, useRef, useState, type Ref } from 'react';
import { useTranslation } from 'react-i18next';
import { dateTextOf, dateValueOf } from './dateText';

export type DateInputProps = Omit<InputProps, 'type' | 'value' | 'defaultValue' | 'onChange'> & {
  ref?: Ref<HTMLInputElement>;
  /** YYYY-MM-DD, the empty text, or text typed that reads as no such date. */
  value: string;
  /** Called at every change with the value of `dateValueOf` for the text. */
  onChange: (value: string) => void;
};

/**
 * The one date field: a text input that reads the date day first (DD.MM.YYYY, also typed as
 * digits alone) and reports it as YYYY-MM-DD. The web view's own date input is not used: under
 * WebKitGTK it shows today's date in grey while empty, and digits typed without moving between
 * its parts are lost. An empty field shows only the format hint. The text stays as typed while
 * the field has the focus and is written as DD.MM.YYYY when it leaves, if it reads as a date.
 */
export function DateInput({ value, onChange, onBlur, placeholder, ...props }: DateInputProps) {
  const { t } = useTranslation();
  const [text, setText] = useState(() => dateTextOf(value));
  // The value this field last reported: any other value comes from outside (a reset, a record
  // loaded for editing) and replaces the text.
  const reported = useRef(value);

  useEffect(() => {
    if (value !== reported.current) {
      reported.current = value;
      setText(dateTextOf(value));
    }
  }, [value]);

  return (
    <Input
      {...props}
      type="text"
      autoComplete="off"
      placeholder={placeholder ?? t('dateField.placeholder')}
      value={text}
      onChange={(_, data) => {
        setText(data.value);
        reported.current = dateValueOf(data.value);
        onChange(reported.current);
      }}
      onBlur={(event) => {
        setText(dateTextOf(reported.current));
        onBlur?.(event);
      }}
    />
  );
}
