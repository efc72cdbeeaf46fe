import type { ParseKeys } from 'i18next';
import { i18n } from '../i18n';

/**
 * A text of the visit document in the language current at the moment of rendering. The
 * document is rendered outside the screen tree, so it reads the shared instance directly
 * instead of the screens' hook.
 */
export function pdfTranslate(key: ParseKeys): string {
  return i18n.t(key);
}
