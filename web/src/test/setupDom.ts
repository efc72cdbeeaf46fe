import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { setupTranslations } from '../i18n';

setupTranslations();

afterEach(() => {
  cleanup();
  delete globalThis.__SHELL_INTERNALS__;
});
