import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { App as AntApp } from 'antd';
import { createClient, createFakeClient, ClientProvider, type FakeHandler } from '../../api';
import { createAppStores, StoresProvider } from '../../stores';
import { setupI18n } from '../../shared';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Handler = (event: { event: string; payload: unknown }) => void;

/** Renders one page over a fake back end whose events the test sends. */
export async function renderPage(page: ReactNode, handlers: Record<string, FakeHandler>) {
  // jsdom lacks the observer the UI kit's tabs measure with.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  setupI18n(undefined, null);
  const fake = createFakeClient(handlers);
  const listeners = new Map<string, Set<Handler>>();
  const client = createClient(fake.client.invoke, async (name, handler) => {
    const set = listeners.get(name) ?? new Set<Handler>();
    listeners.set(name, set);
    set.add(handler as Handler);
    return () => set.delete(handler as Handler);
  });
  const stores = createAppStores(client, { warn: () => {} });
  const container = document.createElement('div');
  document.body.append(container);
  const root: Root = createRoot(container);
  await act(async () =>
    root.render(
      <ClientProvider client={client}>
        <StoresProvider stores={stores}>
          <AntApp>{page}</AntApp>
        </StoresProvider>
      </ClientProvider>,
    ),
  );
  await settle();
  return {
    fake,
    stores,
    async emit(name: string, payload: unknown) {
      await act(async () => listeners.get(name)?.forEach((h) => h({ event: name, payload })));
    },
    listening: (name: string) => listeners.get(name)?.size ?? 0,
    async unmount() {
      await act(async () => root.unmount());
      container.remove();
      document.body.innerHTML = '';
    },
  };
}

export async function settle(ms = 10) {
  await act(async () => {
    await new Promise((r) => setTimeout(r, ms));
  });
}

export const bodyText = () => document.body.textContent ?? '';
export const buttonNamed = (label: string) =>
  [...document.querySelectorAll('button')].find(
    (b) =>
      (b.textContent ?? b.getAttribute('aria-label') ?? '').replace(/\s/g, '') === label ||
      b.getAttribute('aria-label') === label,
  )!;

export async function click(el: Element) {
  await act(async () => (el as HTMLElement).click());
  await settle();
}

export async function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}
