import { Field, Input, Text, makeStyles, mergeClasses, tokens } from '@fluentui/react-components';
import { SearchRegular } from '@fluentui/react-icons';
import {
  useEffect,
  useId,
  useRef,
  useState,
  type ChangeEvent,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { searchPatients, type PatientSummary } from '../db/ClinicDatabase';
import { PATIENT_SEARCH_INPUT } from './linkFocus';
import { MatchHighlight } from './MatchHighlight';

const SEARCH_DELAY_MS = 250;
const MIN_SEARCH_LENGTH = 2;

const useStyles = makeStyles({
  wrapper: {
    position: 'relative',
    marginTop: tokens.spacingVerticalM,
  },
  inputRow: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
  },
  input: {
    flexGrow: 1,
    minWidth: 0,
  },
  results: {
    position: 'absolute',
    top: '100%',
    left: 0,
    right: 0,
    marginTop: '2px',
    backgroundColor: tokens.colorNeutralBackground1,
    border: `1px solid ${tokens.colorNeutralStroke1}`,
    borderRadius: tokens.borderRadiusMedium,
    overflowY: 'auto',
  },
  resultItem: {
    display: 'flex',
    flexDirection: 'column',
    padding: `${tokens.spacingVerticalS} ${tokens.spacingHorizontalM}`,
    cursor: 'pointer',
    ':hover': { backgroundColor: tokens.colorNeutralBackground1Hover },
  },
  highlighted: {
    backgroundColor: tokens.colorNeutralBackground1Hover,
  },
  secondLine: {
    color: tokens.colorNeutralForeground3,
  },
});

export interface PatientSearchBoxProps {
  label: string;
  hint: string;
  placeholder: string;
  /** Called with the patient picked from the list; the box then empties itself. */
  onSelect: (patient: PatientSummary) => void;
  /** Stands right of the input inside the same field; the input takes the remaining width. */
  besideInput?: ReactNode;
  /** Stacking order of the result list over the host's content. */
  listZIndex: number;
  /** Shadow of the result list, a shadow token's value. */
  listShadow: string;
  /** Maximum height of the result list in pixels; taller content scrolls. */
  listMaxHeight: number;
}

/**
 * The search field that links a record to a registered patient: searches 250 ms after the last
 * change once the trimmed text has two characters, lists at most ten matches under the field,
 * and picks one by a mouse press or by the arrow keys and Enter.
 */
export function PatientSearchBox({
  label,
  hint,
  placeholder,
  onSelect,
  besideInput,
  listZIndex,
  listShadow,
  listMaxHeight,
}: PatientSearchBoxProps) {
  const styles = useStyles();
  const listId = useId();
  const [text, setText] = useState('');
  const [results, setResults] = useState<PatientSummary[]>([]);
  const [open, setOpen] = useState(false);
  const [highlighted, setHighlighted] = useState(-1);
  const pendingSearch = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  // The trimmed text an answer must still match to be shown; a late answer for an earlier
  // text, or one that arrives after the text fell under two characters, is dropped.
  const searchedText = useRef('');
  const wrapper = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);

  const cancelPendingSearch = () => {
    clearTimeout(pendingSearch.current);
    pendingSearch.current = undefined;
  };

  useEffect(() => cancelPendingSearch, []);

  useEffect(() => {
    const closeOnPressOutside = (event: MouseEvent) => {
      if (!wrapper.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', closeOnPressOutside);
    return () => document.removeEventListener('mousedown', closeOnPressOutside);
  }, []);

  useEffect(() => {
    if (highlighted < 0) return;
    list.current?.children[highlighted]?.scrollIntoView?.({ block: 'nearest' });
  }, [highlighted]);

  const onChange = (event: ChangeEvent<HTMLInputElement>) => {
    const typed = event.target.value;
    const trimmed = typed.trim();
    setText(typed);
    setHighlighted(-1);
    cancelPendingSearch();
    searchedText.current = trimmed;
    if (trimmed.length < MIN_SEARCH_LENGTH) {
      searchedText.current = '';
      setResults([]);
      setOpen(false);
      return;
    }
    pendingSearch.current = setTimeout(() => {
      pendingSearch.current = undefined;
      searchPatients(trimmed).then(
        (found) => {
          if (searchedText.current !== trimmed) return;
          setResults(found);
          setOpen(found.length > 0);
        },
        (error: unknown) => console.error('Patient search failed:', error),
      );
    }, SEARCH_DELAY_MS);
  };

  const pick = (patient: PatientSummary) => {
    onSelect(patient);
    cancelPendingSearch();
    searchedText.current = '';
    setText('');
    setResults([]);
    setOpen(false);
    setHighlighted(-1);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (!open || results.length === 0) return;
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        setHighlighted((row) => Math.min(row + 1, results.length - 1));
        break;
      case 'ArrowUp':
        event.preventDefault();
        setHighlighted((row) => Math.max(row - 1, 0));
        break;
      case 'Enter':
        if (highlighted < 0) return;
        event.preventDefault();
        pick(results[highlighted]!);
        break;
      case 'Escape':
        // Not prevented: a dialog around the box closes on the same key.
        setOpen(false);
        setHighlighted(-1);
        break;
    }
  };

  const onFocus = () => {
    if (results.length > 0) setOpen(true);
  };

  const showList = open && results.length > 0;
  const optionId = (row: number) => `${listId}-option-${row}`;

  return (
    <div ref={wrapper} className={styles.wrapper}>
      <Field label={label} hint={hint}>
        {(fieldProps) => (
          <div className={styles.inputRow}>
            <Input
              {...fieldProps}
              {...PATIENT_SEARCH_INPUT}
              className={styles.input}
              value={text}
              placeholder={placeholder}
              contentBefore={<SearchRegular />}
              onChange={onChange}
              onKeyDown={onKeyDown}
              onFocus={onFocus}
              role="combobox"
              autoComplete="off"
              aria-autocomplete="list"
              aria-expanded={showList}
              aria-controls={showList ? listId : undefined}
              aria-activedescendant={showList && highlighted >= 0 ? optionId(highlighted) : undefined}
            />
            {besideInput}
          </div>
        )}
      </Field>
      {showList && (
        <div
          ref={list}
          id={listId}
          role="listbox"
          aria-label={label}
          className={styles.results}
          style={{ zIndex: listZIndex, boxShadow: listShadow, maxHeight: `${listMaxHeight}px` }}
        >
          {results.map((patient, row) => (
            <div
              key={patient.id}
              id={optionId(row)}
              role="option"
              aria-selected={row === highlighted}
              className={mergeClasses(styles.resultItem, row === highlighted && styles.highlighted)}
              onMouseDown={() => pick(patient)}
            >
              <Text weight="semibold">
                <MatchHighlight text={`${patient.firstName} ${patient.lastName}`} query={text} />
              </Text>
              <Text size={200} className={styles.secondLine}>
                <MatchHighlight text={`${patient.phone} · ${patient.personalNumber}`} query={text} />
              </Text>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
