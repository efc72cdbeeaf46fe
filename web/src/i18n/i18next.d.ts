import 'i18next';
import type { TranslationTree } from './en';

declare module 'i18next' {
  interface CustomTypeOptions {
    defaultNS: 'translation';
    resources: { translation: TranslationTree };
    strictKeyChecks: true;
  }
}
