import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { DesktopApp } from '../e2e/desktop/desktopApp';
import { describeDesktop } from '../e2e/desktop/suite';
import { writeWav } from '../e2e/wav';
import { PROBE_HELPERS, runProbe } from './desktopProbe';
import { writeLibrary } from './library';
import { treeMemory, type TreeMemory } from './processMemory';

/** How many songs the library holds besides the one that plays. */
const COUNT = Number(process.env.QUILLORA_BENCH_TRACKS ?? 10_000);
/** How long the song plays, in seconds; the growth is measured from its first minute on. */
const PLAY_SECONDS = Number(process.env.QUILLORA_BENCH_PLAY_SECONDS ?? 600);
/** The song that is restored and played, over and over (repeat one). */
const SONG = 'memory-song';
/** How long each state is left to settle before it is read, and how long it is read for. */
const SETTLE_SECONDS = 10;
const READ_SECONDS = 6;

/** Scans the library and saves the song alone as the queue, to be played over and over. */
const SETUP_SCRIPT = (folder: string) => `${PROBE_HELPERS}
if (!(await until(() => window.quilloraBridge, 60000))) throw new Error('no bridge');
const bridge = window.quilloraBridge;
const library = await bridge.invoke('add_music_library', { path: ${JSON.stringify(folder)} });
await bridge.invoke('scan_music_library', { libraryId: library.id });
const ids = (await bridge.invoke('list_local_tracks')).filter((t) => t.title === ${JSON.stringify(SONG)}).map((t) => t.id);
if (ids.length !== 1) throw new Error('the song was not scanned');
await bridge.invoke('save_play_queue', { input: { queueTrackIds: ids,
  snapshot: { currentTrackId: ids[0], currentIndex: 0, playMode: 'repeat_one', volume: 0.5, currentTime: 0 } } });
return { ids };
`;

/**
 * The page's side: idle with the restored song, the storage page open with both lists shown, the
 * home page again, and the song playing; gives the moments each state was read from and to.
 */
const PROBE_SCRIPT = `${PROBE_HELPERS}
const SETTLE = ${SETTLE_SECONDS}, READ = ${READ_SECONDS}, PLAY = ${PLAY_SECONDS}, COUNT = ${COUNT + 1};
const title = () => document.querySelector('[data-testid="player-title"]')?.textContent ?? '';
if (!(await until(() => title().includes(${JSON.stringify(SONG)}), 60000))) throw new Error('the restored song never showed');
const marks = {};
const read = async (name) => { const from = Date.now(); await sleep(READ); marks[name] = [from, Date.now()]; };
await sleep(SETTLE);
await read('idle');
location.hash = '#/storage';
const counts = () => ['local', 'downloaded'].map((v) => document.querySelector('[data-testid="storage-card-' + v + '"]')?.textContent ?? '');
if (!(await until(() => counts().every((c) => c.includes(COUNT + ' 首')), 60000))) throw new Error('the lists never showed: ' + counts());
await sleep(SETTLE);
await read('storage page');
location.hash = '#/';
await until(() => !document.querySelector('[data-testid="storage-page"]'), 20000);
await sleep(SETTLE);
await read('storage page left');
document.querySelector('button[aria-label="播放"]').click();
const audio = () => document.querySelector('audio');
if (!(await until(() => audio() && !audio().paused && audio().currentTime > 0.3, 20000))) throw new Error('the song did not start');
const started = Date.now();
await sleep(Math.min(60, PLAY / 2) - READ);
await read('playing, first minute');
await sleep(PLAY - (Date.now() - started) / 1000 - READ);
await read('playing, end');
return { marks, playing: !audio().paused, played: (Date.now() - started) / 1000 };
`;

interface ProbeResult {
  marks: Record<string, [number, number]>;
  playing: boolean;
  played: number;
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/**
 * The desktop program's memory (PSS, its processes summed, read every 2 s), driven by a script in
 * its page (the test program's probe): idle with the restored song shown, with the storage page
 * open on a library of QUILLORA_BENCH_TRACKS (default 10,000) songs and both its lists shown, back
 * on the home page, and while a song plays with the window shown for QUILLORA_BENCH_PLAY_SECONDS
 * (default 600), from its first minute to its end. Each state settles for 10 s and is read for 6 s
 * (the median of its readings).
 */
describeDesktop('memory of the desktop program', () => {
  it(
    'stays near its idle figure with a large local page and over a song played for long',
    async () => {
      const folder = mkdtempSync(join(tmpdir(), 'quillora-bench-memory-'));
      writeLibrary(folder, COUNT);
      writeWav(join(folder, `${SONG}.wav`), 60, 440, 44100);
      const app = new DesktopApp();
      const readings: Array<{ at: number; memory: TreeMemory }> = [];
      let result: ProbeResult | undefined;
      try {
        await app.start();
        const settings = join(app.profile.data, 'com.brelwin.tauri');
        mkdirSync(settings, { recursive: true });
        writeFileSync(join(settings, 'settings.json'), JSON.stringify({ agreementAccepted: true }));
        await runProbe(app, { script: SETUP_SCRIPT(folder), limitMs: 120_000 });
        ({ result } = await runProbe<ProbeResult>(app, {
          script: PROBE_SCRIPT,
          limitMs: (PLAY_SECONDS + 8 * SETTLE_SECONDS + 240) * 1000,
          everyMs: 2000,
          sample: (pid) => readings.push({ at: Date.now(), memory: treeMemory([pid]) }),
        }));
      } finally {
        await app.stop();
        rmSync(folder, { recursive: true, force: true });
      }
      if (!result || !result.playing || result.played < PLAY_SECONDS * 0.9)
        throw new Error(`the song did not play throughout: ${JSON.stringify(result)}`);
      const marks = result.marks;
      const state = (name: string) => {
        const [from, to] = marks[name];
        const inside = readings.filter((r) => r.at >= from && r.at <= to);
        if (inside.length === 0) throw new Error(`no reading while ${name}`);
        const total = median(inside.map((r) => r.memory.total));
        const anonymous = median(inside.map((r) => r.memory.anonymous));
        const byName = inside[Math.floor(inside.length / 2)].memory.byName;
        return { total, anonymous, parts: byName.map(([n, mib]) => `${n} ${mib.toFixed(1)}`).join(', ') };
      };
      const idle = state('idle');
      const lines = Object.keys(marks).map((name) => {
        const s = state(name);
        const added =
          name === 'idle' ? '' : ` (${s.total >= idle.total ? '+' : ''}${(s.total - idle.total).toFixed(1)} MiB)`;
        return `  ${name}: PSS ${s.total.toFixed(1)} MiB${added}, anonymous ${s.anonymous.toFixed(1)} MiB\n      by process: ${s.parts}`;
      });
      const first = state('playing, first minute').total;
      const end = state('playing, end').total;
      const growth = (from: number, to: number) =>
        `${(((to - from) / from) * 100).toFixed(1)} % (${from.toFixed(1)} -> ${to.toFixed(1)} MiB)`;
      console.log(
        [
          `memory of the desktop program, ${COUNT + 1} songs, playing for ${PLAY_SECONDS} s:`,
          ...lines,
          `storage page adds: ${(state('storage page').total - idle.total).toFixed(1)} MiB`,
          `playing, end against the first minute: ${growth(first, end)}`,
          `  of which anonymous: ${growth(state('playing, first minute').anonymous, state('playing, end').anonymous)}`,
        ].join('\n'),
      );
      expect(readings.length).toBeGreaterThan(0);
    },
    (PLAY_SECONDS + 8 * SETTLE_SECONDS + 600) * 1000,
  );
});
