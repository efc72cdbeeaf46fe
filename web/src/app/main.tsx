import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { getSetting } from '../db/ClinicDatabase';
import { applyStoredLanguage, setupTranslations } from '../i18n';
import '../index.css';
import { App } from './App';

// Longest wait for the first frame; a page that is not shown paints none.
const FIRST_PAINT_FALLBACK_MS = 1000;

/** Calls `run` once, after the frame that paints the first content put into `container`. */
function afterFirstPaint(container: HTMLElement, run: () => void): void {
  let ran = false;
  const runOnce = () => {
    if (ran) return;
    ran = true;
    run();
  };
  const observer = new MutationObserver(() => {
    observer.disconnect();
    if (document.visibilityState === 'hidden') return runOnce();
    // A frame's callbacks run before its style, layout and paint; a task queued from them
    // runs after the paint.
    requestAnimationFrame(() => setTimeout(runOnce, 0));
    setTimeout(runOnce, FIRST_PAINT_FALLBACK_MS);
  });
  observer.observe(container, { childList: true });
}

setupTranslations();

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
