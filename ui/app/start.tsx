import { StrictMode } from 'react';
import { createRoot, hydrateRoot } from 'react-dom/client';
import i18next from 'i18next';
import { hostDescriptor } from '../platform';
import { pageClient } from '../api';
import { createAppStores } from '../stores';
import { setupI18n } from '../shared';
import { readAgreementStatus } from '../shell';
import { App } from './App';
import { AGREEMENT_HINT_KEY, FIRST_SCREEN_ATTRIBUTE } from './firstScreen';

/**
 * True when the root holds the first screen drawn ahead of the scripts in the start's language,
 * with the agreement accepted last time: the page then takes it over instead of drawing it. Any
 * other markup there (another language, a hint that has gone since) is removed.
 */
export function takesOverFirstScreen(element: HTMLElement, language: string, storage: Storage | null): boolean {
  let accepted: boolean;
  try {
    accepted = storage?.getItem(AGREEMENT_HINT_KEY) === 'accepted';
  } catch {
    accepted = false;
  }
  const drawn = element.getAttribute(FIRST_SCREEN_ATTRIBUTE);
  element.removeAttribute(FIRST_SCREEN_ATTRIBUTE);
  if (drawn !== null && drawn === language && accepted) return true;
  element.replaceChildren();
  return false;
}

function pageStorage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/**
 * A difference between the first screen and the page's first render is a fault of the page: React
 * then draws the root again from scratch, which the user sees as a flash. It is reported as an
 * error, so that the tests that fail on any page error catch it.
 */
function reportRecoverable(error: unknown) {
  console.error('the first screen was drawn again:', error instanceof Error ? error.message : error);
}

/**
 * A file dropped on the window must not replace the page (the web view would
 * open it). Drops of files are refused everywhere; drags inside the page
 * carry no files and go on as usual.
 */
export function guardFileDrops(target: Window) {
  const refuseFiles = (event: DragEvent) => {
    if (event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files')) event.preventDefault();
  };
  target.addEventListener('dragover', refuseFiles);
  target.addEventListener('drop', refuseFiles);
}

/** Starts the main window's page. */
export function startMainPage(element: HTMLElement) {
  setupI18n();
  guardFileDrops(window);
  // Routes live in the page only: every start opens the home page.
  if (window.location.hash && window.location.hash !== '#/') {
    window.history.replaceState(null, '', window.location.pathname + window.location.search);
  }
  const client = pageClient();
  const stores = createAppStores(client);
  const serviceBase = hostDescriptor?.serviceBase ?? null;
  // The agreement decides what the page shows first: its read goes out before React's first
  // render, which it would otherwise wait for, and the two overlap.
  const agreement = readAgreementStatus(client.plugins.openStore);
  const takeOver = takesOverFirstScreen(element, i18next.language, pageStorage());
  const app = (
    <StrictMode>
      <App client={client} stores={stores} serviceBase={serviceBase} agreement={agreement} firstScreen={takeOver} />
    </StrictMode>
  );
  if (takeOver) hydrateRoot(element, app, { onRecoverableError: reportRecoverable });
  else createRoot(element).render(app);
}
