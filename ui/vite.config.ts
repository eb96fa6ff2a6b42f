import { fileURLToPath } from 'node:url';
import { resolve } from 'node:path';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import {
  componentsWithoutRules,
  isPageSource,
  kitImports,
  kitStylesheet as kitStylesheetText,
} from './scripts/kit-stylesheet.mjs';
import { renderFirstScreen, type FirstScreen } from './scripts/first-screen.mjs';

const root = fileURLToPath(new URL('.', import.meta.url));

/**
 * The UI kit's stylesheet, linked first in the main page's head, before every stylesheet of the
 * page's own: the page's rules for the kit's elements must come after the kit's rules of the same
 * weight, as they did when the kit wrote its styles into the head at run time. (Imported from a
 * script, it would land after the shared chunk's stylesheets.) The build makes it from the kit's
 * components that the page's modules import and those they use in turn (scripts/kit-stylesheet.mjs),
 * not the kit's ready-made sheet of every component; the development server links the ready-made
 * one. The desktop-lyrics page uses none of the kit's components and does without it.
 */
function kitStylesheet(): Plugin {
  let href = '/node_modules/antd/dist/antd.css';
  const used = new Set<string>();
  return {
    name: 'quillora-kit-stylesheet',
    transform: {
      order: 'pre',
      handler(code, id) {
        if (this.environment.mode !== 'build' || !isPageSource(id)) return null;
        const { names, problems } = kitImports(code);
        if (problems.length > 0)
          this.error(
            `${id}: the kit imported in a form whose components the stylesheet cannot tell: ${problems.join('; ')}`,
          );
        for (const name of names) used.add(name);
        return null;
      },
    },
    buildEnd(error) {
      if (error || this.environment.mode !== 'build') return;
      const names = [...used].sort();
      const bare = componentsWithoutRules(names);
      if (bare.length > 0)
        this.error(
          `the kit's ${bare.join(', ')} register no rules when drawn: say how to draw them in scripts/kit-stylesheet.mjs`,
        );
      const ref = this.emitFile({ type: 'asset', name: 'kit.css', source: kitStylesheetText(names) });
      href = `/${this.getFileName(ref)}`;
    },
    transformIndexHtml: {
      order: 'post',
      handler(_html, context) {
        if (!context.filename.endsWith('index.html')) return [];
        return [{ tag: 'link', attrs: { rel: 'stylesheet', href }, injectTo: 'head-prepend' }];
      },
    },
  };
}

/**
 * The main page's first screen, drawn before its scripts run: the build renders the layout from
 * the page's own components (scripts/first-screen.mjs, in the build's production mode), and
 * writes into "/index.html" each language's markup in a template, the kit's theme variables of
 * both colour schemes in style elements that follow the system's scheme, and the script that puts
 * the start's language into the root (app/firstScreen.ts, app/firstScreenRender.tsx). The development server draws the page from the scripts alone.
 */
function firstScreen(): Plugin {
  let rendered: Promise<FirstScreen> | null = null;
  return {
    name: 'quillora-first-screen',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      async handler(html, context) {
        if (!context.filename.endsWith('index.html')) return html;
        // The kit's class names differ between React's two builds: the page's must be the markup's.
        if (process.env.NODE_ENV !== 'production')
          throw new Error(`the first screen is rendered for the release build only (NODE_ENV ${process.env.NODE_ENV})`);
        rendered ??= renderFirstScreen();
        const { head, body, moduleMeta } = await rendered;
        // The module scripts are named, not loaded: the first screen's script loads them after
        // the first frame (app/firstScreen.ts).
        const entry = /<script type="module" crossorigin src="([^"]+)"><\/script>/;
        const preload = /<link rel="modulepreload" crossorigin href="([^"]+)">/g;
        const main = entry.exec(html)?.[1];
        if (!main) throw new Error("the main page's module script is not where the first screen expects it");
        const modules = [main, ...[...html.matchAll(preload)].map((m) => m[1])];
        const named = modules.map((src) => `<meta name="${moduleMeta}" content="${src}">`).join('');
        // Replaced by functions: the markup holds "$" signs that a replacement text would read.
        return html
          .replace(entry, () => named)
          .replace(preload, '')
          .replace('</head>', () => `${head}</head>`)
          .replace('</body>', () => `${body}</body>`);
      },
    },
  };
}

// Two pages share one runtime: the main window's page and the desktop-lyrics
// page. Whatever both import (the UI runtime, the bridge, the stylesheet) is
// gathered into one chunk named "global" that both pages preload, so the
// embedded file table holds it once.
export default defineConfig({
  base: '/',
  plugins: [react(), tailwindcss(), kitStylesheet(), firstScreen()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    rolldownOptions: {
      input: {
        main: resolve(root, 'index.html'),
        lyrics: resolve(root, 'desktop-lyrics.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        codeSplitting: {
          // Every module that both pages import goes into "global". The
          // bundler still emits its own small helper module for CommonJS
          // interop (rolldown-runtime-[hash].js) as a separate shared file,
          // because both entry chunks call those helpers directly.
          groups: [{ name: 'global', minShareCount: 2 }],
        },
      },
    },
  },
});
