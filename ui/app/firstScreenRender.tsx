// The build's render of the first screen (run in Node by vite.config.ts, never part of the page):
// the page's own root, on the home route, with the agreement accepted, as its first render in the
// page draws it before any answer has come.
import { StrictMode } from 'react';
import { prerenderToNodeStream } from 'react-dom/static';
import { createMemoryRouter } from 'react-router-dom';
import i18next from 'i18next';
import { createCache, extractStyle, StyleProvider } from '@ant-design/cssinjs';
import { createClient } from '../api';
import { createAppStores } from '../stores';
import { LANGUAGE_KEY, setupI18n } from '../shared';
import { App } from './App';
import {
  chooserScript,
  FIRST_SCREEN_MODULE_META,
  FIRST_SCREEN_LANGUAGES,
  FIRST_SCREEN_STYLE_ATTRIBUTE,
  FIRST_SCREEN_TEMPLATE,
} from './firstScreen';

/**
 * A memory router whose links read as the page's hash router writes them ("#/music-hall"), so
 * that the markup drawn here is the markup the page takes over.
 */
function hashHrefRouter(routes: Parameters<typeof createMemoryRouter>[0]) {
  const router = createMemoryRouter(routes);
  const pathHref = router.createHref.bind(router);
  router.createHref = (to) => `#${pathHref(to)}`;
  return router;
}
export interface FirstScreen {
  /** The root's markup for each interface language. */
  markup: Record<string, string>;
  /** The kit's theme variables for each colour scheme. */
  styles: { dark: string; light: string };
  /** What goes at the end of the page's head: the theme variables, each for its system scheme. */
  head: string;
  /**
   * What goes at the end of the page's body, after the root: a template for each distinct markup
   * (languages whose layout reads the same share one) and the script that puts one in.
   */
  body: string;
  /** The name of the meta elements that must name the page's module scripts, for the body's script to load them. */
  moduleMeta: string;
}

// The map of the kit's style cache that a page would read to skip inserting them again: the page
// inserts its own and drops these, so the map is left out.
const CACHE_PATH_MAP = /\.data-ant-cssinjs-cache-path\{content:"[^"]*";\}$/;

async function text(stream: NodeJS.ReadableStream): Promise<string> {
  const parts: Buffer[] = [];
  for await (const part of stream) parts.push(Buffer.from(part as Uint8Array));
  return Buffer.concat(parts).toString('utf8');
}

async function renderOnce(language: string, dark: boolean): Promise<{ markup: string; styles: string }> {
  await i18next.changeLanguage(language);
  // The system's colour scheme, which the theme's "system" resolves through.
  const scheme = globalThis as { matchMedia?: unknown };
  const before = scheme.matchMedia;
  scheme.matchMedia = () => ({ matches: dark });
  try {
    // Commands are never answered here: what the first render shows is what it shows before them.
    const client = createClient(() => new Promise<never>(() => {}));
    const stores = createAppStores(client);
    const cache = createCache();
    const { prelude } = await prerenderToNodeStream(
      <StyleProvider cache={cache}>
        <StrictMode>
          <App
            client={client}
            stores={stores}
            agreement={new Promise<never>(() => {})}
            firstScreen
            makeRouter={hashHrefRouter}
          />
        </StrictMode>
      </StyleProvider>,
      // Every boundary in place: the markup goes into a template, where no script of React's
      // streaming form would run.
      { progressiveChunkSize: Number.POSITIVE_INFINITY },
    );
    const markup = await text(prelude);
    return { markup, styles: extractStyle(cache, { plain: true }).replace(CACHE_PATH_MAP, '') };
  } finally {
    scheme.matchMedia = before;
  }
}

/** Renders the first screen in every language and scheme; the markup must not depend on the scheme. */
export async function renderFirstScreen(): Promise<FirstScreen> {
  setupI18n(i18next, null);
  const markup: Record<string, string> = {};
  const styles = { dark: '', light: '' };
  for (const language of FIRST_SCREEN_LANGUAGES) {
    const dark = await renderOnce(language, true);
    const light = await renderOnce(language, false);
    if (dark.markup !== light.markup)
      throw new Error(`the first screen's markup in ${language} differs between the dark and the light scheme`);
    markup[language] = dark.markup;
    styles.dark ||= dark.styles;
    styles.light ||= light.styles;
    if (styles.dark !== dark.styles || styles.light !== light.styles)
      throw new Error(`the kit's theme variables differ between the languages (${language})`);
  }
  const distinct = [...new Set(Object.values(markup))];
  const templateOf = Object.fromEntries(
    Object.entries(markup).map(([language, html]) => [language, FIRST_SCREEN_TEMPLATE + distinct.indexOf(html)]),
  );
  const style = (media: string, css: string) =>
    `<style ${FIRST_SCREEN_STYLE_ATTRIBUTE} media="${media}">${css.replace(/<\//g, '<\\/')}</style>`;
  const head =
    style('(prefers-color-scheme: dark)', styles.dark) +
    style('not all and (prefers-color-scheme: dark)', styles.light);
  const body =
    distinct.map((html, index) => `<template id="${FIRST_SCREEN_TEMPLATE}${index}">${html}</template>`).join('') +
    `<script>${chooserScript(LANGUAGE_KEY, templateOf)}</script>`;
  return { markup, styles, head, body, moduleMeta: FIRST_SCREEN_MODULE_META };
}
