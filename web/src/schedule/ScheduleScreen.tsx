import { Badge, Button, Spinner, Text, mergeClasses, tokens } from '@fluentui/react-components';
import {
  CalendarRegular,
  ChevronLeftRegular,
  ChevronRightRegular,
  ClockRegular,
  LinkRegular,
} from '@fluentui/react-icons';
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
  type RefObject,
  type UIEvent,
} from 'react';
import { useTranslation } from 'react-i18next';
import {
  cancelVisit,
  getUpcomingVisits,
  getUpcomingVisitsCount,
  getWeekVisits,
  initDatabase,
  type Visit,
} from '../db/ClinicDatabase';
import { PageHeader } from '../shared/PageHeader';
import { buttonKeys } from '../shared/buttonKeys';
import type { InitialPatient } from '../shared/screenContracts';
import { showMessage } from '../shared/showMessage';
import { VisitBookingDialog, type BookingRequest } from './VisitBookingDialog';
import { SlotVisitsDialog, VisitDialog } from './VisitDialogs';
import { useScheduleStyles } from './useScheduleStyles';
import {
  addDays,
  dayStartHour,
  formatShortDate,
  formatTime,
  formatTimeRange,
  formatWeekRange,
  isPastSlot,
  noOccupants,
  slotHeight,
  timeSlots,
  toDateKey,
  weekDays,
  weekOccupancy,
  weekStart,
  weekdayNames,
  type TimeSlot,
} from './week';

const upcomingPageSize = 20;
/** The sidebar asks for the next page once its end is this close. */
const loadMoreMargin = 40;
/** Where the current time of day stands below the top of the grid when the screen opens. */
const nowOffsetPx = 120;

export interface ScheduleScreenProps {
  onViewPatient: (patientId: number) => void;
  onNewEncounter: (patient: InitialPatient) => void;
}

interface ClickedSlot {
  day: Date;
  hour: number;
  minute: number;
  label: string;
}

/** Scroll position that shows the current time of day `nowOffsetPx` below the grid's top. */
function initialGridScroll(now: Date): number {
  const minutes = (now.getHours() - dayStartHour) * 60 + now.getMinutes();
  return Math.max(0, (minutes / 15) * slotHeight - nowOffsetPx);
}

/** The chip's text for a slot that several visits share. */
function crowdedSlotText(count: number): string {
  return `${count} visits`;
}

/**
 * One week of 15-minute slots with the visits booked in them, and the upcoming visits beside
 * it. Answers can arrive out of order: only the latest week load and the latest page load are
 * applied, and only the latest page load clears the loading flag.
 */
export function ScheduleScreen({ onViewPatient, onNewEncounter }: ScheduleScreenProps) {
  const { t } = useTranslation();
  const styles = useScheduleStyles();

  const [databaseReady, setDatabaseReady] = useState(false);
  const [shownWeek, setShownWeek] = useState(() => weekStart(new Date()));
  const [weekVisits, setWeekVisits] = useState<Visit[]>([]);
  const [upcoming, setUpcoming] = useState<Visit[]>([]);
  const [upcomingTotal, setUpcomingTotal] = useState(0);
  const [loading, setLoading] = useState(false);

  const [clickedSlot, setClickedSlot] = useState<ClickedSlot | null>(null);
  // The visit and crowded-slot dialogs are open exactly while their state is set.
  const [slotDialog, setSlotDialog] = useState<{ visits: Visit[]; title: string } | null>(null);
  const [selectedVisit, setSelectedVisit] = useState<Visit | null>(null);
  const [cancelling, setCancelling] = useState(false);
  const [booking, setBooking] = useState<{ open: boolean; request: BookingRequest; opening: number }>(() => ({
    open: false,
    request: { day: new Date(), slotLabel: '' },
    opening: 0,
  }));

  const shownWeekNow = useRef(shownWeek);
  shownWeekNow.current = shownWeek;
  const latestWeekLoad = useRef(0);
  const latestPageLoad = useRef(0);
  const loadingNow = useRef(false);
  const nextOffset = useRef(0);

  const loadWeek = useCallback(async (week: Date) => {
    const load = ++latestWeekLoad.current;
    try {
      const visits = await getWeekVisits(toDateKey(week), toDateKey(addDays(week, 7)));
      if (load === latestWeekLoad.current) setWeekVisits(visits);
    } catch (error) {
      console.error('Failed to load the week:', error);
    }
  }, []);

  const loadPage = useCallback(async (offset: number, append: boolean) => {
    const load = ++latestPageLoad.current;
    loadingNow.current = true;
    setLoading(true);
    try {
      const [rows, count] = await Promise.all([
        getUpcomingVisits(offset, upcomingPageSize),
        offset === 0 ? getUpcomingVisitsCount() : undefined,
      ]);
      if (load !== latestPageLoad.current) return;
      setUpcoming((loaded) => (append ? [...loaded, ...rows] : rows));
      if (count !== undefined) setUpcomingTotal(count);
      nextOffset.current = offset + rows.length;
    } catch (error) {
      console.error('Failed to load the upcoming visits:', error);
    } finally {
      if (load === latestPageLoad.current) {
        loadingNow.current = false;
        setLoading(false);
      }
    }
  }, []);

  // Loads report their own failures, so the refresh after a stored change never rejects.
  const refresh = useCallback(async () => {
    await loadWeek(shownWeekNow.current);
    await loadPage(0, false);
  }, [loadWeek, loadPage]);

  useEffect(() => {
    let shown = true;
    initDatabase().then(
      () => {
        if (!shown) return;
        setDatabaseReady(true);
        void loadPage(0, false);
      },
      (error: unknown) => console.error('Failed to open the database:', error),
    );
    return () => {
      shown = false;
    };
  }, [loadPage]);

  useEffect(() => {
    if (databaseReady) void loadWeek(shownWeek);
  }, [databaseReady, shownWeek, loadWeek]);

  const gridBody = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (gridBody.current) gridBody.current.scrollTop = initialGridScroll(new Date());
  }, []);

  const onListScroll = (event: UIEvent<HTMLDivElement>) => {
    if (loadingNow.current || upcoming.length >= upcomingTotal) return;
    const list = event.currentTarget;
    if (list.scrollTop + list.clientHeight >= list.scrollHeight - loadMoreMargin) {
      void loadPage(nextOffset.current, true);
    }
  };

  // The grid's handlers stay the same from one drawing to the next, so that a cell whose own
  // values did not change is not drawn again.
  const openBooking = useCallback(
    (day: Date, slotLabel: string) =>
      setBooking((current) => ({ open: true, request: { day, slotLabel }, opening: current.opening + 1 })),
    [],
  );

  const openVisit = useCallback((visit: Visit) => {
    setSelectedVisit(visit);
    setCancelling(false);
  }, []);

  const openChip = useCallback(
    (slot: ClickedSlot, occupants: readonly Visit[], dayIndex: number) => {
      setClickedSlot(slot);
      if (occupants.length === 1) {
        openVisit(occupants[0] as Visit);
      } else {
        const title = `${slot.label} — ${weekdayNames[dayIndex]} ${slot.day.getDate()}`;
        setSlotDialog({ visits: [...occupants], title });
      }
    },
    [openVisit],
  );

  const clickedSlotBookable = clickedSlot !== null && !isPastSlot(clickedSlot.day, clickedSlot.hour, clickedSlot.minute);
  const bookClickedSlot = () => {
    if (!clickedSlot) return;
    setSelectedVisit(null);
    setSlotDialog(null);
    openBooking(clickedSlot.day, clickedSlot.label);
  };

  const cancelSelectedVisit = async () => {
    if (!selectedVisit) return;
    setCancelling(true);
    try {
      try {
        await cancelVisit(selectedVisit.id);
      } catch (error) {
        console.error('Failed to cancel the visit:', error);
        showMessage(t('scheduleVisit.messages.error'));
        return;
      }
      setSelectedVisit(null);
      await refresh();
    } finally {
      setCancelling(false);
    }
  };

  const newEncounterForSelected = () => {
    if (!selectedVisit) return;
    setSelectedVisit(null);
    const patient: InitialPatient = {
      patientName: selectedVisit.patientName ?? '',
      phone: selectedVisit.phone ?? '',
    };
    if (selectedVisit.patientId != null) patient.patientId = selectedVisit.patientId;
    onNewEncounter(patient);
  };

  const viewSelectedPatient = (patientId: number) => {
    setSelectedVisit(null);
    onViewPatient(patientId);
  };

  const currentWeekKey = toDateKey(weekStart(new Date()));
  const shownWeekKey = toDateKey(shownWeek);

  return (
    <div className={styles.root}>
      <div className={styles.calendarCol}>
        <PageHeader
          title={t('scheduleVisit.title')}
          subtitle={t('scheduleVisit.subtitle')}
          style={{ paddingBottom: tokens.spacingVerticalXS }}
        />
        <div className={styles.calendarNav}>
          <Button
            appearance="subtle"
            icon={<ChevronLeftRegular />}
            aria-label={formatWeekRange(addDays(shownWeek, -7))}
            onClick={() => setShownWeek((week) => addDays(week, -7))}
          />
          <div className={styles.weekLabel}>
            <Text size={400} weight="semibold" aria-live="polite">
              {formatWeekRange(shownWeek)}
            </Text>
            {shownWeekKey !== currentWeekKey && (
              <Button appearance="outline" size="small" onClick={() => setShownWeek(weekStart(new Date()))}>
                Today
              </Button>
            )}
          </div>
          <Button
            appearance="subtle"
            icon={<ChevronRightRegular />}
            aria-label={formatWeekRange(addDays(shownWeek, 7))}
            onClick={() => setShownWeek((week) => addDays(week, 7))}
          />
        </div>

        <WeekGrid
          week={shownWeek}
          visits={weekVisits}
          bodyRef={gridBody}
          onBook={openBooking}
          onChip={openChip}
        />

        <div className={styles.calendarFooter}>
          <Text size={200}>{t('scheduleVisit.clickDayHint')}</Text>
          {upcomingTotal > 0 && (
            <Badge color="brand" appearance="filled">
              {upcomingTotal} {t('scheduleVisit.scheduled')}
            </Badge>
          )}
        </div>
      </div>

      <aside className={styles.sidebarCol}>
        <div className={styles.sidebarHeader}>
          <Text size={300} weight="semibold">
            {t('scheduleVisit.upcoming')}
          </Text>
          {upcomingTotal > 0 && (
            <Badge color="brand" appearance="tint" size="small">
              {upcomingTotal}
            </Badge>
          )}
        </div>
        {upcoming.length === 0 && !loading ? (
          <div className={styles.sidebarEmpty}>
            <CalendarRegular fontSize={24} />
            <Text size={200}>{t('scheduleVisit.noUpcoming')}</Text>
          </div>
        ) : (
          <div className={styles.sidebarList} onScroll={onListScroll} data-testid="upcoming-list">
            {upcoming.map((visit) => (
              <button
                key={visit.id}
                type="button"
                className={styles.sidebarItem}
                onClick={() => {
                  setClickedSlot(null);
                  openVisit(visit);
                }}
              >
                <span className={styles.sidebarItemRow}>
                  {visit.patientId != null && <LinkRegular fontSize={11} className={styles.brandIcon} />}
                  <Text size={300} weight="semibold" className={styles.sidebarItemName}>
                    {visit.patientName}
                  </Text>
                </span>
                <span className={mergeClasses(styles.sidebarItemRow, styles.sidebarItemMeta)}>
                  <ClockRegular fontSize={11} />
                  <Text size={100}>
                    {formatShortDate(visit.scheduledAt ?? '')} · {formatTime(visit.scheduledAt ?? '')}
                  </Text>
                </span>
              </button>
            ))}
            {loading && (
              <div className={styles.sidebarSpinner}>
                <Spinner size="tiny" />
              </div>
            )}
          </div>
        )}
      </aside>

      {/* Each dialog is mounted only while open, so a closing one never lingers beside the next. */}
      {selectedVisit && (
        <VisitDialog
          visit={selectedVisit}
          cancelling={cancelling}
          onSchedule={clickedSlotBookable ? bookClickedSlot : null}
          onClose={() => setSelectedVisit(null)}
          onViewPatient={viewSelectedPatient}
          onNewEncounter={newEncounterForSelected}
          onCancelVisit={() => void cancelSelectedVisit()}
        />
      )}
      {slotDialog && (
        <SlotVisitsDialog
          title={slotDialog.title}
          visits={slotDialog.visits}
          onSchedule={clickedSlotBookable ? bookClickedSlot : null}
          onClose={() => setSlotDialog(null)}
          onOpenVisit={(visit) => {
            setSlotDialog(null);
            openVisit(visit);
          }}
        />
      )}
      {booking.open && (
        <VisitBookingDialog
          open
          request={booking.request}
          opening={booking.opening}
          onOpenChange={(open) => setBooking((current) => ({ ...current, open }))}
          refresh={refresh}
        />
      )}
    </div>
  );
}

/**
 * The grid cell that stands for `now` in the week that begins at `week`: today's column and the
 * slot that holds the time (the first or last slot before or after the day's slots); the first
 * cell for any other week.
 */
export function entryCell(week: Date, now: Date = new Date()): { row: number; column: number } {
  if (toDateKey(weekStart(now)) !== toDateKey(week)) return { row: 0, column: 0 };
  const column = (now.getDay() + 6) % 7;
  const minutes = now.getHours() * 60 + now.getMinutes();
  const later = timeSlots.findIndex((slot) => slot.hour * 60 + slot.minute > minutes);
  const row = later === -1 ? timeSlots.length - 1 : Math.max(0, later - 1);
  return { row, column };
}

interface WeekGridProps {
  week: Date;
  visits: readonly Visit[];
  bodyRef: RefObject<HTMLDivElement | null>;
  onBook: (day: Date, slotLabel: string) => void;
  onChip: (slot: ClickedSlot, occupants: readonly Visit[], dayIndex: number) => void;
}

/** The class names of the grid's cells and chips, each composed once per drawing of the grid. */
interface GridClasses {
  /** A slot cell's classes by whether its slot starts a full hour, lies in today's column, has begun. */
  slotCell: (fullHour: boolean, today: boolean, past: boolean) => string;
  chip: string;
  mutedChip: string;
  chipName: string;
  chipLink: string;
}

function useGridClasses(): GridClasses {
  const styles = useScheduleStyles();
  return useMemo(() => {
    const slotCells = new Map<number, string>();
    return {
      slotCell: (fullHour, today, past) => {
        const key = (fullHour ? 1 : 0) + (today ? 2 : 0) + (past ? 4 : 0);
        let className = slotCells.get(key);
        if (className === undefined) {
          className = mergeClasses(
            styles.slotCell,
            fullHour && styles.slotCellHour,
            today && styles.slotCellToday,
            past && styles.slotCellPast,
          );
          slotCells.set(key, className);
        }
        return className;
      },
      chip: mergeClasses(styles.visitChip),
      mutedChip: mergeClasses(styles.visitChip, styles.visitChipCompleted),
      chipName: styles.chipName,
      chipLink: styles.chipLink,
    };
  }, [styles]);
}

/**
 * The week's slots as a grid. One cell is in the tab order at a time; the arrow keys move it,
 * Enter and Space act as a click (on the chip when the cell holds one).
 */
function WeekGrid({ week, visits, bodyRef, onBook, onChip }: WeekGridProps) {
  const styles = useScheduleStyles();
  const classes = useGridClasses();
  const days = useMemo(() => weekDays(week), [week]);
  const dayKeys = useMemo(() => days.map(toDateKey), [days]);
  // The visits in each slot, as occupancy[column][row], placed once per week answer rather than
  // at every focus move.
  const occupancy = useMemo(() => weekOccupancy(visits, days), [days, visits]);
  // The cell Tab enters the grid on: now's slot of today in the current week, else the week's
  // first slot. A new week starts again from its own entry cell.
  const [activeCell, setActiveCell] = useState(() => entryCell(week));
  const [activeWeek, setActiveWeek] = useState(week);
  if (activeWeek !== week) {
    setActiveWeek(week);
    setActiveCell(entryCell(week));
  }
  const focusCell = useCallback((row: number, column: number) => setActiveCell({ row, column }), []);

  // Judged at each drawing; nothing redraws merely because time passes.
  const todayKey = toDateKey(new Date());

  const moveFocus = (event: KeyboardEvent<HTMLDivElement>) => {
    const steps: Record<string, [number, number]> = {
      ArrowUp: [-1, 0],
      ArrowDown: [1, 0],
      ArrowLeft: [0, -1],
      ArrowRight: [0, 1],
    };
    const step = steps[event.key];
    if (!step) return;
    event.preventDefault();
    const row = Math.min(timeSlots.length - 1, Math.max(0, activeCell.row + step[0]));
    const column = Math.min(6, Math.max(0, activeCell.column + step[1]));
    setActiveCell({ row, column });
    bodyRef.current?.querySelector<HTMLElement>(`[data-cell="${row}-${column}"]`)?.focus();
  };

  return (
    <div className={styles.weekWrapper} role="grid" aria-label={formatWeekRange(week)} onKeyDown={moveFocus}>
      <div className={styles.weekHeaderGrid} role="row">
        <div className={styles.timeGutter} role="columnheader" />
        {days.map((day, index) => {
          const today = dayKeys[index] === todayKey;
          return (
            <div
              key={dayKeys[index]}
              role="columnheader"
              className={mergeClasses(styles.dayHeaderCell, today && styles.dayHeaderToday)}
            >
              <Text size={100} weight="semibold" className={today ? styles.todayText : styles.dayName}>
                {weekdayNames[index]}
              </Text>
              <Text size={400} weight={today ? 'bold' : 'regular'} className={today ? styles.todayText : styles.dayNumber}>
                {day.getDate()}
              </Text>
            </div>
          );
        })}
      </div>
      <div className={styles.weekScrollBody} ref={bodyRef}>
        <div className={styles.weekGrid}>
          {timeSlots.map((slot, row) => {
            const fullHour = slot.minute === 0;
            return (
              <div key={slot.label} role="row" style={{ display: 'contents' }}>
                <div
                  role="rowheader"
                  aria-label={slot.label}
                  className={mergeClasses(styles.timeLabelCell, fullHour && styles.timeLabelHour)}
                >
                  {fullHour ? slot.label : null}
                </div>
                {days.map((day, column) => {
                  const past = isPastSlot(day, slot.hour, slot.minute);
                  return (
                    <SlotCell
                      // By column, not by date: a new week reuses the cells of the last one.
                      key={column}
                      day={day}
                      slot={slot}
                      row={row}
                      column={column}
                      past={past}
                      className={classes.slotCell(fullHour, dayKeys[column] === todayKey, past)}
                      occupants={occupancy[column]?.[row] ?? noOccupants}
                      active={activeCell.row === row && activeCell.column === column}
                      classes={classes}
                      onBook={onBook}
                      onChip={onChip}
                      onFocusCell={focusCell}
                    />
                  );
                })}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}

interface SlotCellProps {
  day: Date;
  slot: TimeSlot;
  row: number;
  column: number;
  past: boolean;
  className: string;
  occupants: readonly Visit[];
  /** Whether the cell is the grid's one cell in the tab order. */
  active: boolean;
  classes: GridClasses;
  onBook: (day: Date, slotLabel: string) => void;
  onChip: (slot: ClickedSlot, occupants: readonly Visit[], dayIndex: number) => void;
  onFocusCell: (row: number, column: number) => void;
}

/** One slot of one day; drawn again only when one of its own values changes. */
const SlotCell = memo(function SlotCell({
  day,
  slot,
  row,
  column,
  past,
  className,
  occupants,
  active,
  classes,
  onBook,
  onChip,
  onFocusCell,
}: SlotCellProps) {
  const dayLabel = `${weekdayNames[column]} ${day.getDate()} ${slot.label}`;
  const chipText =
    occupants.length === 1
      ? (occupants[0] as Visit).patientName
      : occupants.length > 1
        ? crowdedSlotText(occupants.length)
        : '';
  const openChip = () =>
    onChip({ day, hour: slot.hour, minute: slot.minute, label: slot.label }, occupants, column);
  const activate = () => {
    if (occupants.length > 0) openChip();
    else if (!past) onBook(day, slot.label);
  };
  return (
    <div
      role="gridcell"
      aria-label={chipText ? `${dayLabel}, ${chipText}` : dayLabel}
      aria-disabled={past && occupants.length === 0 ? true : undefined}
      data-cell={`${row}-${column}`}
      tabIndex={active ? 0 : -1}
      className={className}
      onFocus={() => {
        if (!active) onFocusCell(row, column);
      }}
      onClick={past ? undefined : () => onBook(day, slot.label)}
      {...buttonKeys(activate)}
    >
      {occupants.length > 0 && (
        <VisitChip
          occupants={occupants}
          muted={past || (occupants.length === 1 && (occupants[0] as Visit).status === 'completed')}
          classes={classes}
          onClick={openChip}
        />
      )}
    </div>
  );
});

interface VisitChipProps {
  occupants: readonly Visit[];
  muted: boolean;
  classes: GridClasses;
  onClick: () => void;
}

function VisitChip({ occupants, muted, classes, onClick }: VisitChipProps) {
  const className = muted ? classes.mutedChip : classes.chip;
  const handleClick = (event: MouseEvent) => {
    // The chip belongs to the visit, not to the free slot under it.
    event.stopPropagation();
    onClick();
  };
  if (occupants.length > 1) {
    return (
      <span className={className} onClick={handleClick}>
        {crowdedSlotText(occupants.length)}
      </span>
    );
  }
  const visit = occupants[0] as Visit;
  return (
    <span
      className={className}
      title={`${visit.patientName} · ${formatTimeRange(visit.scheduledAt ?? '', visit.durationMinutes)}`}
      onClick={handleClick}
    >
      <span className={classes.chipName}>{visit.patientName}</span>
      {visit.patientId != null && <LinkRegular className={classes.chipLink} />}
    </span>
  );
}
