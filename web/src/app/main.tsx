import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { getSetting } from '../db/ClinicDatabase';
import { applyStoredLanguage, setupTranslations } from '../i18n';
import '../index.css';
import { afterFirstPaint } from './afterFirstPaint';
import { App } from './App';
import { installModalFocusReturn } from './modalFocusReturn';

setupTranslations();
installModalFocusReturn();

const container = document.getElementById('root')!;
createRoot(container).render(
  <StrictMode>
    <FluentProvider theme={webLightTheme}>
      <App />
    </FluentProvider>
  </StrictMode>,
);

// The hub shows in Albanian at once and switches when the stored choice has been read. That
// read is the run's first database access, so it starts the database start-up. Each of its
// statements waits for the previous answer, and each answer for a free main thread: sent while
// the hub renders, they queued behind its render, style and paint one by one; sent after the
// hub's first frame, they run back to back and the database is ready no later.
afterFirstPaint(container, () => void applyStoredLanguage(() => getSetting('language')));
