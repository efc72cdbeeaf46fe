import {
  Button,
  Card,
  Input,
  Spinner,
  Table,
  TableBody,
  TableCell,
  TableHeader,
  TableHeaderCell,
  TableRow,
  Text,
  makeStyles,
  mergeClasses,
  tokens,
} from '@fluentui/react-components';
import {
  AddRegular,
  ArrowRightRegular,
  SearchRegular,
} from '@fluentui/react-icons';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { buttonKeys } from '../shared/buttonKeys';
import { PageHeader } from '../shared/PageHeader';
import { focusWhenReady, showMessage } from '../shared/showMessage';
import { Pager } from '../shared/Pager';
import { getPatientsCount, getPatientsPage, type PatientRow } from '../db/ClinicDatabase';
import { CopyableCell, isCopyable } from './CopyableCell';
import { useGridNavigation } from './useGridNavigation';

export const PATIENT_PAGE_SIZE = 20;
const SEARCH_DELAY_MS = 200;
const COPIED_MARK_MS = 1500;

export const genderAbbreviations: Readonly<Record<string, string>> = { male: 'M', female: 'F' };

/** The gender column's text: the abbreviation, or the stored value as it stands. */
function genderText(stored: string): string {
  // Own keys only: a stored text such as "constructor" must not reach the object's prototype.
  return Object.hasOwn(genderAbbreviations, stored) ? genderAbbreviations[stored]! : stored;
}

type CopyField = 'pn' | 'dob' | 'phone' | 'city';

const COLUMNS = ['name', 'personalNumber', 'dateOfBirth', 'gender', 'phone', 'city', 'actions'] as const;

/** The number of pages for `total` rows; an empty list still has its one page. */
export function pageCount(total: number): number {
  return Math.max(1, Math.ceil(total / PATIENT_PAGE_SIZE));
}

/**
 * A stored birth date (YYYY-MM-DD, the year possibly longer) in the system locale's date
 * format, with the year as stored, every digit of it: a format that shortens years would show
 * the year 90 as 1990. The calendar date is taken from its digits, so no time zone can move it
 * to another day; a text that is not such a date is shown as stored. `locale` defaults to the
 * system's.
 */
export function formatBirthDate(stored: string | null | undefined, locale?: string): string {
  if (!stored) return '';
  const match = /^(\d{4,})-(\d{2})-(\d{2})$/.exec(stored);
  if (!match) return stored;
  const [year, month, day] = [Number(match[1]), Number(match[2]) - 1, Number(match[3])];
  const date = new Date(2000, 0, 1);
  // setFullYear keeps years below 100 as written (the Date constructor maps them to 19xx).
  date.setFullYear(year, month, day);
  if (date.getFullYear() !== year || date.getMonth() !== month || date.getDate() !== day) return stored;
  return new Intl.DateTimeFormat(locale)
    .formatToParts(date)
    .map((part) => (part.type === 'year' ? match[1] : part.value))
    .join('');
}

const usePatientListStyles = makeStyles({
  loading: {
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    height: 'calc(100vh - 48px)',
    padding: tokens.spacingVerticalXXL,
    boxSizing: 'border-box',
  },
  container: {
    display: 'flex',
    flexDirection: 'column',
    boxSizing: 'border-box',
    height: 'calc(100vh - 48px)',
    overflow: 'hidden',
    padding: `${tokens.spacingVerticalL} ${tokens.spacingHorizontalXL}`,
    width: '100%',
    gap: tokens.spacingVerticalS,
  },
  searchBar: {
    display: 'flex',
    gap: tokens.spacingHorizontalM,
    alignItems: 'center',
    flexShrink: 0,
  },
  searchInput: {
    flexGrow: 1,
    maxWidth: '400px',
  },
  emptyCard: {
    textAlign: 'center',
    padding: tokens.spacingVerticalXXL,
  },
  // The toolkit's text sets its own alignment; the message stands centred in its card.
  emptyText: {
    textAlign: 'center',
  },
  emptyAction: {
    marginTop: tokens.spacingVerticalM,
    alignSelf: 'center',
  },
  tableCard: {
    flex: 1,
    minHeight: 0,
    overflow: 'auto',
  },
  // The columns size to their values. A personal number, birth date and phone number stay on
  // one line, whole up to 15 characters (longer ones end in an ellipsis); the name and the city
  // take what is left, the name first: at their narrowest 7.5em and 4em, as wide as their text
  // when the window allows. Cut values show whole as a tooltip.
  table: {
    // The toolkit's table lays out fixed columns.
    tableLayout: 'auto',
    width: '100%',
  },
  cell: {
    paddingLeft: tokens.spacingHorizontalXS,
    paddingRight: tokens.spacingHorizontalXS,
  },
  oneLine: {
    whiteSpace: 'nowrap',
  },
  // A grid track that is at least the minimum and at most the text's own width: the column
  // may shrink to the minimum, and grows to the whole text when there is room.
  nameBox: {
    display: 'grid',
    gridTemplateColumns: 'minmax(7.5em, max-content)',
  },
  cityBox: {
    display: 'grid',
    gridTemplateColumns: 'minmax(4em, max-content)',
  },
  // The name wraps at blanks and hyphens only, up to four lines, and claims at most 24em, so
  // that an odd long name leaves the other columns their room; a single word longer than the
  // column is clipped rather than broken.
  name: {
    maxWidth: '24em',
    color: tokens.colorBrandForeground1,
    fontWeight: 600,
    cursor: 'pointer',
    overflowWrap: 'normal',
    wordBreak: 'normal',
    display: '-webkit-box',
    WebkitBoxOrient: 'vertical',
    WebkitLineClamp: 4,
    overflow: 'hidden',
    ':hover': {
      textDecoration: 'underline',
    },
  },
  // Fifteen characters (a "+" is up to a quarter em wider than a digit) and the copy icon
  // with its gap.
  numberValue: {
    maxWidth: 'calc(15ch + 0.25em + 16px)',
  },
  genderText: {
    display: 'block',
    maxWidth: '4em',
    overflow: 'hidden',
    textOverflow: 'ellipsis',
    whiteSpace: 'nowrap',
  },
});

export interface PatientListScreenProps {
  onAddPatient: () => void;
  onViewPatient: (patientId: number) => void;
}

/**
 * The screen `patients`: registered patients a page at a time, most recently changed first,
 * with a search over names, personal number, phone and city.
 */
export function PatientListScreen({ onAddPatient, onViewPatient }: PatientListScreenProps) {
  const styles = usePatientListStyles();
  const { t } = useTranslation();
  const [rows, setRows] = useState<PatientRow[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(0);
  const [search, setSearch] = useState('');
  const [loading, setLoading] = useState(true);
  const [searching, setSearching] = useState(false);
  const [copiedKey, setCopiedKey] = useState<string | null>(null);
  const grid = useGridNavigation(rows.length, COLUMNS.length);

  // Loads are not cancelled, so answers may arrive out of order: only the latest request's
  // answers (count and rows together) reach the screen.
  const latestRequest = useRef(0);
  const searchTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const copyTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const load = async (pageToLoad: number, searchText: string, asSearch: boolean) => {
    const request = ++latestRequest.current;
    if (asSearch) setSearching(true);
    else setLoading(true);
    try {
      const [count, pageRows] = await Promise.all([
        getPatientsCount(searchText),
        getPatientsPage(pageToLoad, PATIENT_PAGE_SIZE, searchText),
      ]);
      if (request !== latestRequest.current) return;
      setTotal(count);
      setRows(pageRows);
      setPage(pageToLoad);
    } catch (error) {
      if (request !== latestRequest.current) return;
      console.error('Failed to load patients:', error);
      showMessage(t('patientList.messages.loadError'));
    } finally {
      if (request === latestRequest.current) {
        setLoading(false);
        setSearching(false);
      }
    }
  };

  // Opened after a registration (or from a hub card), the screen finds the focus on nothing:
  // its heading takes it, so the next Tab reaches the add button the registration started
  // from, and the list after it. The heading is drawn once the first page has loaded.
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    const active = document.activeElement;
    if (active === null || active === document.body) focusWhenReady(() => heading.current, { onlyWhileLost: true });
  }, []);

  useEffect(() => {
    void load(0, '', false);
    const timers = copyTimers.current;
    return () => {
      // Answers that arrive after the screen has gone have nowhere to go.
      latestRequest.current += 1;
      clearTimeout(searchTimer.current);
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
    };
    // Mount-only: the first page without a search.
  }, []);

  const onSearchChange = (text: string) => {
    setSearch(text);
    clearTimeout(searchTimer.current);
    searchTimer.current = setTimeout(() => void load(0, text, true), SEARCH_DELAY_MS);
  };

  const copy = (key: string, value: string) => {
    // The clipboard may be missing or refuse; the mark shows all the same.
    void Promise.resolve()
      .then(() => navigator.clipboard.writeText(value))
      .catch(() => {});
    setCopiedKey(key);
    const timer = setTimeout(() => {
      copyTimers.current.delete(timer);
      setCopiedKey(null);
    }, COPIED_MARK_MS);
    copyTimers.current.add(timer);
  };

  if (loading) {
    return (
      <div className={styles.loading}>
        <Spinner size="large" label={t('patientList.loading')} />
      </div>
    );
  }

  const pages = pageCount(total);
  /** A copyable value's cell: its copy button takes the cell's focus, or the cell itself when there is nothing to copy. */
  const copyCell = (
    row: PatientRow,
    rowIndex: number,
    col: number,
    field: CopyField,
    value: string | null,
    valueClass?: string,
  ) => {
    const key = `${row.id}-${field}`;
    const focus = grid.cellProps(rowIndex, col);
    const copyable = isCopyable(value);
    return (
      <TableCell role="gridcell" className={mergeClasses(styles.cell, styles.oneLine)} {...(copyable ? {} : focus)}>
        <div className={valueClass}>
          <CopyableCell
            value={value}
            copied={copiedKey === key}
            onCopy={(copied) => copy(key, copied)}
            tabIndex={focus.tabIndex}
            buttonProps={copyable ? focus : undefined}
          />
        </div>
      </TableCell>
    );
  };

  return (
    <div className={styles.container}>
      <PageHeader
        titleRef={heading}
        title={t('patientList.title')}
        style={{ marginBottom: tokens.spacingVerticalL }}
        actions={
          <Button appearance="primary" icon={<AddRegular />} onClick={() => onAddPatient()}>
            {t('patientList.addPatient')}
          </Button>
        }
      />

      <div className={styles.searchBar}>
        <Input
          className={styles.searchInput}
          value={search}
          placeholder={t('patientList.searchPlaceholder')}
          aria-label={t('patientList.searchPlaceholder')}
          contentBefore={searching ? <Spinner size="tiny" /> : <SearchRegular />}
          onChange={(_, data) => onSearchChange(data.value)}
        />
        <Text size={300}>{t('patientList.totalPatients', { count: total })}</Text>
      </div>

      {rows.length === 0 ? (
        <Card className={styles.emptyCard}>
          <Text size={500} weight="semibold" className={styles.emptyText}>
            {search !== '' ? t('patientList.noResults') : t('patientList.noPatients')}
          </Text>
          {search === '' && (
            <Button
              appearance="primary"
              icon={<AddRegular />}
              className={styles.emptyAction}
              onClick={() => onAddPatient()}
            >
              {t('patientList.addFirstPatient')}
            </Button>
          )}
        </Card>
      ) : (
        <Card className={styles.tableCard}>
          <Table className={styles.table} {...grid.gridProps} aria-label={t('patientList.title')}>
            <TableHeader>
              <TableRow>
                {COLUMNS.map((column) => (
                  <TableHeaderCell
                    key={column}
                    role="columnheader"
                    className={styles.cell}
                  >
                    {t(`patientList.table.${column}`)}
                  </TableHeaderCell>
                ))}
              </TableRow>
            </TableHeader>
            <TableBody>
              {rows.map((row, rowIndex) => {
                const name = `${row.first_name} ${row.last_name}`;
                const open = () => onViewPatient(row.id);
                const gender = genderText(row.gender);
                return (
                  <TableRow key={row.id}>
                    <TableCell role="gridcell" className={styles.cell}>
                      <div className={styles.nameBox}>
                        <span
                          role="button"
                          {...grid.cellProps(rowIndex, 0)}
                          title={name}
                          className={styles.name}
                          onClick={open}
                          {...buttonKeys(open)}
                        >
                          {name}
                        </span>
                      </div>
                    </TableCell>
                    {copyCell(row, rowIndex, 1, 'pn', row.personal_number, styles.numberValue)}
                    {copyCell(row, rowIndex, 2, 'dob', formatBirthDate(row.date_of_birth))}
                    <TableCell role="gridcell" className={styles.cell} {...grid.cellProps(rowIndex, 3)}>
                      <span className={styles.genderText} title={gender}>
                        {gender}
                      </span>
                    </TableCell>
                    {copyCell(row, rowIndex, 4, 'phone', row.phone, styles.numberValue)}
                    {copyCell(row, rowIndex, 5, 'city', row.city, styles.cityBox)}
                    <TableCell role="gridcell" className={styles.cell}>
                      <Button
                        appearance="subtle"
                        size="small"
                        icon={<ArrowRightRegular />}
                        title={t('patientList.view')}
                        aria-label={t('patientList.view')}
                        {...grid.cellProps(rowIndex, 6)}
                        onClick={open}
                      />
                    </TableCell>
                  </TableRow>
                );
              })}
            </TableBody>
          </Table>
        </Card>
      )}

      {total > 0 && (
        <Pager
          page={page}
          pages={pages}
          onPrevious={() => void load(page - 1, search, false)}
          onNext={() => void load(page + 1, search, false)}
        />
      )}
    </div>
  );
}
