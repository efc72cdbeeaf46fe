import { Accordion, Button, Card, Input, Spinner, Text, makeStyles, tokens } from '@fluentui/react-components';
import { ArrowDownloadRegular, SearchRegular } from '@fluentui/react-icons';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  getEncountersCount,
  getEncountersPage,
  getPatientById,
  initDatabase,
  type EncounterListItem,
} from '../db/ClinicDatabase';
import { saveTextFile } from '../shared/fileHandout';
import { PageHeader } from '../shared/PageHeader';
import { Pager } from '../shared/Pager';
import { PastVisitsEntry } from './PastVisitsEntry';
import { PastVisitsExportDialog } from './PastVisitsExportDialog';
import { pastVisitSnapshot } from './pastVisitsReprint';
import { printVisitDocument } from './printVisitDocument';
import { buildVisitsCsv, visitsCsvFileName } from './visitsCsv';

export const PAST_VISITS_PAGE_SIZE = 20;
const SEARCH_DELAY_MS = 200;

const CSV_FILE_TYPE = { description: 'CSV file', mediaType: 'text/csv', extension: '.csv' };
const CSV_FALLBACK_MEDIA_TYPE = 'text/csv;charset=utf-8;';

/** Performance entries of the export, read by its benchmark: the export set's read and the CSV's making. */
export const EXPORT_READ_MEASURE = 'sanelo:past-visits:export-read';
export const CSV_BUILD_MEASURE = 'sanelo:past-visits:csv';

const useStyles = makeStyles({
  page: {
    display: 'flex',
    flexDirection: 'column',
    boxSizing: 'border-box',
    width: '100%',
    height: 'calc(100vh - 48px)',
    overflow: 'hidden',
    padding: `${tokens.spacingVerticalL} ${tokens.spacingHorizontalXL}`,
    gap: tokens.spacingVerticalL,
  },
  toolbar: {
    display: 'flex',
    justifyContent: 'space-between',
    alignItems: 'center',
    gap: tokens.spacingHorizontalM,
    flexShrink: 0,
  },
  search: {
    flexGrow: 1,
    maxWidth: '400px',
    minWidth: 0,
  },
  total: {
    flexShrink: 0,
    color: tokens.colorNeutralForeground3,
  },
  exportButton: {
    flexShrink: 0,
  },
  empty: {
    padding: tokens.spacingVerticalXXL,
    textAlign: 'center',
    color: tokens.colorNeutralForeground3,
  },
  list: {
    flexGrow: 1,
    minHeight: 0,
    overflowY: 'auto',
    padding: tokens.spacingVerticalL,
  },
});

/** What one successful load put on screen; replaced whole, so entries, total and page always agree. */
interface LoadedList {
  entries: EncounterListItem[];
  total: number;
  page: number;
  /** The search text the list was read with, which the export reads again. */
  search: string;
}

/**
 * The screen `past-visits`: recorded consultations newest first, a page at a time, searched by
 * patient name or phone; each can be opened, printed again, and the list exported as CSV.
 * Thread: the page's one thread; loads, prints and the export answer whenever they arrive.
 */
export function PastVisitsScreen() {
  const styles = useStyles();
  const { t } = useTranslation();
  // Null until a load has succeeded: the empty texts speak only for a list that was read.
  const [list, setList] = useState<LoadedList | null>(null);
  const [search, setSearch] = useState('');
  const [loading, setLoading] = useState(true);
  const [searching, setSearching] = useState(false);
  const [printingIds, setPrintingIds] = useState<ReadonlySet<number>>(new Set());
  const [exportOpen, setExportOpen] = useState(false);
  const [exportSet, setExportSet] = useState<EncounterListItem[] | null>(null);
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');

  // Loads are not cancelled and may answer out of order: only the latest one reaches the screen.
  const latestLoad = useRef(0);
  const latestExportRead = useRef(0);
  const searchTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const load = async (page: number, searchText: string, asSearch: boolean) => {
    const request = ++latestLoad.current;
    if (asSearch) setSearching(true);
    else setLoading(true);
    try {
      const [total, entries] = await Promise.all([
        getEncountersCount(searchText),
        getEncountersPage(page, PAST_VISITS_PAGE_SIZE, searchText),
      ]);
      if (request === latestLoad.current) setList({ entries, total, page, search: searchText });
    } catch (error) {
      if (request === latestLoad.current) console.error('Failed to load encounters:', error);
    } finally {
      if (request === latestLoad.current) {
        setLoading(false);
        setSearching(false);
      }
    }
  };

  useEffect(() => {
    const mountLoad = latestLoad.current;
    initDatabase().then(
      () => {
        // A search typed meanwhile has already taken over.
        if (latestLoad.current === mountLoad) void load(0, '', false);
      },
      (error: unknown) => {
        console.error('Failed to initialize the database:', error);
        if (latestLoad.current === mountLoad) setLoading(false);
      },
    );
    return () => {
      // Answers that arrive after the screen has gone have nowhere to go.
      latestLoad.current += 1;
      latestExportRead.current += 1;
      clearTimeout(searchTimer.current);
    };
    // Mount only: the first page without a search.
  }, []);

  const onSearchChange = (text: string) => {
    setSearch(text);
    clearTimeout(searchTimer.current);
    searchTimer.current = setTimeout(() => void load(0, text, true), SEARCH_DELAY_MS);
  };

  // Stable, so the entries need not be drawn again when the list's other state changes.
  const print = useCallback(async (entry: EncounterListItem) => {
    setPrintingIds((ids) => new Set(ids).add(entry.id));
    try {
      await printVisitDocument(await pastVisitSnapshot(entry, getPatientById));
    } catch (error) {
      console.error('Failed to print encounter:', error);
    } finally {
      setPrintingIds((ids) => {
        const rest = new Set(ids);
        rest.delete(entry.id);
        return rest;
      });
    }
  }, []);
  const onPrint = useCallback((entry: EncounterListItem) => void print(entry), [print]);

  const openExport = async () => {
    if (!list) return;
    const read = ++latestExportRead.current;
    setExportSet(null);
    setExportOpen(true);
    let entries: EncounterListItem[] = [];
    const start = performance.now();
    try {
      entries = await getEncountersPage(0, list.total, list.search);
      performance.measure(EXPORT_READ_MEASURE, { start, end: performance.now() });
    } catch (error) {
      console.error('Failed to load encounters:', error);
    }
    if (read === latestExportRead.current) setExportSet(entries);
  };

  const closeExport = () => {
    latestExportRead.current += 1;
    setExportOpen(false);
  };

  const download = async () => {
    const start = performance.now();
    const { csv } = buildVisitsCsv(exportSet ?? [], from, to);
    performance.measure(CSV_BUILD_MEASURE, { start, end: performance.now() });
    // The outcome does not matter here: saved, handed out or cancelled, the dialog closes.
    await saveTextFile(csv, visitsCsvFileName(from, to), CSV_FILE_TYPE, CSV_FALLBACK_MEDIA_TYPE);
    closeExport();
  };

  const entries = list?.entries ?? [];
  const total = list?.total ?? 0;
  const page = list?.page ?? 0;
  const pages = Math.max(1, Math.ceil(total / PAST_VISITS_PAGE_SIZE));

  let body;
  if (loading) body = <Text>{t('pastVisits.loading')}</Text>;
  else if (entries.length > 0)
    body = (
      <Card className={styles.list}>
        <Accordion multiple collapsible>
          {entries.map((entry) => (
            <PastVisitsEntry
              key={entry.id}
              entry={entry}
              printing={printingIds.has(entry.id)}
              onPrint={onPrint}
            />
          ))}
        </Accordion>
      </Card>
    );
  else if (list)
    body = (
      <div className={styles.empty}>{search !== '' ? t('pastVisits.noResults') : t('pastVisits.noEncounters')}</div>
    );

  return (
    <div className={styles.page}>
      <PageHeader title={t('pastVisits.title')} subtitle={t('pastVisits.subtitle')} />

      <div className={styles.toolbar}>
        <Input
          className={styles.search}
          value={search}
          placeholder={t('pastVisits.searchPlaceholder')}
          aria-label={t('pastVisits.searchPlaceholder')}
          contentBefore={searching ? <Spinner size="tiny" /> : <SearchRegular />}
          onChange={(_, data) => onSearchChange(data.value)}
        />
        <Text size={200} className={styles.total}>
          {t('pastVisits.total', { count: total })}
        </Text>
        <Button
          appearance="outline"
          icon={<ArrowDownloadRegular />}
          className={styles.exportButton}
          disabled={entries.length === 0}
          onClick={() => void openExport()}
        >
          Export CSV
        </Button>
      </div>

      {body}

      {total > 0 && (
        <Pager
          page={page}
          pages={pages}
          busy={loading}
          onPrevious={() => void load(page - 1, search, false)}
          onNext={() => void load(page + 1, search, false)}
        />
      )}

      <PastVisitsExportDialog
        open={exportOpen}
        exportSet={exportSet}
        from={from}
        to={to}
        onFromChange={setFrom}
        onToChange={setTo}
        onDownload={() => void download()}
        onClose={closeExport}
      />
    </div>
  );
}
