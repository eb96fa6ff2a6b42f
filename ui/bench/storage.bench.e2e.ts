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
 * (default 50,000) local songs; and the part of it from the last answer read to both shown.
 * Beside each open, in turns, its floor: the same page (same origin, same bridge) asking for the
 * same two lists, parsing them and drawing 20 plain rows and the two counts, with nothing of the
 * page's own in between. In Chromium against the browser host and in the desktop program, one
 * open and one floor of each in each of QUILLORA_BENCH_ROUNDS rounds (default 3), medians, and
 * the page against its floor as the median of the rounds' ratios. The desktop program starts
 * anew for each round, driven by a script in its page (the test program's probe), and opens the
 * page once to load its chunk before the opens that are measured. Run with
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
  /** To the first of the two lists asked of the host: the page's part before any answer. */
  asked: number;
}

/**
 * In the page: notes when the page has read the body of each answer (fetched answers: every
 * large one), so that the host's part can be told from the page's own drawing; and when a list
 * was first asked for since `__askedAt` was last cleared (through either host's channel, which
 * the bridge looks up at each call), so that the page's part before the host's can be told too.
 */
function noteAnswers(): void {
  const w = window as unknown as {
    __answerAt?: number;
    __askedAt?: number;
    __answersNoted?: boolean;
    __ipcHandler?: unknown;
    webkit?: { messageHandlers?: { ipc?: { postMessage(message: string): Promise<unknown> } } };
  };
  if (w.__answersNoted) return;
  w.__answersNoted = true;
  const asked = (text: unknown) => {
    if (w.__askedAt === undefined && typeof text === 'string' && text.includes('"cmd":"list_'))
      w.__askedAt = performance.now();
  };
  const fetchFn = window.fetch;
  window.fetch = (input, init) => {
    asked(init?.body);
    return fetchFn(input, init);
  };
  const ipc = w.webkit?.messageHandlers?.ipc;
  if (ipc) {
    const post = ipc.postMessage.bind(ipc);
    ipc.postMessage = (message) => {
      asked(message);
      return post(message);
    };
    // Held, so that the engine keeps this wrapper of the handler (with the property set on it)
    // rather than making a new one after a collection.
    w.__ipcHandler = ipc;
  }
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
    const w = window as unknown as { __answerAt?: number; __askedAt?: number };
    w.__askedAt = undefined;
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
        const answerAt = w.__answerAt ?? start;
        done({ rows, both: now - start, afterAnswer: now - answerAt, asked: (w.__askedAt ?? NaN) - start });
      } else requestAnimationFrame(check);
    };
    requestAnimationFrame(check);
  });
}

/**
 * In the page, from the home page: the floor of an open (see the file's comment). Its rows are
 * the downloaded list's first 20, drawn as soon as that list is parsed, as the page opens on it;
 * `afterAnswer` is the part from the last answer read, here parsing it and drawing the counts.
 */
async function openFloor(count: number): Promise<Open> {
  const page = () => document.querySelector('[data-testid="storage-page"]');
  window.location.hash = '#/';
  await new Promise<void>((done) => {
    const gone = () => (page() ? requestAnimationFrame(gone) : done());
    gone();
  });
  const bridge = (window as unknown as { quilloraBridge: { invoke(cmd: string): Promise<unknown> } }).quilloraBridge;
  const frame = () => new Promise<number>((done) => requestAnimationFrame(() => done(performance.now())));
  const box = document.createElement('div');
  document.body.append(box);
  const w = window as unknown as { __answerAt?: number; __askedAt?: number };
  w.__askedAt = undefined;
  const start = performance.now();
  try {
    type Row = { title: string; artistName: string | null; source: string; localPath: string | null };
    const drawRows = (list: Row[]) => {
      const table = document.createElement('table');
      for (const t of list.slice(0, 20)) {
        const tr = table.insertRow();
        tr.insertCell().textContent = t.artistName ? `${t.title} - ${t.artistName}` : t.title;
        tr.insertCell().textContent = t.source === 'cloud' ? '在线' : '本地';
        const file = tr.insertCell();
        file.textContent = t.localPath?.split(/[/\\]/).pop() || '-';
        file.title = t.localPath ?? '';
        const play = document.createElement('button');
        play.textContent = '播放';
        tr.insertCell().append(play);
      }
      box.append(table);
    };
    const downloaded = bridge.invoke('list_downloaded_tracks') as Promise<Row[]>;
    const local = bridge.invoke('list_local_tracks') as Promise<Row[]>;
    drawRows(await downloaded);
    const rows = (await frame()) - start;
    const lists = await Promise.all([local, downloaded]);
    for (const list of lists) box.append(`${list.length} 首`);
    if (!lists.every((l) => l.length === count)) throw new Error(`the floor listed ${lists.map((l) => l.length)}`);
    const now = await frame();
    const answerAt = w.__answerAt ?? start;
    return { rows, both: now - start, afterAnswer: now - answerAt, asked: (w.__askedAt ?? NaN) - start };
  } finally {
    box.remove();
  }
}

/**
 * The desktop's probe: once the layout is there, opens the page once to load it, then the open
 * measured and its floor, the floor first in odd rounds.
 */
const DESKTOP_PROBE = (round: number) => `${PROBE_HELPERS}
const noteAnswers = ${noteAnswers.toString()};
const openStorage = ${openStorage.toString()};
const openFloor = ${openFloor.toString()};
if (!(await until(() => window.quilloraBridge && document.querySelector('[data-testid="app-layout"]'), 60000)))
  throw new Error('the layout never showed');
await sleep(2);
noteAnswers();
await openStorage(${COUNT});
const floorFirst = ${round % 2 === 1};
const floor = floorFirst ? await openFloor(${COUNT}) : undefined;
const page = await openStorage(${COUNT});
return { page, floor: floor ?? (await openFloor(${COUNT})) };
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

interface Round {
  page: Open;
  floor: Open;
}

it(`storage page with ${COUNT} tracks`, async () => {
  const rounds: Record<string, Round[]> = { 'browser host (Chromium)': [] };
  if (desktop) rounds['desktop program'] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const chromium = session!.page;
    if (round % 2 === 1) {
      const floor = await chromium.evaluate(openFloor, COUNT);
      rounds['browser host (Chromium)'].push({ page: await chromium.evaluate(openStorage, COUNT), floor });
    } else {
      const page = await chromium.evaluate(openStorage, COUNT);
      rounds['browser host (Chromium)'].push({ page, floor: await chromium.evaluate(openFloor, COUNT) });
    }
    if (desktop) {
      const { result } = await runProbe<Round>(desktop, { script: DESKTOP_PROBE(round), limitMs: 240_000 });
      rounds['desktop program'].push(result);
    }
  }
  const line = (xs: number[]) => `median ${median(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(', ')})`;
  // A figure the page could not note (no list message seen through the channel it wrapped; a
  // NaN comes back from the desktop's probe as null) is left out of the line.
  const noted = (xs: (number | null)[]) => {
    const seen = xs.filter((x): x is number => typeof x === 'number' && Number.isFinite(x));
    return seen.length === 0 ? 'not noted' : line(seen);
  };
  for (const [host, all] of Object.entries(rounds)) {
    const pages = all.map((r) => r.page);
    const floors = all.map((r) => r.floor);
    console.log(`storage page, ${host}, open to rows shown: ${line(pages.map((o) => o.rows))}`);
    console.log(`storage page, ${host}, open to both lists shown: ${line(pages.map((o) => o.both))}`);
    console.log(`storage page, ${host}, last answer read to both shown: ${line(pages.map((o) => o.afterAnswer))}`);
    console.log(`storage page, ${host}, open to the first list asked: ${noted(pages.map((o) => o.asked))}`);
    console.log(`storage floor, ${host}, to rows drawn: ${line(floors.map((o) => o.rows))}`);
    console.log(`storage floor, ${host}, to both lists drawn: ${line(floors.map((o) => o.both))}`);
    console.log(`storage floor, ${host}, last answer read to both drawn: ${line(floors.map((o) => o.afterAnswer))}`);
    console.log(`storage floor, ${host}, open to the first list asked: ${noted(floors.map((o) => o.asked))}`);
    const ratios = all.map((r) => r.page.both / r.floor.both);
    console.log(
      `storage page / floor, ${host}, both lists shown: ${median(ratios).toFixed(2)}x ` +
        `(${ratios.map((x) => x.toFixed(2)).join(', ')}; page ${median(pages.map((o) => o.both)).toFixed(0)} ms, ` +
        `floor ${median(floors.map((o) => o.both)).toFixed(0)} ms)`,
    );
  }
  expect(rounds['browser host (Chromium)']).toHaveLength(ROUNDS);
});
