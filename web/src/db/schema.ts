/**
 * The clinic database's schema as this release writes it. Table and column names here are
 * constants of the data layer and enter SQL as text; nothing from a user ever reaches them.
 */

export type TableName = 'patients' | 'visits' | 'encounters' | 'settings' | 'services' | 'users' | 'drugs';

type ColumnList = readonly (readonly [column: string, definition: string])[];

interface TableDefinition {
  name: TableName;
  /** The columns a newly created table starts with, in order. */
  firstBlock: ColumnList;
  /** Table constraints written after the first block. */
  constraints?: readonly string[];
}

export const TABLES: readonly TableDefinition[] = [
  {
    name: 'patients',
    firstBlock: [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['first_name', 'TEXT NOT NULL'],
      ['last_name', 'TEXT NOT NULL'],
      ['personal_number', 'TEXT NOT NULL UNIQUE'],
      ['date_of_birth', 'TEXT NOT NULL'],
      ['gender', 'TEXT NOT NULL'],
      ['email', 'TEXT'],
      ['phone', 'TEXT NOT NULL'],
      ['city', 'TEXT NOT NULL'],
      ['blood_type', 'TEXT'],
      ['allergies', 'TEXT'],
      ['medical_history', 'TEXT'],
      ['created_at', 'DATETIME DEFAULT CURRENT_TIMESTAMP'],
      ['updated_at', 'DATETIME DEFAULT CURRENT_TIMESTAMP'],
    ],
  },
  {
    name: 'visits',
    firstBlock: [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['patient_name', 'TEXT NOT NULL'],
      ['phone', 'TEXT NOT NULL'],
      ['scheduled_at', 'DATETIME'],
      ['status', "TEXT NOT NULL DEFAULT 'scheduled'"],
      ['created_at', 'DATETIME DEFAULT CURRENT_TIMESTAMP'],
      ['updated_at', 'DATETIME DEFAULT CURRENT_TIMESTAMP'],
    ],
  },
  {
    name: 'encounters',
    firstBlock: [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['visit_id', 'INTEGER'],
      ['patient_name', 'TEXT NOT NULL'],
      ['phone', 'TEXT NOT NULL'],
      ['subjective', 'TEXT'],
      ['objective', 'TEXT'],
      ['assessment', 'TEXT'],
      ['plan', 'TEXT'],
      ['created_at', 'DATETIME DEFAULT CURRENT_TIMESTAMP'],
      ['updated_at', 'DATETIME DEFAULT CURRENT_TIMESTAMP'],
    ],
    constraints: ['FOREIGN KEY (visit_id) REFERENCES visits(id)'],
  },
  {
    name: 'settings',
    firstBlock: [
      ['key', 'TEXT PRIMARY KEY'],
      ['value', 'TEXT NOT NULL'],
    ],
  },
  {
    name: 'services',
    firstBlock: [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['name', 'TEXT NOT NULL'],
      ['code', "TEXT NOT NULL DEFAULT ''"],
      ['price', 'REAL NOT NULL DEFAULT 0'],
    ],
  },
  {
    name: 'users',
    firstBlock: [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['name', 'TEXT NOT NULL'],
      ['role', "TEXT NOT NULL DEFAULT 'doctor'"],
      ['color', "TEXT NOT NULL DEFAULT ''"],
    ],
  },
  {
    name: 'drugs',
    firstBlock: [
      ['id', 'INTEGER PRIMARY KEY AUTOINCREMENT'],
      ['name', 'TEXT NOT NULL UNIQUE COLLATE NOCASE'],
      ['weight', 'INTEGER NOT NULL DEFAULT 1'],
      ['last_used_at', 'DATETIME DEFAULT CURRENT_TIMESTAMP'],
    ],
  },
];

export function createTableStatement(table: TableDefinition): string {
  const parts = [
    ...table.firstBlock.map(([column, definition]) => `${column} ${definition}`),
    ...(table.constraints ?? []),
  ];
  return `CREATE TABLE IF NOT EXISTS ${table.name} (\n  ${parts.join(',\n  ')}\n)`;
}

const REPLICATION_COLUMNS: ColumnList = [
  ['sync_id', 'TEXT'],
  ['device_id', 'TEXT'],
  ['needs_sync', 'INTEGER DEFAULT 1'],
  ['synced_at', 'TEXT'],
];

/** The tables that carry the replication columns, in back-fill order. */
export const REPLICATED_TABLES = ['patients', 'visits', 'encounters', 'services', 'users'] as const;

export interface ColumnUpgrade {
  table: TableName;
  column: string;
  definition: string;
}

function upgrades(table: TableName, columns: ColumnList): ColumnUpgrade[] {
  return columns.map(([column, definition]) => ({ table, column, definition }));
}

/**
 * Columns that earlier releases lacked, added in place in this order. On an old database they
 * take these definitions, not those of the first block, so column order follows the file's
 * history.
 */
export const COLUMN_UPGRADES: readonly ColumnUpgrade[] = [
  ...upgrades('visits', [
    ['patient_id', 'INTEGER REFERENCES patients(id)'],
    ['duration_minutes', 'INTEGER NOT NULL DEFAULT 15'],
    ['bp', 'TEXT'],
    ['heart_rate', 'INTEGER'],
    ['temperature', 'REAL'],
    ['spo2', 'INTEGER'],
    ['weight', 'REAL'],
  ]),
  ...upgrades('encounters', [
    ['patient_id', 'INTEGER REFERENCES patients(id)'],
    ['prescriptions', 'TEXT'],
    ['recommendations', 'TEXT'],
    ['services', 'TEXT'],
    ['bp', 'TEXT'],
    ['heart_rate', 'INTEGER'],
    ['temperature', 'REAL'],
    ['spo2', 'INTEGER'],
    ['weight', 'REAL'],
  ]),
  ...upgrades('patients', REPLICATION_COLUMNS),
  ...upgrades('visits', [['updated_at', 'DATETIME'], ...REPLICATION_COLUMNS]),
  ...upgrades('encounters', REPLICATION_COLUMNS),
  ...upgrades('services', [
    ['price', 'REAL DEFAULT 0'],
    ['created_at', 'DATETIME'],
    ['updated_at', 'DATETIME'],
    ...REPLICATION_COLUMNS,
  ]),
  ...upgrades('users', [
    ['color', "TEXT NOT NULL DEFAULT ''"],
    ['created_at', 'DATETIME'],
    ['updated_at', 'DATETIME'],
    ...REPLICATION_COLUMNS,
  ]),
];

export const PLAIN_INDEXES: readonly string[] = [
  'CREATE INDEX IF NOT EXISTS idx_patients_last_name  ON patients(last_name)',
  'CREATE INDEX IF NOT EXISTS idx_patients_first_name ON patients(first_name)',
  'CREATE INDEX IF NOT EXISTS idx_patients_personal_number ON patients(personal_number)',
  'CREATE INDEX IF NOT EXISTS idx_patients_phone ON patients(phone)',
  'CREATE INDEX IF NOT EXISTS idx_patients_city  ON patients(city)',
  'CREATE INDEX IF NOT EXISTS idx_drugs_weight ON drugs(weight DESC, last_used_at DESC)',
  // The past-visits count and pages select and order by the stamp: without it every page sorts
  // the whole table (the last of 100,000 encounters took over a second).
  'CREATE INDEX IF NOT EXISTS idx_encounters_created_at ON encounters(created_at)',
  // The week and the upcoming list read a range of starts in start order.
  'CREATE INDEX IF NOT EXISTS idx_visits_scheduled_at ON visits(scheduled_at)',
  // A patient's visits and encounters, newest first: each index holds the rows of one patient
  // in the order the detail screen lists them, equal stamps in insertion order as a sort of
  // the whole table would leave them.
  'CREATE INDEX IF NOT EXISTS idx_visits_patient_id ON visits(patient_id, scheduled_at DESC, created_at DESC)',
  'CREATE INDEX IF NOT EXISTS idx_encounters_patient_id ON encounters(patient_id, created_at DESC)',
  // The unsearched patient list, last changed first: a page reads its twenty rows and no more.
  'CREATE INDEX IF NOT EXISTS idx_patients_updated_at ON patients(updated_at DESC, created_at DESC)',
];

/**
 * The name of the index that a "CREATE [UNIQUE] INDEX IF NOT EXISTS" statement makes, and the
 * text SQLite keeps for it in its schema: the statement without "IF NOT EXISTS".
 */
export function storedIndexSql(statement: string): { name: string; sql: string } {
  const match = /^CREATE (UNIQUE )?INDEX IF NOT EXISTS (\w+)(.*)$/s.exec(statement);
  if (!match) throw new Error(`not an index statement of the schema: ${statement}`);
  const [, unique = '', name = '', rest = ''] = match;
  return { name, sql: `CREATE ${unique}INDEX ${name}${rest}` };
}

/**
 * The unique `sync_id` indexes are dropped and built again, in table order, at a start that
 * does not find all of them stored exactly as these statements make them.
 */
export const SYNC_ID_INDEX_DROPS: readonly string[] = REPLICATED_TABLES.map(
  (table) => `DROP INDEX IF EXISTS idx_${table}_sync_id`,
);

export const SYNC_ID_INDEX_CREATES: readonly string[] = REPLICATED_TABLES.map(
  (table) => `CREATE UNIQUE INDEX IF NOT EXISTS idx_${table}_sync_id ON ${table}(sync_id)`,
);

/** Drug names offered by the prescription completion before any has been used. */
export const SEED_DRUG_NAMES: readonly string[] = [
  'Amoxicillin',
  'Amoxicillin + Clavulanate',
  'Azithromycin',
  'Ciprofloxacin',
  'Metronidazole',
  'Doxycycline',
  'Cefalexin',
  'Trimethoprim-Sulfamethoxazole',
  'Ibuprofen',
  'Paracetamol',
  'Aspirin',
  'Diclofenac',
  'Naproxen',
  'Tramadol',
  'Omeprazole',
  'Pantoprazole',
  'Ranitidine',
  'Metoclopramide',
  'Metformin',
  'Glibenclamide',
  'Sitagliptin',
  'Amlodipine',
  'Lisinopril',
  'Enalapril',
  'Metoprolol',
  'Atenolol',
  'Bisoprolol',
  'Atorvastatin',
  'Simvastatin',
  'Rosuvastatin',
  'Furosemide',
  'Hydrochlorothiazide',
  'Spironolactone',
  'Salbutamol',
  'Fluticasone',
  'Montelukast',
  'Budesonide',
  'Cetirizine',
  'Loratadine',
  'Desloratadine',
  'Vitamin D3',
  'Ferrous Sulfate',
  'Folic Acid',
  'Vitamin B12',
  'Warfarin',
  'Aspirin 100mg',
  'Clopidogrel',
  'Levothyroxine',
  'Prednisolone',
  'Methylprednisolone',
];
