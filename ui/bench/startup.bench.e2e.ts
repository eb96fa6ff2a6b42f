import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { tmpdir } from 'node:os';
import { describe, expect, it } from 'vitest';
import { browserHostAvailable, buildDir, startBrowserHost } from '../e2e/browserHost';
import { launchChromium } from '../e2e/chromium';

const runs = Number(process.env.RUNS ?? 15);
/** The name of the page's meta elements that name its module scripts (app/firstScreen.ts). */
const FIRST_SCREEN_MODULE_META = 'quillora-module';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/**
 * The scripts "/index.html" loads at start: its module script and the modules it preloads, or,
 * with the first screen drawn before the scripts, the modules its meta elements name for the
 * first screen's script to load.
 */
function startupScripts(dist: string): string[] {
  const html = readFileSync(join(dist, 'index.html'), 'utf8');
  const paths = [
    ...html.matchAll(
      new RegExp(
        `<(?:script[^>]*src|link[^>]*rel="modulepreload"[^>]*href|meta name="${FIRST_SCREEN_MODULE_META}" content)="([^"]+\\.js)"`,
        'g',
      ),
    ),
  ].map((m) => m[1]);
  return [...new Set(paths)];
}

describe.skipIf(!browserHostAvailable())('start-up of the main page', () => {
  it('draws the layout soon after navigation with small start-up scripts', async () => {
    // The bundle the build embedded, in the build folder.
    const dist = join(buildDir, 'ui-dist');
    const scripts = startupScripts(dist);
    const sizes = scripts.map((path) => {
      const bytes = readFileSync(join(dist, path));
      const brotli = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
      return { path, bytes: bytes.length, brotli };
    });
    const totalBrotli = sizes.reduce((sum, s) => sum + s.brotli, 0);

    // A run whose agreement was accepted, so the layout is what start-up draws.
    const root = mkdtempSync(join(tmpdir(), 'quillora-bench-'));
    mkdirSync(join(root, 'data/com.brelwin.tauri'), { recursive: true });
    writeFileSync(join(root, 'data/com.brelwin.tauri/settings.json'), JSON.stringify({ agreementAccepted: true }));
    const host = await startBrowserHost({ root });
    const browser = await launchChromium();
    const measured: Record<string, number[]> = {};
    try {
      // The printed address's secret works once: the first context takes the session cookie
      // and the invoke key (kept in the origin's local storage) from it, and every context after
      // it starts with both.
      const first = await browser.newContext();
      const firstPage = await first.newPage();
      await firstPage.goto(host.url);
      await firstPage.waitForFunction(() => document.querySelector('[data-testid="app-layout"]') !== null);
      const storageState = await first.storageState();
      await first.close();
      if (storageState.cookies.length === 0) throw new Error('the host set no session cookie');
      // "as served": whatever the browser offers; "identity": the browser offers no compression,
      // which leaves out the host's per-request compression of the answers.
      for (const mode of ['as served', 'identity'] as const) {
        const times: number[] = (measured[mode] = []);
        const context = await browser.newContext({
          viewport: { width: 1330, height: 830 },
          extraHTTPHeaders: mode === 'identity' ? { 'Accept-Encoding': 'identity' } : {},
          storageState,
        });
        const page = await context.newPage();
        await page.addInitScript(() => {
          const seen = () => {
            if (!document.querySelector('[data-testid="app-layout"]')) return false;
            // The frame after the layout was inserted is the one that shows it.
            requestAnimationFrame(
              () => ((window as unknown as { __layoutDrawn: number }).__layoutDrawn = performance.now()),
            );
            return true;
          };
          new MutationObserver((_m, observer) => seen() && observer.disconnect()).observe(document, {
            childList: true,
            subtree: true,
          });
        });
        for (let i = 0; i < runs + 1; i++) {
          await page.goto(host.url);
          await page.waitForFunction(
            () => (window as unknown as { __layoutDrawn?: number }).__layoutDrawn !== undefined,
          );
          const drawn = await page.evaluate(() => (window as unknown as { __layoutDrawn: number }).__layoutDrawn);
          if (i > 0) times.push(drawn); // the first run warms the host's and the browser's caches
        }
        await context.close();
      }
    } finally {
      await browser.close();
      await host.stop();
      rmSync(root, { recursive: true, force: true });
    }

    const summary = (times: number[]) => ({
      median: Math.round(median(times)),
      min: Math.round(Math.min(...times)),
      max: Math.round(Math.max(...times)),
      runs: times.length,
    });
    const report = {
      layoutDrawnMs: Object.fromEntries(Object.entries(measured).map(([mode, times]) => [mode, summary(times)])),
      startupScripts: sizes,
      startupScriptsBrotliKB: Math.round(totalBrotli / 102.4) / 10,
    };
    console.log(JSON.stringify(report, null, 2));
    expect(Object.values(measured).map((t) => t.length)).toEqual([runs, runs]);
  });
});
