import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import { enTranslation } from './en';
import { sqTranslation } from './sq';

export type { TranslationTree } from './en';
export { enTranslation, sqTranslation };

export type LanguageCode = 'sq' | 'en';

export const translationResources = {
  sq: { translation: sqTranslation },
  en: { translation: enTranslation },
} as const;

/**
 * Sets up the shared translation instance: Albanian first, English as fallback. Texts are
 * rendered by React as text, so i18next does no escaping of its own. Runs once, before the
 * first render; the tables are in place synchronously.
 */
export function setupTranslations(): typeof i18n {
  if (i18n.isInitialized) return i18n;
  void i18n.use(initReactI18next).init({
    resources: translationResources,
    lng: 'sq',
    fallbackLng: 'en',
    interpolation: { escapeValue: false },
    initAsync: false,
  });
  return i18n;
}

/**
 * Switches to the language stored in the settings, when one is stored. A failed read leaves
 * the interface in the language it has.
 */
export async function applyStoredLanguage(readStoredLanguage: () => Promise<string | null>): Promise<void> {
  let stored: string | null;
  try {
    stored = await readStoredLanguage();
  } catch (error) {
    console.error('Failed to read the stored language:', error);
    return;
  }
  if (stored) await i18n.changeLanguage(stored);
}

export { i18n };
