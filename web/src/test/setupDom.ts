import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { setupTranslations } from '../i18n';

setupTranslations();

// A query that waits for the screen polls until this limit: on a busy machine a render can take
// seconds, and a limit only decides how long a failing test takes to say so.
configure({ asyncUtilTimeout: 20_000 });

afterEach(() => {
  cleanup();
  delete globalThis.__SHELL_INTERNALS__;
});
