import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext } from 'playwright-core';
import { expect, it } from 'vitest';
import { browserHostAvailable, startBrowserHost, type BrowserHost } from '../e2e/browserHost';
import { chromiumArgs, chromiumPath } from '../e2e/chromium';
import { DesktopApp } from '../e2e/desktop/desktopApp';
import { describeDesktop } from '../e2e/desktop/suite';
import { openWebDriverSession } from '../e2e/desktop/webdriverDriver';
import { pollUntil, type Driver } from '../e2e/driver';
import { playwrightDriver } from '../e2e/playwrightDriver';
import { invokeResolved as call, scanFolder, waitForBridge } from '../e2e/scenarios/bridge';
import { reachLayout } from '../e2e/scenarios/shell';
import { writeWav } from '../e2e/wav';
import { PROBE_HELPERS, runProbe } from './desktopProbe';
import { cpuBetween, processRoots, processTreeCpu, readTree, type Reading, type TreeCpu } from './processCpu';

/** How long each state is measured, in seconds. */
const seconds = Number(process.env.QUILLORA_BENCH_SECONDS ?? 60);
/** How many rounds of every state, one program after the other in each. */
const rounds = Number(process.env.QUILLORA_BENCH_ROUNDS ?? 1);
/** WebKitGTK's bare browser, which Debian ships with the library: the floor of an idle web view. */
const miniBrowser = process.env.QUILLORA_BENCH_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
/** How long the desktop program is left after its page shows the restored song, before idle is measured. */
const SETTLE_SECONDS = 20;
/** The desktop program's states alone, without Chromium and the MiniBrowser (for a quick look at one change). */
const desktopOnly = process.env.QUILLORA_BENCH_DESKTOP_ONLY === '1';
/** How many entries the queue holds: the song, then online songs the back end stores as tracks. */
const queueLength = Math.max(1, Number(process.env.QUILLORA_BENCH_QUEUE ?? 1));
/** The song's file: "wav", or "mp3" (encoded from the same tone by GStreamer's LAME encoder). */
const songFormat = process.env.QUILLORA_BENCH_FORMAT === 'mp3' ? 'mp3' : 'wav';

const audio = (d: Driver) =>
  d.evaluate(() => {
    const a = document.querySelector('audio');
    return a ? { paused: a.paused, time: a.currentTime } : null;
  });

/** The animations running in the page now, by what they move and on what. */
const runningAnimations = (d: Driver) =>
  d.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => a.playState === 'running')
      .map((a) => {
        const target = (a.effect as KeyframeEffect | null)?.target;
        const what = (a as CSSTransition).transitionProperty ?? (a as CSSAnimation).animationName ?? 'script';
        return `${what} on ${target instanceof Element ? target.getAttribute('class') || target.tagName : '?'}`;
      }),
  );

/** Scans one long song, saves it as the queue and loads the page again, which restores it paused. */
async function restoreLongSong(d: Driver, music: string): Promise<void> {
  await reachLayout(d);
  const ids = await scanFolder(d, music);
  const more = Array.from({ length: queueLength - 1 }, (_, i) => ({
    id: `cloud:${900_000 + i}`,
    remoteId: String(900_000 + i),
    title: `queued song ${i}`,
    artistName: 'singer',
    album: null,
    duration: 180,
    coverUrl: null,
    lyric: null,
    lyricUrl: null,
    audioUrl: `/music/${900_000 + i}`,
  }));
  if (more.length > 0) await call(d, 'store_cloud_tracks', { input: { tracks: more } });
  await call(d, 'save_play_queue', {
    input: {
      queueTrackIds: [...ids, ...more.map((t) => t.id)],
      snapshot: { currentTrackId: ids[0], currentIndex: 0, playMode: 'repeat_one', volume: 0.5, currentTime: 0 },
    },
  });
  await d.open('');
  await waitForBridge(d);
  const title = await pollUntil(
    () => d.text({ testId: 'player-title' }).catch(() => ''),
    (t) => t.includes('long-song'),
    { timeoutMs: 30_000 },
  );
  if (!title.includes('long-song')) throw new Error(`the restored queue shows "${title}"`);
}

async function play(d: Driver): Promise<void> {
  await d.click('button', '播放');
  const state = await pollUntil(
    () => audio(d),
    (a) => a !== null && !a.paused && a.time > 0.3,
    { timeoutMs: 20_000 },
  );
  if (!state || state.paused) throw new Error('the song did not start');
}

async function pause(d: Driver): Promise<void> {
  await d.click('button', '暂停');
  await pollUntil(
    () => audio(d),
    (a) => a?.paused === true,
  );
}

/** Measures while `d` plays, and checks that the song really went on for the whole window. */
async function whilePlaying(d: Driver, roots: number[]): Promise<TreeCpu> {
  const before = (await audio(d))!.time;
  const cpu = await processTreeCpu(roots, seconds);
  const after = await audio(d);
  if (!after || after.paused || after.time - before < seconds * 0.8)
    throw new Error(`the song stopped while measured: from ${before} s to ${JSON.stringify(after)}`);
  return cpu;
}

/** Chromium showing the browser host's page in an app window (`--app`) on the display `display`. */
async function openChromiumApp(
  display: string,
  serviceBase: string,
): Promise<{
  host: BrowserHost;
  context: BrowserContext;
  driver: Driver;
  roots: () => number[];
  close(): Promise<void>;
}> {
  const host = await startBrowserHost({
    args: [
      '--test-hooks',
      '--service-base-url',
      serviceBase,
      '--updater-endpoint',
      `${serviceBase}/update/none/latest.json`,
    ],
  });
  const profile = mkdtempSync(join(tmpdir(), 'quillora-bench-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: false,
    viewport: null,
    // The app window alone, without the blank tab that Playwright opens in a persistent profile.
    ignoreDefaultArgs: ['about:blank'],
    args: [...chromiumArgs, '--window-size=1330,830', `--app=${host.url}`],
    env: { ...process.env, DISPLAY: display },
  });
  const page = await pollUntil(
    async () => context.pages().find((p) => p.url().startsWith(host.origin)),
    (p) => p !== undefined,
    { timeoutMs: 20_000 },
  );
  if (!page) throw new Error('Chromium opened no app window on the host');
  await page.waitForLoadState();
  return {
    host,
    context,
    driver: playwrightDriver(page, host.url),
    // The browser process (its command line names the profile) and everything it started, and the host.
    roots: () => [...processRoots(`--user-data-dir=${profile}`), host.process.pid!],
    async close() {
      await context.close();
      await host.stop();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * The page's side of one round in the desktop program, run by the test program's probe (no
 * WebDriver session: automation costs the idle window several per cent of a core by itself).
 * It waits for the restored song, then idles, plays and plays hidden to the tray, SECONDS each,
 * and gives the moments each phase began and ended.
 */
const PROBE_SCRIPT = `
const audio = () => document.querySelector('audio');
const restored = await until(() => window.quilloraBridge &&
  (document.querySelector('[data-testid="player-title"]')?.textContent ?? '').includes('long-song'), 30000);
if (!restored) throw new Error('the restored song never showed');
// The start-up's last work (the script engine's later compiles, the first collections) goes on
// for some seconds after the page is drawn; idle is measured once it is over.
await sleep(SETTLE);
const marks = {};
marks.idle = [Date.now()]; await sleep(SECONDS); marks.idle.push(Date.now());
document.querySelector('button[aria-label="播放"]').click();
if (!(await until(() => audio() && !audio().paused && audio().currentTime > 0.3, 20000))) throw new Error('the song did not start');
const from = audio().currentTime;
marks.playing = [Date.now()]; await sleep(SECONDS); marks.playing.push(Date.now());
await window.quilloraBridge.invoke('plugin:window|close');
await sleep(1);
const visible = await window.quilloraBridge.invoke('plugin:window|is_visible');
marks.hidden = [Date.now()]; await sleep(SECONDS); marks.hidden.push(Date.now());
return { marks, played: audio().currentTime - from, paused: audio().paused, visible };
`;

interface ProbeResult {
  marks: Record<'idle' | 'playing' | 'hidden', [number, number]>;
  played: number;
  paused: boolean;
  visible: boolean;
}

/** One round in the desktop program on `app`'s display and profile, its processes read every second. */
async function desktopRound(app: DesktopApp): Promise<Record<string, TreeCpu>> {
  const readings: Reading[] = [];
  const { result } = await runProbe<ProbeResult>(app, {
    script: `const SECONDS = ${seconds}, SETTLE = ${SETTLE_SECONDS};\n${PROBE_HELPERS}\n${PROBE_SCRIPT}`,
    limitMs: (3 * seconds + SETTLE_SECONDS + 90) * 1000,
    sample: (pid) => readings.push(readTree([pid])),
  });
  const text = JSON.stringify(result);
  if (!('marks' in result)) throw new Error(`the probe failed: ${text}`);
  if (result.paused || result.played < seconds * 0.8 * 2 || result.visible)
    throw new Error(`the song or the window did not do what was asked: ${text}`);
  // Each phase from the first reading inside it to the last.
  const phase = ([from, to]: [number, number]) => {
    const inside = readings.filter((r) => r.at >= from && r.at <= to);
    if (inside.length < 2) throw new Error('too few readings in a phase');
    return cpuBetween(inside[0], inside[inside.length - 1]);
  };
  return {
    'desktop, idle, window shown': phase(result.marks.idle),
    'desktop, playing, window shown': phase(result.marks.playing),
    'desktop, playing, hidden to the tray': phase(result.marks.hidden),
  };
}

/** Whether the machine has a GPU that renders (a DRM render node), as the desktop program asks. */
const hasRenderNode = () => {
  try {
    return readdirSync('/dev/dri').some((name) => name.startsWith('renderD'));
  } catch {
    return false;
  }
};

/** WebKitGTK's MiniBrowser on an empty page: what an idle web view costs with nothing of Quillora in it. */
async function bareWebViewIdle(display: string): Promise<TreeCpu | null> {
  const child = spawn(miniBrowser, ['about:blank'], {
    // Drawn as the desktop program's view is on this machine: composited only with a GPU.
    env: {
      ...process.env,
      DISPLAY: display,
      NO_AT_BRIDGE: '1',
      ...(hasRenderNode() ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }),
    },
    stdio: 'ignore',
  });
  const failed = new Promise<null>((done) => child.once('error', () => done(null)));
  try {
    const settled = await Promise.race([failed, new Promise((done) => setTimeout(() => done(true), 5000))]);
    if (settled === null) return null;
    return await processTreeCpu([child.pid!], seconds);
  } finally {
    child.kill('SIGTERM');
    await new Promise((done) => (child.exitCode === null ? child.once('exit', done) : done(null)));
  }
}

const round1 = (n: number) => Math.round(n * 10) / 10;
const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

/**
 * The processor time of a playing song: the desktop program (its own process and the web view's
 * processes, summed) with its window shown and idle, playing with the window shown, and playing
 * hidden to the tray, driven by a script in its page (no WebDriver session while it is measured);
 * Chromium `--app` on the same page of the browser host (Chromium's processes and the host) idle
 * and playing the same file; and WebKitGTK's MiniBrowser idle on an empty page. Each state lasts
 * QUILLORA_BENCH_SECONDS (default 60), the programs in turn in each of QUILLORA_BENCH_ROUNDS
 * rounds (default 1), all on one Xvfb display. Prints each figure with the busiest processes and
 * threads behind it.
 */
describeDesktop('processor time of a playing song', () => {
  it(
    'measures the desktop program and Chromium idle, playing and hidden',
    async () => {
      if (!browserHostAvailable()) throw new Error('the browser host is not built');
      const music = mkdtempSync(join(tmpdir(), 'quillora-bench-music-'));
      // Long enough for both playing phases of a round in either program, at CD quality.
      writeWav(join(music, 'long-song.wav'), 2 * seconds + 60, 440, 44100);
      if (songFormat === 'mp3') {
        const wav = join(music, 'long-song.wav');
        const encoded = spawnSync('gst-launch-1.0', [
          '-q',
          'filesrc',
          `location=${wav}`,
          '!',
          'wavparse',
          '!',
          'audioconvert',
          '!',
          'lamemp3enc',
          '!',
          'filesink',
          `location=${join(music, 'long-song.mp3')}`,
        ]);
        if (encoded.status !== 0) throw new Error(`the MP3 was not made: ${encoded.stderr}`);
        rmSync(wav);
      }
      const desktop = new DesktopApp();
      const figures: Record<string, number[]> = {};
      const parts: Record<string, string[]> = {};
      const animations: Record<string, Set<string>> = {};
      const noteAnimations = async (name: string, driver: Driver) => {
        for (const a of await runningAnimations(driver)) (animations[name] ??= new Set()).add(a);
      };
      const note = (name: string, value: TreeCpu) => {
        (figures[name] ??= []).push(value.total);
        const list = (items: Array<[string, number]>) =>
          items.map(([what, cpu]) => `${what} ${round1(cpu)}`).join(', ');
        (parts[name] ??= []).push(`${list(value.byName)}\n      busiest threads: ${list(value.byThread)}`);
      };
      let app: Awaited<ReturnType<typeof openChromiumApp>> | undefined;
      try {
        await desktop.start();
        // The desktop program's library and queue, set up through WebDriver; the rounds run without it.
        const session = await openWebDriverSession(await desktop.launch(), (path) => desktop.captureWindow(path));
        try {
          await waitForBridge(session.driver);
          await restoreLongSong(session.driver, music);
        } finally {
          await session.close();
          await desktop.quit();
        }
        if (!desktopOnly) {
          app = await openChromiumApp(desktop.display, desktop.serviceUrl);
          await restoreLongSong(app.driver, music);
          await new Promise((done) => setTimeout(done, 5000)); // the page's start-up work is over
        }
        for (let r = 0; r < rounds; r++) {
          for (const [name, value] of Object.entries(await desktopRound(desktop))) note(name, value);
          if (!app) continue;
          note('Chromium --app, idle', await processTreeCpu(app.roots(), seconds));
          await noteAnimations('Chromium --app, idle', app.driver);
          await play(app.driver);
          note('Chromium --app, playing', await whilePlaying(app.driver, app.roots()));
          await noteAnimations('Chromium --app, playing', app.driver);
          await pause(app.driver);
          const bare = await bareWebViewIdle(desktop.display);
          if (bare !== null) note('MiniBrowser, idle, empty page', bare);
        }
      } finally {
        await app?.close();
        await desktop.stop();
        rmSync(music, { recursive: true, force: true });
      }
      const lines = Object.entries(figures).map(
        ([name, values]) =>
          `  ${name}: ${round1(median(values))} % of one core` +
          (values.length > 1 ? ` (${values.map(round1).join(', ')})` : '') +
          `\n      by process: ${parts[name].join(' | ')}` +
          (animations[name] ? `\n      running animations: ${[...animations[name]].join(', ')}` : ''),
      );
      const ratio = (a: string, b: string) => round1(median(figures[a]) / median(figures[b]));
      console.log(
        [
          `processor time over ${seconds} s, ${rounds} round(s), private session bus, ${songFormat.toUpperCase()}, ` +
            `a queue of ${queueLength}, load ${(await import('node:os')).loadavg()[0].toFixed(1)}:`,
          ...lines,
          ...(figures['Chromium --app, playing']
            ? [`  playing, desktop / Chromium: ${ratio('desktop, playing, window shown', 'Chromium --app, playing')}x`]
            : []),
          ...(figures['MiniBrowser, idle, empty page']
            ? [
                `  idle, desktop / MiniBrowser: ${ratio('desktop, idle, window shown', 'MiniBrowser, idle, empty page')}x`,
              ]
            : []),
        ].join('\n'),
      );
      expect(figures['desktop, playing, window shown']).toHaveLength(rounds);
    },
    rounds * (5 * seconds + 240) * 1000,
  );
});
