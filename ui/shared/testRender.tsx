import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { App as KitApp, ConfigProvider } from 'antd';
import { createMemoryRouter, RouterProvider, type RouteObject } from 'react-router-dom';
import { ClientProvider, createFakeClient, type FakeHandler } from '../api';
import { createAppStores, StoresProvider } from '../stores';
import { KIT_BUTTON } from './kit';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// jsdom measures nothing; the kit's tabs and lists only need the observer to exist.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

// Taken before any test fakes the timers, so settling still waits on the real clock.
const realSetTimeout = globalThis.setTimeout;

/** Lets pending answers and the redraws they cause run. */
export const settle = (ms = 10) => act(async () => new Promise((r) => realSetTimeout(r, ms)));

/** Settles until `done` holds, polling for at least ten seconds of the real clock. */
export async function settleUntil(done: () => boolean, what: string) {
  for (let i = 0; i < 500; i++) {
    if (done()) return;
    await settle(20);
  }
  throw new Error(`no ${what} within ten seconds`);
}

/**
 * Renders routes of the page over a fake client and fresh stores, for tests
 * of one page; `unmount` takes the page down again.
 */
export async function renderPage(
  routes: RouteObject[],
  {
    handlers = {},
    at = '/',
    state,
    signedIn = false,
  }: { handlers?: Record<string, FakeHandler>; at?: string; state?: unknown; signedIn?: boolean } = {},
) {
  const fake = createFakeClient(handlers);
  const stores = createAppStores(fake.client, { warn: () => {} });
  if (signedIn) stores.auth.setState({ accountState: { loggedIn: true, userName: 'demo' }, loaded: true });
  const router = createMemoryRouter(routes, {
    initialEntries: [{ pathname: at.split('?')[0], search: at.includes('?') ? '?' + at.split('?')[1] : '', state }],
  });
  const container = document.createElement('div');
  document.body.append(container);
  const root: Root = createRoot(container);
  const tree: ReactNode = (
    <ClientProvider client={fake.client}>
      <StoresProvider stores={stores}>
        <ConfigProvider button={KIT_BUTTON}>
          <KitApp>
            <RouterProvider router={router} />
          </KitApp>
        </ConfigProvider>
      </StoresProvider>
    </ClientProvider>
  );
  await act(async () => root.render(tree));
  await settle();
  return {
    fake,
    stores,
    router,
    container,
    text: () => document.body.textContent ?? '',
    unmount: () => {
      act(() => root.unmount());
      container.remove();
    },
  };
}

/** The visible element whose own text is exactly `text`, searched in the whole document. */
export function byText(text: string, selector = '*'): HTMLElement {
  const found = [...document.querySelectorAll<HTMLElement>(selector)].filter((e) => e.textContent?.trim() === text);
  if (found.length === 0) throw new Error(`no element with text ${text}`);
  return found[found.length - 1];
}

export async function click(element: Element, kind: 'click' | 'dblclick' = 'click') {
  await act(async () => {
    element.dispatchEvent(new MouseEvent(kind, { bubbles: true }));
  });
  await settle();
}
