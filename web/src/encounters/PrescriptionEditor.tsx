import { Badge, Button, Field, Input, Text, makeStyles, mergeClasses, tokens } from '@fluentui/react-components';
import { AddRegular, DeleteRegular } from '@fluentui/react-icons';
import {
  useEffect,
  useId,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type Ref,
} from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { getDrugs, recordDrugUsage } from '../db/ClinicDatabase';
import type { PrescriptionItem } from '../shared/visitRecord';

const useStyles = makeStyles({
  section: {
    marginTop: tokens.spacingVerticalL,
    paddingTop: tokens.spacingVerticalM,
    borderTop: `1px solid ${tokens.colorNeutralStroke2}`,
    display: 'flex',
    flexDirection: 'column',
    gap: tokens.spacingVerticalS,
  },
  header: {
    display: 'flex',
    alignItems: 'center',
    gap: tokens.spacingHorizontalS,
  },
  list: {
    display: 'flex',
    flexDirection: 'column',
    gap: '4px',
  },
  row: {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'space-between',
    padding: `${tokens.spacingVerticalXS} ${tokens.spacingHorizontalM}`,
    backgroundColor: tokens.colorNeutralBackground2,
    borderRadius: tokens.borderRadiusMedium,
    border: `1px solid ${tokens.colorNeutralStroke2}`,
    gap: tokens.spacingHorizontalS,
  },
  rowText: {
    display: 'flex',
    flexDirection: 'column',
    gap: '1px',
    minWidth: 0,
    overflowWrap: 'anywhere',
  },
  dose: {
    color: tokens.colorNeutralForeground3,
  },
  directions: {
    color: tokens.colorNeutralForeground2,
    fontStyle: 'italic',
  },
  entryGrid: {
    display: 'grid',
    gridTemplateColumns: '2fr 1fr',
    gap: tokens.spacingVerticalS,
    marginTop: tokens.spacingVerticalXS,
  },
  addRow: {
    display: 'flex',
    justifyContent: 'flex-end',
  },
  drugWrapper: {
    position: 'relative',
  },
  drugInput: {
    boxSizing: 'border-box',
    width: '100%',
    height: '32px',
    fontFamily: tokens.fontFamilyBase,
    fontSize: tokens.fontSizeBase300,
    lineHeight: tokens.lineHeightBase300,
    color: tokens.colorNeutralForeground1,
    backgroundColor: tokens.colorNeutralBackground1,
    border: `1px solid ${tokens.colorNeutralStroke1}`,
    borderBottomColor: tokens.colorNeutralStrokeAccessible,
    borderRadius: tokens.borderRadiusMedium,
    padding: `0 ${tokens.spacingHorizontalMNudge}`,
    outline: 'none',
    '::placeholder': { color: tokens.colorNeutralForeground4 },
    ':focus': {
      borderTopColor: tokens.colorCompoundBrandStroke,
      borderRightColor: tokens.colorCompoundBrandStroke,
      borderBottomColor: tokens.colorCompoundBrandStroke,
      borderLeftColor: tokens.colorCompoundBrandStroke,
    },
  },
  ghost: {
    position: 'absolute',
    inset: 0,
    boxSizing: 'border-box',
    display: 'flex',
    alignItems: 'center',
    overflow: 'hidden',
    fontFamily: tokens.fontFamilyBase,
    fontSize: tokens.fontSizeBase300,
    lineHeight: tokens.lineHeightBase300,
    padding: `0 ${tokens.spacingHorizontalMNudge}`,
    border: '1px solid transparent',
    whiteSpace: 'pre',
    pointerEvents: 'none',
  },
  ghostTyped: {
    color: 'transparent',
  },
  ghostSuffix: {
    color: tokens.colorNeutralForeground4,
  },
  dropdown: {
    position: 'fixed',
    boxSizing: 'border-box',
    zIndex: 1000000,
    backgroundColor: tokens.colorNeutralBackground1,
    border: `1px solid ${tokens.colorNeutralStroke1}`,
    borderRadius: tokens.borderRadiusMedium,
    boxShadow: tokens.shadow16,
    padding: tokens.spacingVerticalXS,
    maxHeight: '240px',
    overflowY: 'auto',
    display: 'flex',
    flexDirection: 'column',
    gap: '1px',
  },
  option: {
    padding: `${tokens.spacingVerticalSNudge} ${tokens.spacingHorizontalS}`,
    borderRadius: tokens.borderRadiusMedium,
    cursor: 'pointer',
    fontFamily: tokens.fontFamilyBase,
    fontSize: tokens.fontSizeBase300,
    ':hover': { backgroundColor: tokens.colorNeutralBackground1Hover },
  },
  optionHighlighted: {
    backgroundColor: tokens.colorNeutralBackground1Selected,
    ':hover': { backgroundColor: tokens.colorNeutralBackground1Selected },
  },
});

/** What the encounter form asks of the editor when it saves. */
export interface PrescriptionEditorHandle {
  /** The item that adding would build from the entry fields now, or null; changes nothing. */
  getPending(): PrescriptionItem | null;
}

export interface PrescriptionEditorProps {
  /** The consultation's prescriptions, in the order added; the parent owns the list. */
  value: PrescriptionItem[];
  /** Called with the whole new list after an add or a removal. */
  onChange: (items: PrescriptionItem[]) => void;
  ref?: Ref<PrescriptionEditorHandle>;
}

/**
 * The item the three entry texts describe: trimmed, the instructions left out when empty, so
 * the stored JSON holds drug, dose and instructions in that order. Null without a drug.
 */
export function buildPrescriptionItem(drug: string, dose: string, instructions: string): PrescriptionItem | null {
  const name = drug.trim();
  if (name === '') return null;
  const item: PrescriptionItem = { drug: name, dose: dose.trim() };
  const directions = instructions.trim();
  if (directions !== '') item.instructions = directions;
  return item;
}

/** The drug names that continue the typed text (its start, any case); none for blank text. */
function drugCandidates(names: readonly string[], typed: string): string[] {
  if (typed.trim() === '') return [];
  const start = typed.toLowerCase();
  return names.filter((name) => name.toLowerCase().startsWith(start));
}

interface DropdownPosition {
  left: number;
  top: number;
  width: number;
}

/**
 * The prescriptions of one consultation: the list with remove buttons, and the entry fields
 * whose drug field completes names from the clinic's drug list, most used first. Adding an
 * item counts a use of its drug at once, without waiting for it.
 * Thread contract: the page's single event loop.
 */
export function PrescriptionEditor({ value, onChange, ref }: PrescriptionEditorProps) {
  const { t } = useTranslation();
  const styles = useStyles();
  const listboxId = useId();
  const [drugNames, setDrugNames] = useState<string[]>([]);
  const [drugText, setDrugText] = useState('');
  const [doseText, setDoseText] = useState('');
  const [instructionsText, setInstructionsText] = useState('');
  const [highlighted, setHighlighted] = useState(-1);
  const [listWanted, setListWanted] = useState(false);
  const [position, setPosition] = useState<DropdownPosition | null>(null);
  const drugInput = useRef<HTMLInputElement>(null);
  const dropdown = useRef<HTMLDivElement>(null);

  const loadDrugNames = () =>
    getDrugs().then(
      (rows) => setDrugNames(rows.map((row) => row.name)),
      // The suggestions stay as they were; nothing is for the user to act on.
      () => {},
    );

  useEffect(() => {
    void loadDrugNames();
  }, []);

  useImperativeHandle(ref, () => ({ getPending: () => buildPrescriptionItem(drugText, doseText, instructionsText) }), [
    drugText,
    doseText,
    instructionsText,
  ]);

  const candidates = drugCandidates(drugNames, drugText);
  const ghostCandidate = highlighted >= 0 ? candidates[highlighted] : candidates[0];
  const ghostSuffix =
    ghostCandidate !== undefined && ghostCandidate.length > drugText.length ? ghostCandidate.slice(drugText.length) : '';
  const dropdownOpen = listWanted && candidates.length > 0;

  useLayoutEffect(() => {
    if (!dropdownOpen) return;
    const measure = () => {
      const rect = drugInput.current?.getBoundingClientRect();
      if (rect) setPosition({ left: rect.left, top: rect.bottom + 2, width: rect.width });
    };
    measure();
    // Capture phase: scrolls of any inner container move the field too.
    window.addEventListener('scroll', measure, true);
    window.addEventListener('resize', measure);
    return () => {
      window.removeEventListener('scroll', measure, true);
      window.removeEventListener('resize', measure);
    };
  }, [dropdownOpen]);

  useEffect(() => {
    if (highlighted < 0) return;
    dropdown.current?.children[highlighted]?.scrollIntoView?.({ block: 'nearest' });
  }, [highlighted]);

  const accept = (name: string) => {
    setDrugText(name);
    setHighlighted(-1);
  };

  const add = () => {
    const item = buildPrescriptionItem(drugText, doseText, instructionsText);
    if (item === null) return;
    onChange([...value, item]);
    // The use counts now, even if the item is removed or the consultation never saved; the
    // list does not wait for it, and a failure leaves the item in place.
    recordDrugUsage(item.drug).then(loadDrugNames, () => {});
    setDrugText('');
    setDoseText('');
    setInstructionsText('');
  };

  const remove = (row: number) => onChange(value.filter((_, index) => index !== row));

  const onDrugKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    switch (event.key) {
      case 'ArrowDown':
        if (candidates.length === 0) return;
        event.preventDefault();
        setHighlighted(Math.min(highlighted + 1, candidates.length - 1));
        return;
      case 'ArrowUp':
        event.preventDefault();
        setHighlighted(Math.max(highlighted - 1, -1));
        return;
      case 'Tab':
        if (highlighted >= 0 && candidates[highlighted] !== undefined) {
          event.preventDefault();
          accept(candidates[highlighted]);
        } else if (ghostSuffix !== '' && ghostCandidate !== undefined) {
          event.preventDefault();
          accept(ghostCandidate);
        }
        return;
      case 'Enter':
        // Never the surrounding form's submit.
        event.preventDefault();
        if (highlighted >= 0 && candidates[highlighted] !== undefined) {
          event.stopPropagation();
          accept(candidates[highlighted]);
        } else {
          add();
        }
        return;
      case 'Escape':
        setHighlighted(-1);
        setListWanted(false);
        return;
    }
  };

  const addOnEnter = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    add();
  };

  const optionId = (index: number) => `${listboxId}-${index}`;

  return (
    <div className={styles.section}>
      <div className={styles.header}>
        <Text weight="semibold" size={300}>
          {t('encounter.prescriptions.title')}
        </Text>
        {value.length > 0 && (
          <Badge appearance="filled" color="informative">
            {value.length}
          </Badge>
        )}
      </div>
      {value.length > 0 && (
        <div className={styles.list} role="list" aria-label={t('encounter.prescriptions.title')}>
          {value.map((item, index) => {
            const directions = item.instructions !== undefined ? item.instructions : item.notes;
            return (
              <div key={index} className={styles.row} role="listitem">
                <div className={styles.rowText}>
                  <Text weight="semibold" size={300}>
                    {item.drug}
                  </Text>
                  {item.dose !== undefined && item.dose !== '' && (
                    <Text size={200} className={styles.dose}>
                      {item.dose}
                    </Text>
                  )}
                  {directions !== undefined && directions !== '' && (
                    <Text size={200} className={styles.directions}>
                      {directions}
                    </Text>
                  )}
                </div>
                <Button
                  appearance="subtle"
                  size="small"
                  icon={<DeleteRegular />}
                  aria-label={item.drug}
                  onClick={() => remove(index)}
                />
              </div>
            );
          })}
        </div>
      )}
      <div className={styles.entryGrid}>
        <Field label={t('encounter.prescriptions.drug')}>
          {(fieldProps) => (
            <div className={styles.drugWrapper}>
              <input
                {...fieldProps}
                ref={drugInput}
                className={styles.drugInput}
                value={drugText}
                placeholder={t('encounter.prescriptions.drugPlaceholder')}
                autoComplete="off"
                spellCheck={false}
                role="combobox"
                aria-autocomplete="list"
                aria-expanded={dropdownOpen}
                aria-controls={dropdownOpen ? listboxId : undefined}
                aria-activedescendant={dropdownOpen && highlighted >= 0 ? optionId(highlighted) : undefined}
                onChange={(event) => {
                  setDrugText(event.target.value);
                  setHighlighted(-1);
                }}
                onFocus={() => setListWanted(true)}
                onBlur={() => setListWanted(false)}
                onKeyDown={onDrugKeyDown}
              />
              {ghostSuffix !== '' && (
                <div className={styles.ghost} aria-hidden="true" data-testid="drug-ghost">
                  <span className={styles.ghostTyped}>{drugText}</span>
                  <span className={styles.ghostSuffix}>{ghostSuffix}</span>
                </div>
              )}
            </div>
          )}
        </Field>
        <Field label={t('encounter.prescriptions.dose')}>
          <Input
            value={doseText}
            placeholder={t('encounter.prescriptions.dosePlaceholder')}
            onChange={(_, data) => setDoseText(data.value)}
            onKeyDown={addOnEnter}
          />
        </Field>
      </div>
      <Field label={t('encounter.prescriptions.instructions')}>
        <Input
          value={instructionsText}
          placeholder={t('encounter.prescriptions.instructionsPlaceholder')}
          onChange={(_, data) => setInstructionsText(data.value)}
          onKeyDown={addOnEnter}
        />
      </Field>
      <div className={styles.addRow}>
        <Button appearance="outline" icon={<AddRegular />} disabled={drugText.trim() === ''} onClick={add}>
          {t('encounter.prescriptions.addButton')}
        </Button>
      </div>
      {dropdownOpen &&
        createPortal(
          <div
            ref={dropdown}
            id={listboxId}
            role="listbox"
            aria-label={t('encounter.prescriptions.drug')}
            className={styles.dropdown}
            style={position ? { left: position.left, top: position.top, width: position.width } : { visibility: 'hidden' }}
          >
            {candidates.map((name, index) => (
              <div
                key={name}
                id={optionId(index)}
                role="option"
                aria-selected={index === highlighted}
                className={mergeClasses(styles.option, index === highlighted && styles.optionHighlighted)}
                onMouseDown={(event) => {
                  // The drug field keeps its focus.
                  event.preventDefault();
                  accept(name);
                }}
              >
                {name}
              </div>
            ))}
          </div>,
          document.body,
        )}
    </div>
  );
}
