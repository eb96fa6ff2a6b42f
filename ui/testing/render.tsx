import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { App as KitApp, ConfigProvider } from 'antd';
import { createMemoryRouter, RouterProvider, type RouteObject } from 'react-router-dom';
import { ClientProvider, type BackendEventName, type EventPayloads } from '../api';
import { createAppStores, StoresProvider, type AuthState } from '../stores';
import { KIT_BUTTON, setupI18n } from '../shared';
import { lightThemeConfig } from '../shell';
import { createFakeClient, type FakeHandler } from './fakeClient';
import { track, unmountAll } from './mounted';

// Taken before any test fakes the timers, so settling still waits on the real clock.
const realSetTimeout = globalThis.setTimeout;

/** Lets pending answers and the redraws they cause run. */
export const settle = (ms = 10) => act(async () => new Promise((r) => realSetTimeout(r, ms)));

// The limit of a wait that never ends: a hang, not a pace. It stays below the tests' own limit
// (vitest.config.ts) so that the failure names what was waited for; a busy machine (a load of
// 60 on eight processors) drew a dialog's notice in jsdom after more than ten seconds.
const HANG_MS = 50_000;
const realNow = performance.now.bind(performance);

/** Settles until `done` holds, on the real clock, whatever the test does with the timers. */
export async function settleUntil(done: () => boolean, what: string) {
  const started = realNow();
  while (!done()) {
    if (realNow() - started > HANG_MS) throw new Error(`no ${what} within ${HANG_MS / 1000} seconds`);
    await settle(20);
  }
}

/**
 * Renders `node` into a new element of the document (or into `into`), for tests of one
 * component; `unmount` takes it down again, and so does the end of the test.
 */
export async function mount(node: ReactNode, { into }: { into?: HTMLElement } = {}) {
  const container = into ?? document.body.appendChild(document.createElement('div'));
  const root: Root = createRoot(container);
  const unmount = track(() => root.unmount(), container);
  await act(async () => root.render(node));
  return { container, root, unmount };
}

export interface PageOptions {
  /** The fake back end's answers, by command name. */
  handlers?: Record<string, FakeHandler>;
  /** The router's address, with its search; a page given as one element is drawn at every address. */
  at?: string;
  /** The history state of that address. */
  state?: unknown;
  /** Starts with the account "demo" signed in. */
  signedIn?: boolean;
  /** More of the sign-in store's state, set before the page is drawn. */
  auth?: Partial<AuthState>;
}

/**
 * Renders a page (routes, or one element) the way the app frames it, over a fake client and
 * fresh stores: the kit's settings and its App, a memory router, the languages. The theme is the
 * page's, whose kit styles come ready-made: the kit works none out and adds none to the document
 * at run time, which in jsdom (parsing every style it is given) made the first draw of a dialog
 * take most of a case's time on a busy machine.
 */
export async function renderPage(
  page: RouteObject[] | ReactNode,
  { handlers = {}, at = '/', state, signedIn = false, auth }: PageOptions = {},
) {
  setupI18n(undefined, null);
  const fake = createFakeClient(handlers);
  const stores = createAppStores(fake.client, { warn: () => {} });
  if (signedIn) stores.auth.setState({ accountState: { loggedIn: true, userName: 'demo' }, loaded: true });
  if (auth) stores.auth.setState(auth);
  const routes = Array.isArray(page) ? (page as RouteObject[]) : [{ path: '*', element: page }];
  const [pathname, search] = at.split('?');
  const router = createMemoryRouter(routes, {
    initialEntries: [{ pathname, search: search === undefined ? '' : `?${search}`, state }],
  });
  const { container } = await mount(
    <ClientProvider client={fake.client}>
      <StoresProvider stores={stores}>
        <ConfigProvider button={KIT_BUTTON} theme={lightThemeConfig}>
          <KitApp>
            <RouterProvider router={router} />
          </KitApp>
        </ConfigProvider>
      </StoresProvider>
    </ClientProvider>,
  );
  await settle();
  return {
    fake,
    stores,
    router,
    container,
    text: () => document.body.textContent ?? '',
    /** Sends a back-end event to the page, as the host would. */
    emit: <E extends BackendEventName>(name: E, payload: EventPayloads[E]) => act(async () => fake.emit(name, payload)),
    /** How many listeners the page holds for an event. */
    listening: fake.listening,
    /** Takes the page down, with what it left in the document (the kit's pop-ups). */
    unmount: unmountAll,
  };
}

export type RenderedPage = Awaited<ReturnType<typeof renderPage>>;

export const bodyText = () => document.body.textContent ?? '';

/** The visible element whose own text is exactly `text`, searched in the whole document. */
export function byText(text: string, selector = '*'): HTMLElement {
  const found = [...document.querySelectorAll<HTMLElement>(selector)].filter((e) => e.textContent?.trim() === text);
  if (found.length === 0) throw new Error(`no element with text ${text}`);
  return found[found.length - 1];
}

/** The button whose text (blanks left out) or label is `label`. */
export const buttonNamed = (label: string) =>
  [...document.querySelectorAll('button')].find(
    (b) =>
      (b.textContent ?? b.getAttribute('aria-label') ?? '').replace(/\s/g, '') === label ||
      b.getAttribute('aria-label') === label,
  )!;

export async function click(element: Element, kind: 'click' | 'dblclick' = 'click') {
  await act(async () => {
    element.dispatchEvent(new MouseEvent(kind, { bubbles: true, cancelable: true }));
  });
  await settle();
}

/** Types `value` into a field the way the browser reports it, then settles. */
export async function type(element: HTMLInputElement | HTMLTextAreaElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), 'value')!.set!;
  await act(async () => {
    setter.call(element, value);
    element.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await settle();
}
