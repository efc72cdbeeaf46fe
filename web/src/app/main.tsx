import { FluentProvider, webLightTheme } from '@fluentui/react-components';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { getSetting } from '../db/ClinicDatabase';
import { applyStoredLanguage, setupTranslations } from '../i18n';
import '../index.css';
import { App } from './App';

setupTranslations();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <FluentProvider theme={webLightTheme}>
      <App />
    </FluentProvider>
  </StrictMode>,
);

// The hub shows in Albanian at once and switches when the stored choice has been read.
void applyStoredLanguage(() => getSetting('language'));
