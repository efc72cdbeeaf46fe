import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clinicStatements, placeholderProblem, startClinicDatabase, type SqlHost } from '../test/sqlHost';
import type { NewVisit } from './visits';

type ClinicDatabaseModule = typeof import('./ClinicDatabase');

let host: SqlHost;
let db: ClinicDatabaseModule;

let select: ReturnType<typeof clinicStatements>['select'];
let execute: ReturnType<typeof clinicStatements>['execute'];

/** Inserts visits directly, as [start, status]; answers their ids in order. */
async function storeVisits(visits: [string | null, string][]): Promise<number[]> {
  const ids: number[] = [];
  for (const [start, status] of visits) {
    await execute("INSERT INTO visits (patient_name, phone, scheduled_at, status) VALUES ('Vizitor', '044', $1, $2)", [
      start,
      status,
    ]);
    ids.push((await select<{ id: number }>('SELECT max(id) AS id FROM visits'))[0]!.id);
  }
  return ids;
}

const previousZone = process.env.TZ;

beforeEach(async () => {
  ({ host, db } = await startClinicDatabase());
  ({ select, execute } = clinicStatements(host));
});

afterEach(async () => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  process.env.TZ = previousZone;
  await host?.stop();
});

describe('scheduleVisit', () => {
  const visitColumns =
    'patient_name, phone, scheduled_at, patient_id, duration_minutes, bp, heart_rate, temperature, spo2, weight, status';

  it.each<{ name: string; visit: (patientId: number) => NewVisit; stored: (patientId: number) => object }>([
    {
      name: 'a linked visit with every vital sign',
      visit: (patientId) => ({
        patientName: 'Arta Berisha',
        phone: '+38344123456',
        scheduledAt: '2026-12-14T09:15',
        patientId,
        durationMinutes: 60,
        bp: '120/80',
        heartRate: 72,
        temperature: 36.6,
        spo2: 98,
        weight: 70.5,
      }),
      stored: (patientId) => ({
        patient_name: 'Arta Berisha',
        phone: '+38344123456',
        scheduled_at: '2026-12-14T09:15',
        patient_id: patientId,
        duration_minutes: 60,
        bp: '120/80',
        heart_rate: 72,
        temperature: 36.6,
        spo2: 98,
        weight: 70.5,
        status: 'scheduled',
      }),
    },
    {
      name: 'empty texts, a 0 patient id and measured zeros',
      visit: () => ({ patientName: '  ', phone: '', scheduledAt: '', patientId: 0, bp: '', heartRate: 0, weight: 0 }),
      stored: () => ({
        patient_name: '  ',
        phone: '',
        scheduled_at: null,
        patient_id: null,
        duration_minutes: 15,
        bp: null,
        heart_rate: 0,
        temperature: null,
        spo2: null,
        weight: 0,
        status: 'scheduled',
      }),
    },
  ])('stores $name', async ({ visit, stored }) => {
    await execute(
      "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city) " +
        "VALUES ('Arta', 'Berisha', '1', '1990-01-01', 'female', '044', 'Prishtinë')",
    );
    const [{ patientId }] = (await select<{ patientId: number }>('SELECT max(id) AS patientId FROM patients')) as [
      { patientId: number },
    ];
    const id = await db.scheduleVisit(visit(patientId));
    expect(id).toBeGreaterThan(0);
    const [row] = await select(`SELECT ${visitColumns}, sync_id, device_id, needs_sync, updated_at FROM visits WHERE id = $1`, [id]);
    expect(row).toMatchObject(stored(patientId));
    const [device] = await select<{ value: string }>("SELECT value FROM settings WHERE key = 'device_id'");
    expect(row).toMatchObject({ device_id: device!.value, needs_sync: 1 });
    expect(row!.sync_id).toMatch(/^[0-9a-f-]{36}$/);
    expect(row!.updated_at).toMatch(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  });

  it('rejects a patient id that names no patient, and stores nothing', async () => {
    const refused = await db
      .scheduleVisit({ patientName: 'Ana', phone: '044', scheduledAt: '2026-12-14T09:15', patientId: 999 })
      .catch((error: unknown) => error);
    expect(typeof refused).toBe('string');
    expect(refused).toContain('FOREIGN KEY');
    expect(await select('SELECT COUNT(*) AS n FROM visits')).toEqual([{ n: 0 }]);
  });
});

describe('getWeekVisits', () => {
  it('answers the seven days from Monday 00:00 to Sunday 23:45, not cancelled, in start order', async () => {
    const [sunday, monday, , completed] = await storeVisits([
      ['2026-12-20T23:45', 'scheduled'],
      ['2026-12-14T00:00', 'scheduled'],
      ['2026-12-16T10:00', 'cancelled'],
      ['2026-12-16T09:00', 'completed'],
      ['2026-12-21T00:00', 'scheduled'],
      ['2026-12-13T23:59', 'scheduled'],
      [null, 'scheduled'],
    ]);
    const week = await db.getWeekVisits('2026-12-14', '2026-12-21');
    expect(week.map((visit) => [visit.id, visit.scheduledAt, visit.status])).toEqual([
      [monday, '2026-12-14T00:00', 'scheduled'],
      [completed, '2026-12-16T09:00', 'completed'],
      [sunday, '2026-12-20T23:45', 'scheduled'],
    ]);
    expect(Object.keys(week[0]!)).toEqual([
      'id', 'patientName', 'phone', 'scheduledAt', 'durationMinutes', 'status', 'createdAt', 'patientId', 'bp',
      'heartRate', 'temperature', 'spo2', 'weight',
    ]);
    expect((await db.getWeekVisits('2026-12-21', '2026-12-28')).map((visit) => visit.scheduledAt)).toEqual([
      '2026-12-21T00:00',
    ]);
  });
});

describe('the upcoming visits', () => {
  it.each(['Europe/Tirane', 'America/Los_Angeles'])(
    'at 10:30 in %s are the scheduled ones from the next minute on, counted by the same rule',
    async (zone) => {
      process.env.TZ = zone;
      const [, , blankEleven, eleven, , tomorrow] = await storeVisits([
        ['2026-12-14T10:00', 'scheduled'],
        ['2026-12-14T10:30', 'scheduled'],
        ['2026-12-14 11:00', 'scheduled'],
        ['2026-12-14T11:00', 'scheduled'],
        ['2026-12-14T12:00', 'cancelled'],
        ['2026-12-15T08:00', 'scheduled'],
        ['2026-12-14T12:00', 'completed'],
        ['2026-12-13T23:00', 'scheduled'],
        [null, 'scheduled'],
      ]);
      vi.useFakeTimers({ toFake: ['Date'] });
      vi.setSystemTime(new Date('2026-12-14T10:30:45'));

      const [page, count] = await Promise.all([db.getUpcomingVisits(0, 20), db.getUpcomingVisitsCount()]);
      expect(page.map((visit) => visit.id)).toEqual([blankEleven, eleven, tomorrow]);
      expect(count).toBe(3);

      vi.setSystemTime(new Date('2026-12-14T11:00:00'));
      expect((await db.getUpcomingVisits(0, 20)).map((visit) => visit.id)).toEqual([tomorrow]);
      expect(await db.getUpcomingVisitsCount()).toBe(1);
    },
  );

  it('pages 45 upcoming visits as 20, 20 and 5 in start order, the limit bound before the offset', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-14T10:30'));
    // Stored out of start order, three per start, so the pages must come from the ordering.
    const starts = Array.from({ length: 45 }, (_, index) => {
      const day = 15 + ((index * 7) % 15);
      return `2026-12-${String(day).padStart(2, '0')}T09:00`;
    });
    await storeVisits(starts.map((start) => [start, 'scheduled']));
    const pages = await Promise.all([0, 20, 40, 45].map((offset) => db.getUpcomingVisits(offset, 20)));
    expect(pages.map((page) => page.length)).toEqual([20, 20, 5, 0]);
    const all = pages.flat();
    expect(new Set(all.map((visit) => visit.id)).size).toBe(45);
    expect(all.map((visit) => visit.scheduledAt)).toEqual([...starts].sort());
    expect(await db.getUpcomingVisitsCount()).toBe(45);

    const secondPage = host.calls.find(({ args }) => (args.values as unknown[])?.[2] === 20);
    expect(secondPage?.args.values).toEqual(['2026-12-14T10:30', 20, 20]);
    expect(String(secondPage?.args.query)).toMatch(/LIMIT \$2 OFFSET \$3$/);
  });
});

describe('status changes', () => {
  it('cancel and complete whatever the status, leave updated_at alone and move the visit between the lists', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-14T08:00'));
    const [first, second] = await storeVisits([
      ['2026-12-14T09:00', 'scheduled'],
      ['2026-12-14T10:00', 'scheduled'],
    ]);
    await execute("UPDATE visits SET updated_at = '2000-01-01 00:00:00', needs_sync = 0");
    const rows = () => select('SELECT id, status, updated_at, needs_sync FROM visits ORDER BY id');
    const weekIds = async () => (await db.getWeekVisits('2026-12-14', '2026-12-21')).map((visit) => visit.id);

    await db.markVisitCompleted(first!);
    expect(await weekIds()).toEqual([first, second]);
    expect((await db.getUpcomingVisits(0, 20)).map((visit) => visit.id)).toEqual([second]);

    await db.cancelVisit(first!);
    await db.cancelVisit(second!);
    await db.cancelVisit(9999);
    expect(await rows()).toEqual([
      { id: first, status: 'cancelled', updated_at: '2000-01-01 00:00:00', needs_sync: 1 },
      { id: second, status: 'cancelled', updated_at: '2000-01-01 00:00:00', needs_sync: 1 },
    ]);
    expect(await weekIds()).toEqual([]);
    expect(await db.getUpcomingVisitsCount()).toBe(0);
  });
});

it('sends every visit value through numbered placeholders introduced in ascending order', async () => {
  await db.scheduleVisit({ patientName: 'Ana', phone: '044', scheduledAt: '2026-12-14T09:15', heartRate: 70 });
  await Promise.all([
    db.getWeekVisits('2026-12-14', '2026-12-21'),
    db.getUpcomingVisits(20, 20),
    db.getUpcomingVisitsCount(),
    db.markVisitCompleted(1),
    db.cancelVisit(1),
  ]);
  const problems = host.calls
    .map(({ args }) => placeholderProblem(String(args.query), args.values as unknown[]))
    .filter((problem) => problem !== null);
  expect(problems).toEqual([]);
  expect(host.calls).toHaveLength(6);
});
