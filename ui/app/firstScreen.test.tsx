import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { act, StrictMode } from 'react';
import { hydrateRoot } from 'react-dom/client';
import i18next from 'i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createClient } from '../api';
import { settleUntil } from '../testing';
import { createAppStores } from '../stores';
import { LANGUAGE_KEY, setupI18n } from '../shared';
import { App } from './App';
import {
  AGREEMENT_HINT_KEY,
  chooserScript,
  FIRST_SCREEN_ATTRIBUTE,
  FIRST_SCREEN_TEMPLATE,
  rememberAgreement,
} from './firstScreen';
import type { FirstScreen } from './firstScreenRender';
import { takesOverFirstScreen } from './start';

let screen: FirstScreen;

// Rendered as the build does, in a process of its own, with React's development build (whose
// hydration names every difference) as in these tests.
beforeAll(async () => {
  const script = join(import.meta.dirname, '../scripts/first-screen.mjs');
  const { stdout } = await promisify(execFile)(process.execPath, [script, 'development'], {
    maxBuffer: 64 * 1024 * 1024,
  });
  screen = JSON.parse(stdout) as FirstScreen;
  setupI18n(i18next, null);
}, 120_000);

const realMatchMedia = window.matchMedia;
afterEach(() => {
  window.matchMedia = realMatchMedia;
  localStorage.clear();
  document.documentElement.removeAttribute('data-theme');
});

function systemScheme(dark: boolean) {
  window.matchMedia = ((query: string) => ({
    ...realMatchMedia(query),
    matches: dark && query === '(prefers-color-scheme: dark)',
  })) as typeof window.matchMedia;
}

/** The page as the build writes it: the root, each language's template and the chooser. */
function parsePage() {
  const root = document.body.appendChild(document.createElement('div'));
  root.id = 'root';
  const templateOf: Record<string, string> = {};
  for (const [language, markup] of Object.entries(screen.markup)) {
    const template = document.body.appendChild(document.createElement('template'));
    template.id = templateOf[language] = FIRST_SCREEN_TEMPLATE + language;
    template.innerHTML = markup;
  }
  new Function(chooserScript(LANGUAGE_KEY, templateOf))();
  return root;
}

describe("the first screen drawn before the page's scripts", () => {
  it('renders the layout in each language with the kit theme variables of each scheme', () => {
    expect(Object.keys(screen.markup)).toEqual(['zh-CN', 'en-US']);
    expect(screen.markup['zh-CN']).toContain('data-testid="app-layout"');
    expect(screen.markup['zh-CN']).toContain('搜索音乐、歌手、专辑');
    // The home page is in place, not the fallback of a boundary still waiting.
    expect(screen.markup['zh-CN']).not.toContain('<!--$?-->');
    expect(screen.styles.dark).toContain('--ant-color-bg-container:#1e1e20');
    expect(screen.styles.light).toContain('--ant-color-bg-container:#ffffff');
  });

  it.each<[string, string | null, string, boolean, string | null]>([
    ['the stored language, dark', 'en-US', 'zh-CN', true, 'en-US'],
    ['the browser language, light', null, 'zh-TW', false, 'zh-CN'],
    ['a non-Chinese browser language', null, 'fr-FR', false, 'en-US'],
    ['the C locale, as WebKitGTK reports C.UTF-8', null, 'C', false, 'zh-CN'],
    ['the POSIX locale', null, 'POSIX', false, 'zh-CN'],
    ['a stored language without a first screen', 'ja-JP', 'zh-CN', false, null],
  ])('the chooser puts in %s', (_name, stored, browser, dark, drawn) => {
    vi.spyOn(navigator, 'language', 'get').mockReturnValue(browser);
    systemScheme(dark);
    if (stored) localStorage.setItem(LANGUAGE_KEY, stored);
    localStorage.setItem(AGREEMENT_HINT_KEY, 'accepted');
    const root = parsePage();
    expect(document.documentElement.getAttribute('data-theme')).toBe(dark ? 'dark' : 'light');
    expect(root.getAttribute(FIRST_SCREEN_ATTRIBUTE)).toBe(drawn);
    expect(root.querySelector('[data-testid="app-layout"]') !== null).toBe(drawn !== null);
    // Nothing in it answers before the scripts take it over.
    expect(root.hasAttribute('inert')).toBe(drawn !== null);
    document.body.innerHTML = '';
    vi.restoreAllMocks();
  });

  it('puts nothing in while the agreement was not accepted last time, and the page then draws it afresh', () => {
    rememberAgreement('accepted', localStorage);
    rememberAgreement('pending', localStorage);
    const root = parsePage();
    expect(root.childNodes).toHaveLength(0);
    root.innerHTML = '<p>stale</p>';
    root.setAttribute(FIRST_SCREEN_ATTRIBUTE, 'zh-CN');
    expect(takesOverFirstScreen(root, 'zh-CN', localStorage)).toBe(false);
    expect(root.childNodes).toHaveLength(0);
    document.body.innerHTML = '';
  });

  // React's development build reports every difference between the markup and its first render,
  // attributes included, on the console; the release build would draw the root again.
  it.each<[string, boolean]>([
    ['zh-CN', false],
    ['zh-CN', true],
    ['en-US', false],
    ['en-US', true],
  ])('the page takes over the %s layout (dark: %s) without a difference', async (language, dark) => {
    systemScheme(dark);
    localStorage.setItem(LANGUAGE_KEY, language);
    localStorage.setItem(AGREEMENT_HINT_KEY, 'accepted');
    const root = parsePage();
    const layout = root.querySelector('[data-testid="app-layout"]');
    await i18next.changeLanguage(language);
    expect(takesOverFirstScreen(root, language, localStorage)).toBe(true);

    const errors: string[] = [];
    let hydrated: ReturnType<typeof hydrateRoot> | undefined;
    const consoleError = vi.spyOn(console, 'error').mockImplementation((...args: unknown[]) => {
      errors.push(args.map(String).join(' '));
    });
    try {
      // Commands stay unanswered: the first render is what the page draws before any answer.
      const client = createClient(() => new Promise<never>(() => {}));
      const stores = createAppStores(client, { warn: () => {} });
      await act(async () => {
        hydrated = hydrateRoot(
          root,
          <StrictMode>
            <App client={client} stores={stores} agreement={new Promise(() => {})} firstScreen />
          </StrictMode>,
          { onRecoverableError: (error) => errors.push(`recoverable: ${String(error)}`) },
        );
      });
      // The home page's chunk arrives and its part of the markup is taken over too.
      await act(async () => import('../online'));
      await settleUntil(() => root.querySelector('.qp-banner, .qp-page') !== null, 'home page');
      expect(errors.filter((e) => /hydrat|did(n't| not) match|server/i.test(e))).toEqual([]);
      // The same elements: nothing was drawn again.
      expect(root.querySelector('[data-testid="app-layout"]')).toBe(layout);
      expect(document.querySelectorAll(`template[id^="${FIRST_SCREEN_TEMPLATE}"]`)).toHaveLength(0);
      expect(root.hasAttribute('inert')).toBe(false);
    } finally {
      consoleError.mockRestore();
      act(() => hydrated?.unmount());
    }
  });
});
