import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyStoredLanguage, enTranslation, i18n, sqTranslation } from '.';

type Tree = { [key: string]: string | Tree };

function leaves(tree: Tree, prefix = ''): [string, string][] {
  return Object.entries(tree).flatMap(([name, value]) =>
    typeof value === 'string' ? [[prefix + name, value] as [string, string]] : leaves(value, `${prefix}${name}.`),
  );
}

describe('translation tables', () => {
  it('hold the same keys in both languages, each a non-empty text two or three names deep', () => {
    const en = leaves(enTranslation);
    const sq = leaves(sqTranslation);
    expect(sq.map(([key]) => key)).toEqual(en.map(([key]) => key));
    for (const [key, text] of [...en, ...sq]) {
      expect(key).toMatch(/^[a-z][A-Za-z0-9]*(\.[a-z][A-Za-z0-9]*){1,2}$/);
      expect(text.trim(), key).not.toBe('');
    }
  });

  // Every key with its English and Albanian text as the product's texts were written down, kept
  // apart from the tables, so that a change to either table shows here as a difference.
  const expected: Record<string, { en: string | null; sq: string | null }> = JSON.parse(
    readFileSync(join(import.meta.dirname, '..', 'test', 'fixtures', 'translations.json'), 'utf8'),
  );
  // Texts given only by what they say (the developer's name and story, the product's name in an
  // Albanian case form, an example address), so the copy holds null for them.
  const describedOnly = {
    en: ['about.developer.bio', 'about.contact.largerClinic', 'patientRegistration.fields.emailPlaceholder'],
    sq: ['home.about.description', 'about.developer.bio', 'about.contact.largerClinic', 'patientRegistration.fields.emailPlaceholder'],
  };

  // Messages added since the texts were written down: refusals that the web view used to show in
  // its own language or not at all (a day not in the calendar, an impossible vital sign), and an
  // image file that cannot be read.
  const added: Record<string, { en: string; sq: string }> = {
    'dateField.placeholder': { en: 'DD.MM.YYYY', sq: 'DD.MM.VVVV' },
    'dateField.unreadable': { en: 'Enter the date as DD.MM.YYYY', sq: 'Shkruani datën si DD.MM.VVVV' },
    'patientRegistration.yearFrom1900': {
      en: 'Enter a four-digit year from 1900 on',
      sq: 'Shkruani vitin me katër shifra, nga 1900 e tutje',
    },
    'patientRegistration.invalidEmail': { en: 'Enter a valid email address', sq: 'Shkruani një adresë email të vlefshme' },
    'dateField.noSuchDay': {
      en: 'This day is not in the calendar: check the day and the month',
      sq: 'Kjo ditë nuk është në kalendar: kontrolloni ditën dhe muajin',
    },
    'vitalSign.notANumber': { en: 'Enter a number', sq: 'Shkruani një numër' },
    'vitalSign.negative': { en: 'Enter a number of 0 or more', sq: 'Shkruani një numër 0 ose më të madh' },
    'vitalSign.above100': { en: 'Enter a value from 0 to 100', sq: 'Shkruani një vlerë nga 0 deri në 100' },
    'settings.fields.imageUnreadable': {
      en: 'The chosen file is not an image that can be read.',
      sq: 'Skedari i zgjedhur nuk është një imazh që mund të lexohet.',
    },
  };

  it.each(['en', 'sq'] as const)('hold every key with exactly its text (%s)', (lng) => {
    const table = Object.fromEntries(leaves(lng === 'en' ? enTranslation : sqTranslation));
    expect(Object.keys(expected)).toHaveLength(267);
    expect(Object.keys(table).sort()).toEqual([...Object.keys(expected), ...Object.keys(added)].sort());
    expect(Object.keys(expected).filter((key) => expected[key]![lng] === null)).toEqual(describedOnly[lng]);
    const withDescribedFromTable = Object.fromEntries([
      ...Object.entries(expected).map(([key, texts]) => [key, texts[lng] ?? table[key]]),
      ...Object.entries(added).map(([key, texts]) => [key, texts[lng]]),
    ]);
    expect(table).toEqual(withDescribedFromTable);
  });

  it('start in Albanian with English as the fallback', () => {
    expect(i18n.language).toBe('sq');
    expect(i18n.t('home.title')).toBe('Sistemi i Menaxhimit të Klinikës');
    expect(i18n.t('nav.home', { lng: 'en' })).toBe('Home');
  });

  // Texts whose look-alike characters (em dash, subscript two, degree sign, three full stops)
  // are easy to get wrong when typed.
  it.each([
    { lng: 'sq', key: 'scheduleVisit.newVisitFor', text: 'Vizitë e re \u2014 2026-12-14 09:15' },
    { lng: 'en', key: 'scheduleVisit.newVisitFor', text: 'New visit \u2014 2026-12-14 09:15' },
    { lng: 'sq', key: 'scheduleVisit.fields.spo2', text: 'SpO\u2082' },
    { lng: 'sq', key: 'scheduleVisit.fields.temperaturePlaceholder', text: '\u00b0C' },
    { lng: 'sq', key: 'scheduleVisit.buttons.cancelling', text: 'Duke anuluar...' },
    { lng: 'en', key: 'scheduleVisit.fields.linkPatientPlaceholder', text: 'Search patients...' },
    { lng: 'en', key: 'encounter.vitals.spo2', text: 'SpO\u2082' },
    { lng: 'sq', key: 'encounter.vitals.spo2', text: 'SpO\u2082' },
    { lng: 'sq', key: 'encounter.pdf.visitSummary', text: 'P\u00ebrmbledhje Vizite' },
    { lng: 'sq', key: 'encounter.soap.subjectiveHint', text: '\u00c7far\u00eb raporton pacienti (simptoma, ankesa, histori)' },
    { lng: 'en', key: 'encounter.soap.planPlaceholder', text: 'Medications prescribed, referrals, follow-up instructions...' },
    { lng: 'en', key: 'encounter.buttons.save', text: 'Finish Visit' },
    { lng: 'sq', key: 'encounter.buttons.save', text: 'P\u00ebrfundo Vizit\u00ebn' },
    { lng: 'sq', key: 'encounter.buttons.saving', text: 'Duke p\u00ebrfunduar...' },
    { lng: 'sq', key: 'encounter.vitals.heartRatePlaceholder', text: 'rr/min' },
    { lng: 'en', key: 'encounter.fields.phonePlaceholder', text: '+1 (555) 123-4567' },
    { lng: 'sq', key: 'encounter.fields.phonePlaceholder', text: '+383 XX XXX XXX' },
    { lng: 'sq', key: 'encounter.summary.title', text: 'P\u00ebrmbledhje e Vizit\u00ebs' },
    { lng: 'sq', key: 'encounter.prescriptions.drugPlaceholder', text: 'K\u00ebrko ose shkruani emrin e barit...' },
    { lng: 'sq', key: 'update.downloading', text: 'Duke shkarkuar p\u00ebrdit\u00ebsimin\u2026' },
    { lng: 'en', key: 'update.downloading', text: 'Downloading update\u2026' },
    { lng: 'sq', key: 'about.subtitle', text: 'Sanelo \u2014 Sistemi i Menaxhimit t\u00eb Klinik\u00ebs' },
    { lng: 'en', key: 'settings.buttons.saved', text: 'Saved \u2713' },
    { lng: 'sq', key: 'settings.buttons.saved', text: 'Ruajtur \u2713' },
    { lng: 'en', key: 'settings.data.importProgressTitle', text: 'Importing data\u2026' },
    { lng: 'sq', key: 'settings.data.clearing', text: 'Duke pastruar\u2026' },
    { lng: 'sq', key: 'settings.data.importDialogCount', text: 'Rezerva p\u00ebrmban: {{patients}} pacient\u00eb, {{visits}} vizita, {{encounters}} takime.' },
  ] as const)('write $key in $lng character for character', ({ lng, key, text }) => {
    expect(i18n.t(key, { lng, date: '2026-12-14 09:15' })).toBe(text);
  });

  it('fill placeholders without escaping and fall back key by key', async () => {
    const probe = i18n.cloneInstance({ forkResourceStore: true });
    probe.addResource('en', 'translation', 'probe.pct', 'Downloading update… {{pct}}%');
    probe.addResource('sq', 'translation', 'probe.pct', 'Duke shkarkuar përditësimin… {{pct}}%');
    probe.addResource('en', 'translation', 'probe.onlyEnglish', '<b>{{name}}</b> and {{missing}}');
    const t = probe.t as unknown as (key: string, values?: object) => string;

    expect(t('probe.pct', { pct: 37 })).toBe('Duke shkarkuar përditësimin… 37%');
    expect(t('probe.onlyEnglish', { name: '<i>Arta</i>', unused: 1 })).toBe('<b><i>Arta</i></b> and {{missing}}');
    expect(t('probe.nowhere')).toBe('probe.nowhere');
    await probe.changeLanguage('en');
    expect(t('probe.pct', { pct: 37 })).toBe('Downloading update… 37%');
  });
});

describe('applyStoredLanguage', () => {
  afterEach(async () => {
    vi.restoreAllMocks();
    await i18n.changeLanguage('sq');
  });

  it.each([
    { stored: 'en', title: 'Clinic Management System' },
    { stored: null, title: 'Sistemi i Menaxhimit të Klinikës' },
  ])('switches to the stored language ($stored)', async ({ stored, title }) => {
    await applyStoredLanguage(async () => stored);
    expect(i18n.t('home.title')).toBe(title);
  });

  it('stays in Albanian when the setting cannot be read', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await applyStoredLanguage(() => Promise.reject('database patients.db not loaded'));
    expect(i18n.language).toBe('sq');
  });
});
