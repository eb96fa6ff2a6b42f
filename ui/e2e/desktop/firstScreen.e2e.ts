import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { PROBE_HELPERS, runProbe } from '../../bench/desktopProbe';
import { DesktopApp } from './desktopApp';
import { describeDesktop } from './suite';

/**
 * Run before the page's own scripts: notes the first layout element, whether the frame after it
 * came before the page's scripts started (they take the root's mark away), and every console
 * error.
 */
const START_SCRIPT = `(() => {
  const seen = (window.__firstScreen = { errors: [] });
  const error = console.error.bind(console);
  console.error = (...args) => { seen.errors.push(args.map(String).join(' ')); error(...args); };
  new MutationObserver((_records, observer) => {
    const layout = document.querySelector('[data-testid="app-layout"]');
    if (!layout) return;
    seen.layout = layout;
    requestAnimationFrame(() => {
      seen.framedBeforeScripts = document.getElementById('root').hasAttribute('data-first-screen');
    });
    observer.disconnect();
  }).observe(document, { childList: true, subtree: true });
})();`;

/** Waits for the page to have taken over the first screen, clicks the theme toggle, and reports. */
const PROBE_SCRIPT = `${PROBE_HELPERS}
const seen = window.__firstScreen;
if (!(await until(() => document.querySelector('[data-theme-choice]') && !document.querySelector('style[data-first-screen-style]'), 30000)))
  throw new Error('the page never took over');
document.querySelector('[data-theme-choice="system"]').click();
const answered = await until(() => document.querySelector('[data-theme-choice="dark"]') !== null, 30000);
return {
  framedBeforeScripts: seen.framedBeforeScripts ?? null,
  sameLayout: document.querySelector('[data-testid="app-layout"]') === seen.layout,
  answered,
  errors: seen.errors,
};
`;

describeDesktop('the first screen in the desktop window', () => {
  const app = new DesktopApp();
  beforeAll(async () => {
    await app.start();
    const settings = join(app.profile.data, 'com.brelwin.tauri');
    mkdirSync(settings, { recursive: true });
    writeFileSync(join(settings, 'settings.json'), JSON.stringify({ agreementAccepted: true }));
  }, 120_000);
  afterAll(async () => {
    await app.stop();
  });

  it('is drawn before the scripts run and taken over by them as it is, once the agreement was seen accepted', async () => {
    // The first start has no last status yet: its page draws from the scripts, and keeps it.
    const first = await runProbe<{ framedBeforeScripts: boolean | null }>(app, {
      script: PROBE_SCRIPT,
      startScript: START_SCRIPT,
      limitMs: 60_000,
    });
    expect(first.result.framedBeforeScripts).toBe(false);
    const { result } = await runProbe<{
      framedBeforeScripts: boolean | null;
      sameLayout: boolean;
      answered: boolean;
      errors: string[];
    }>(app, { script: PROBE_SCRIPT, startScript: START_SCRIPT, limitMs: 60_000 });
    expect(result).toEqual({ framedBeforeScripts: true, sameLayout: true, answered: true, errors: [] });
  }, 180_000);
});
