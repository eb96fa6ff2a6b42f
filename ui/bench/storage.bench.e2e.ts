import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { browserHostAvailable } from '../e2e/browserHost';
import { DesktopApp, desktopUnavailable } from '../e2e/desktop/desktopApp';
import { startDevService, type DevService } from '../e2e/devService';
import { acceptAgreement } from '../e2e/scenarios/shell';
import { callOnPage, openSession, type Session } from '../e2e/session';
import { PROBE_HELPERS, runProbe } from './desktopProbe';
import { writeLibrary } from './library';

/**
 * Time from opening the storage page to the rows of the list it opens on shown (its table no
 * longer loading), and to both lists' counts shown, with a library of QUILLORA_BENCH_TRACKS
 * (default 50,000) local songs; and the part of it from the last answer read to both shown. In
 * Chromium against the browser host and in the desktop program, one open of each in each of
 * QUILLORA_BENCH_ROUNDS rounds (default 3), medians. The desktop program starts anew for each
 * round, driven by a script in its page (the test program's probe), and opens the page once to
 * load its chunk before the open that is measured. Run with
 * `npm run bench -- bench/storage.bench.e2e.ts` in ui/ after a build.
 */
const COUNT = Number(process.env.QUILLORA_BENCH_TRACKS ?? 50_000);
const ROUNDS = Number(process.env.QUILLORA_BENCH_ROUNDS ?? 3);

interface Open {
  /** To the shown list's rows, its table no longer loading. */
  rows: number;
  /** To both lists' counts shown. */
  both: number;
  /** From the last answer's body read to both shown: the page's own part. */
  afterAnswer: number;
}

/**
 * In the page: notes when the page has read the body of each answer (fetched answers: every
 * large one), so that the host's part can be told from the page's own drawing.
 */
function noteAnswers(): void {
  const w = window as unknown as { __answerAt?: number; __answersNoted?: boolean };
  if (w.__answersNoted) return;
  w.__answersNoted = true;
  const text = Response.prototype.text;
  Response.prototype.text = function (this: Response) {
    return text.call(this).then((body) => {
      w.__answerAt = performance.now();
      return body;
    });
  };
}

/** In the page: leaves for the home page, then opens the storage page and times it (see Open). */
async function openStorage(count: number): Promise<Open> {
  const page = () => document.querySelector('[data-testid="storage-page"]');
  window.location.hash = '#/';
  await new Promise<void>((done) => {
    const gone = () => (page() ? requestAnimationFrame(gone) : done());
    gone();
  });
  return new Promise<Open>((done) => {
    const start = performance.now();
    let rows: number | undefined;
    window.location.hash = '#/storage';
    const check = () => {
      const shown = page();
      const now = performance.now();
      if (
        rows === undefined &&
        shown &&
        shown.querySelectorAll('tbody tr.ant-table-row').length > 0 &&
        !shown.querySelector('.ant-spin-spinning')
      )
        rows = now - start;
      const cards = ['local', 'downloaded'].map(
        (v) => document.querySelector(`[data-testid="storage-card-${v}"]`)?.textContent ?? '',
      );
      if (rows !== undefined && cards.every((c) => c.includes(`${count} 首`))) {
        const answerAt = (window as unknown as { __answerAt?: number }).__answerAt ?? start;
        done({ rows, both: now - start, afterAnswer: now - answerAt });
      } else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}

/** The desktop's probe: once the layout is there, opens the page once to load it, then the open measured. */
const DESKTOP_PROBE = `${PROBE_HELPERS}
const noteAnswers = ${noteAnswers.toString()};
const openStorage = ${openStorage.toString()};
if (!(await until(() => window.quilloraBridge && document.querySelector('[data-testid="app-layout"]'), 60000)))
  throw new Error('the layout never showed');
await sleep(2);
noteAnswers();
await openStorage(${COUNT});
return await openStorage(${COUNT});
`;

/** Adds the folder and scans it through the page's bridge (the desktop's probe). */
const DESKTOP_SETUP = (folder: string) => `${PROBE_HELPERS}
if (!(await until(() => window.quilloraBridge, 60000))) throw new Error('no bridge');
const library = await window.quilloraBridge.invoke('add_music_library', { path: ${JSON.stringify(folder)} });
return await window.quilloraBridge.invoke('scan_music_library', { libraryId: library.id });
`;

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let folder: string;
let session: Session | undefined;
let desktop: DesktopApp | undefined;
let dev: DevService | undefined;

beforeAll(async () => {
  if (!browserHostAvailable()) throw new Error('build the browser host and the development service first');
  folder = mkdtempSync(join(tmpdir(), 'quillora-bench-'));
  writeLibrary(folder, COUNT);
  // The desktop program with its own development service, on the same display for every round.
  const unavailable = desktopUnavailable();
  if (unavailable) console.warn(`the desktop program is left out: ${unavailable}`);
  else {
    desktop = new DesktopApp();
    await desktop.start();
    const settings = join(desktop.profile.data, 'com.brelwin.tauri');
    mkdirSync(settings, { recursive: true });
    writeFileSync(join(settings, 'settings.json'), JSON.stringify({ agreementAccepted: true }));
    const { result } = await runProbe<{ scanned: number }>(desktop, {
      script: DESKTOP_SETUP(folder),
      limitMs: 300_000,
    });
    console.log(`desktop: scan of ${result.scanned} files`);
  }
  if (!desktop) dev = await startDevService();
  session = await openSession(desktop?.serviceUrl ?? dev!.base);
  await acceptAgreement(session.driver);
  const library = await callOnPage<{ id: string }>(session.page, 'add_music_library', { path: folder });
  const started = Date.now();
  const result = await callOnPage<{ scanned: number }>(session.page, 'scan_music_library', { libraryId: library.id });
  console.log(`browser host: scan of ${result.scanned} files: ${Date.now() - started} ms`);
  await session.page.evaluate(noteAnswers);
  await session.page.evaluate(openStorage, COUNT); // loads the page's chunk
}, 600_000);

afterAll(async () => {
  await session?.close();
  await desktop?.stop();
  await dev?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
}, 300_000);

it(`storage page with ${COUNT} tracks`, async () => {
  const opens: Record<string, Open[]> = { 'browser host (Chromium)': [] };
  if (desktop) opens['desktop program'] = [];
  for (let round = 0; round < ROUNDS; round++) {
    opens['browser host (Chromium)'].push(await session!.page.evaluate(openStorage, COUNT));
    if (desktop) {
      const { result } = await runProbe<Open>(desktop, { script: DESKTOP_PROBE, limitMs: 180_000 });
      opens['desktop program'].push(result);
    }
  }
  const line = (xs: number[]) => `median ${median(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(', ')})`;
  for (const [host, all] of Object.entries(opens)) {
    console.log(`storage page, ${host}, open to rows shown: ${line(all.map((o) => o.rows))}`);
    console.log(`storage page, ${host}, open to both lists shown: ${line(all.map((o) => o.both))}`);
    console.log(`storage page, ${host}, last answer read to both shown: ${line(all.map((o) => o.afterAnswer))}`);
  }
  expect(opens['browser host (Chromium)']).toHaveLength(ROUNDS);
});
