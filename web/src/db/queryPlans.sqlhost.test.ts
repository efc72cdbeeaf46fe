import { afterEach, expect, it } from 'vitest';
import { clinicStatements, startClinicDatabase, type SqlHost } from '../test/sqlHost';

// The reads of the schedule, the patient detail and the two lists, each as the data layer
// sends it, must find their rows through an index: without one SQLite reads and sorts the
// whole table on every call (tens of milliseconds at 100,000 rows).

let host: SqlHost | undefined;

afterEach(async () => {
  await host?.stop();
  host = undefined;
});

interface PlanStep {
  detail: string;
}

it('reads every schedule, patient-detail and list query through an index', async () => {
  const started = await startClinicDatabase();
  host = started.host;
  const { db } = started;
  const sql = clinicStatements(host);
  // A few rows, so that the statements have something to find (the plans do not depend on it).
  await sql.execute(
    "INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city) VALUES ('Ana', 'Gashi', 'P1', '1990-01-01', 'female', '044', 'Pejë')",
  );
  await sql.execute(
    "INSERT INTO visits (patient_name, phone, scheduled_at, patient_id) VALUES ('Ana', '044', '2099-01-05T09:00', 1)",
  );
  await sql.execute("INSERT INTO encounters (patient_name, phone, patient_id) VALUES ('Ana', '044', 1)");

  const cases: { name: string; call: () => Promise<unknown>; index: string }[] = [
    { name: 'getWeekVisits', call: () => db.getWeekVisits('2099-01-05', '2099-01-12'), index: 'idx_visits_scheduled_at' },
    { name: 'getUpcomingVisits', call: () => db.getUpcomingVisits(0, 20), index: 'idx_visits_scheduled_at' },
    { name: 'getUpcomingVisitsCount', call: () => db.getUpcomingVisitsCount(), index: 'idx_visits_scheduled_at' },
    { name: 'getPatientVisits', call: () => db.getPatientVisits(1), index: 'idx_visits_patient_id' },
    { name: 'getPatientEncounters', call: () => db.getPatientEncounters(1), index: 'idx_encounters_patient_id' },
    { name: 'getPatientsPage, no search', call: () => db.getPatientsPage(0, 20), index: 'idx_patients_updated_at' },
    { name: 'getEncountersPage, no search', call: () => db.getEncountersPage(0, 20), index: 'idx_encounters_created_at' },
    { name: 'getEncountersCount, no search', call: () => db.getEncountersCount(), index: 'idx_encounters_created_at' },
  ];

  const plans: Record<string, string[]> = {};
  for (const { name, call } of cases) {
    host.calls.length = 0;
    await call();
    expect(host.calls, name).toHaveLength(1);
    const { query, values } = host.calls[0]!.args as { query: string; values: unknown[] };
    const steps = await sql.select<PlanStep>(`EXPLAIN QUERY PLAN ${query}`, values);
    plans[name] = steps.map((step) => step.detail);
  }

  const expected = Object.fromEntries(cases.map(({ name, index }) => [name, index]));
  const found = Object.fromEntries(
    Object.entries(plans).map(([name, details]) => {
      // One step that reads the table by the index, and none that scans a table whole or
      // sorts the rows afterwards.
      const byIndex = details.find((detail) => new RegExp(`USING (COVERING )?INDEX ${expected[name]}\\b`).test(detail));
      const wholeOrSorted = details.filter((detail) => /^SCAN \w+$|TEMP B-TREE/.test(detail));
      return [name, byIndex && wholeOrSorted.length === 0 ? expected[name] : details.join('; ')];
    }),
  );
  expect(found).toEqual(expected);
});

it('answers the same rows by index as a read of the whole table, equal stamps included', async () => {
  const started = await startClinicDatabase();
  host = started.host;
  const { db } = started;
  const sql = clinicStatements(host);
  // Equal stamps and starts in several rows: their order must not depend on the plan.
  await sql.execute(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
     INSERT INTO patients (first_name, last_name, personal_number, date_of_birth, gender, phone, city, created_at, updated_at)
     SELECT 'P' || i, 'L', 'N' || i, '1990-01-01', 'other', '04' || i, 'Pejë',
            '2026-01-0' || (i % 3 + 1) || ' 10:00:00', '2026-02-0' || (i % 2 + 1) || ' 10:00:00' FROM n`,
  );
  await sql.execute(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
     INSERT INTO visits (patient_name, phone, scheduled_at, patient_id, created_at)
     SELECT 'V' || i, '04' || i, CASE WHEN i % 5 = 0 THEN NULL ELSE '2099-01-0' || (i % 2 + 5) || 'T09:00' END,
            1 + i % 2, '2026-01-01 10:00:00' FROM n`,
  );
  await sql.execute(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)
     INSERT INTO encounters (patient_name, phone, patient_id, created_at)
     SELECT 'E' || i, '04' || i, 1 + i % 2, '2026-01-0' || (i % 2 + 1) || ' 10:00:00' FROM n`,
  );

  const reads: { name: string; call: () => Promise<unknown>; table: string }[] = [
    { name: 'getWeekVisits', call: () => db.getWeekVisits('2099-01-05', '2099-01-12'), table: 'visits' },
    { name: 'getUpcomingVisits', call: () => db.getUpcomingVisits(0, 20), table: 'visits' },
    { name: 'getPatientVisits', call: () => db.getPatientVisits(1), table: 'visits' },
    { name: 'getPatientEncounters', call: () => db.getPatientEncounters(2), table: 'encounters' },
    { name: 'getPatientsPage, no search', call: () => db.getPatientsPage(0, 20), table: 'patients' },
  ];
  for (const { name, call, table } of reads) {
    host.calls.length = 0;
    const answer = await call();
    const { query, values } = host.calls[0]!.args as { query: string; values: unknown[] };
    const unindexed = query.replace(`FROM ${table} `, `FROM ${table} NOT INDEXED `);
    expect(unindexed, name).not.toBe(query);
    expect(answer, name).toEqual(await sql.select(unindexed, values));
  }
});
