import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { hostDescriptor } from '../platform';
import { pageClient } from '../api';
import { createAppStores } from '../stores';
import { setupI18n } from '../shared';
import { App } from './App';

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
  createRoot(element).render(
    <StrictMode>
      <App client={client} stores={stores} serviceBase={serviceBase} />
    </StrictMode>,
  );
}
