import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pollUntil, type Driver } from '../e2e/driver';
import { invokeResolved as call, scanFolder, waitForBridge } from '../e2e/scenarios/bridge';
import { reachLayout } from '../e2e/scenarios/shell';
import { writeWav } from '../e2e/wav';

/**
 * From a click on a local song in the queue drawer to the first audio frame of the element that
 * the click created, measured in the page with the same definition in every engine.
 *
 * The clock starts at the click event (the moment the page acts on it; how long the driver's
 * simulated button stays down before it is the driver's, not the program's). The first frame
 * plays once the element has fired "playing" and its currentTime has moved past 0: "playing"
 * says that the element means to play, the moving clock that its samples go out. (In WebKitGTK
 * the two come together here; in Chromium the clock may move a few milliseconds later.)
 *
 * Each play also records when the page reached the stages on the way, all from the click (those
 * the page reaches between the pointer's press and the click, such as an element loading ahead
 * for the pressed track, come out below 0): the
 * old element released, the new element's source set and the setter returned, play() called and returned, the click's
 * listeners done with what React draws for them committed (the first delivery of a mutation
 * observer after the click), the click's task and its microtasks over (a timer queued at the
 * click), and the element's own "loadstart", "loadedmetadata", "canplay" and "playing".
 */
export interface Play {
  /** The click, counted from the pointer going down. */
  pressed: number;
  /** A task queued at the press ran (below 0: before the click). */
  pressTask: number;
  /** The old element paused, its source taken away and its resources released (its first load() since the press). */
  released: number;
  src: number;
  srcReturned: number;
  playCall: number;
  playReturned: number;
  /** The click's listeners returned, React's drawing committed. */
  drawn: number;
  /** The click's task over: only now may the element start loading. */
  clickDone: number;
  loadstart: number;
  loadedmetadata: number;
  canplay: number;
  playing: number;
  /** The first frame: "playing" seen and currentTime above 0. */
  firstFrame: number;
}

export const STAGES: Array<keyof Play> = [
  'pressed',
  'pressTask',
  'released',
  'src',
  'srcReturned',
  'playCall',
  'playReturned',
  'drawn',
  'clickDone',
  'loadstart',
  'loadedmetadata',
  'canplay',
  'playing',
  'firstFrame',
];

/** One fetch of the played address from the page, until the answer's head and its first bytes. */
export interface Fetch {
  head: number;
  firstBytes: number;
}

export interface FirstFrameResult {
  plays: Play[];
  /** The first play, not counted: the file cache and the decoder are still cold. */
  warmUp: Play;
  fetches: Fetch[];
  /**
   * The same address fetched by this process, outside the engine's network stack: the host's own
   * time to its answer's head and first bytes (only for an absolute loopback address).
   */
  direct: Fetch[];
  /** The address the element played, with the run's key taken out. */
  source: string;
  /** Each song's length in seconds (44.1 kHz mono WAV: 88 KB a second). */
  songSeconds: number;
  /** How long each click's button was held down (0: the driver's own click). */
  holdMs: number;
}

/**
 * Installs the page's side of the measurement: a record for every press of the pointer and the
 * click that follows it, completed by the first element whose source is set after the press.
 * `window.__firstFrame.next()` waits for the record of the last click, its times from the click.
 */
function instrument(): void {
  type Marks = Record<string, number>;
  interface Bench {
    /** The moments (performance.now()) of the stages since the last press. */
    marks: Marks | null;
    clickAt: number;
    downAt: number;
    waiting: Array<(marks: Marks) => void>;
    next(limitMs: number): Promise<Marks | string>;
    lastSrc: string;
  }
  const w = window as unknown as { __firstFrame?: Bench };
  if (w.__firstFrame) return;
  const fromClick = (marks: Marks): Marks => {
    const out: Marks = { pressed: bench.clickAt - bench.downAt };
    for (const [name, at] of Object.entries(marks)) out[name] = at - bench.clickAt;
    return out;
  };
  const bench: Bench = {
    marks: null,
    clickAt: 0,
    downAt: 0,
    waiting: [],
    lastSrc: '',
    next(limitMs) {
      return new Promise((done) => {
        const marks = bench.marks;
        if (marks && 'firstFrame' in marks) {
          done(fromClick(marks));
          return;
        }
        const limit = setTimeout(
          () => done(`no first frame within ${limitMs} ms: ${JSON.stringify(marks && fromClick(marks))}`),
          limitMs,
        );
        bench.waiting.push((m) => {
          clearTimeout(limit);
          done(fromClick(m));
        });
      });
    },
  };
  w.__firstFrame = bench;
  const mark = (name: string) => {
    const marks = bench.marks;
    if (marks && !(name in marks)) marks[name] = performance.now();
  };
  document.addEventListener(
    'pointerdown',
    () => {
      bench.downAt = performance.now();
      bench.clickAt = NaN;
      bench.marks = {};
      // A task queued at the press: whether the page's thread runs one before the click.
      const channel = new MessageChannel();
      channel.port1.onmessage = () => mark('pressTask');
      channel.port2.postMessage(null);
    },
    true,
  );
  document.addEventListener(
    'click',
    () => {
      bench.clickAt = performance.now();
      setTimeout(() => mark('clickDone'), 0);
    },
    true,
  );

  // The element's source and play() as the engine calls them, seen through the prototype.
  const proto = HTMLMediaElement.prototype;
  const srcProperty = Object.getOwnPropertyDescriptor(proto, 'src')!;
  Object.defineProperty(proto, 'src', {
    ...srcProperty,
    set(this: HTMLMediaElement, value: string) {
      if (value && bench.marks && !('src' in bench.marks)) {
        mark('src');
        bench.lastSrc = value;
        if (this instanceof HTMLAudioElement) watch(this);
        srcProperty.set!.call(this, value);
        mark('srcReturned');
        return;
      }
      srcProperty.set!.call(this, value);
    },
  });
  const load = proto.load;
  proto.load = function (this: HTMLMediaElement) {
    load.call(this);
    mark('released');
  };
  const play = proto.play;
  proto.play = function (this: HTMLMediaElement) {
    mark('playCall');
    const started = play.call(this);
    mark('playReturned');
    return started;
  };

  // What changes in the document from the click on (an element loading ahead joins it at the press).
  new MutationObserver(() => Number.isNaN(bench.clickAt) || mark('drawn')).observe(document.body, {
    childList: true,
    subtree: true,
    characterData: true,
    attributes: true,
  });

  function finish() {
    const marks = bench.marks!;
    const waiting = bench.waiting.splice(0);
    for (const done of waiting) done(marks);
  }
  function watch(audio: HTMLAudioElement) {
    const marks = bench.marks;
    if (!marks) return;
    for (const type of ['loadstart', 'loadedmetadata', 'canplay'])
      audio.addEventListener(type, () => bench.marks === marks && mark(type), { once: true });
    // After "playing", the clock is read every few milliseconds until it moves.
    audio.addEventListener(
      'playing',
      () => {
        if (bench.marks !== marks) return;
        mark('playing');
        const check = () => {
          if (bench.marks !== marks || 'firstFrame' in marks) return;
          if (!audio.paused && audio.currentTime > 0) {
            mark('firstFrame');
            finish();
          } else setTimeout(check, 1);
        };
        check();
      },
      { once: true },
    );
  }
}

/**
 * Scans a folder of `songs` 44.1 kHz WAV files of `songSeconds` each (30, 2.6 MB, unless
 * QUILLORA_BENCH_SONG_SECONDS names another length) into the running program's library, restores
 * them as the queue, and plays them by clicking their rows in the queue drawer in turn,
 * `runs` times after one warm-up play (which fills the file cache and loads the decoder).
 * QUILLORA_BENCH_PRESS_MS holds each click's button down that long, as a hand's click does
 * (unset: the driver's own click, whose press is over within a few milliseconds).
 * The page must be shown and its bridge ready.
 */
export async function measureFirstFrames(
  d: Driver,
  runs: number,
  songs = 4,
  songSeconds = Number(process.env.QUILLORA_BENCH_SONG_SECONDS ?? 30),
  holdMs = Number(process.env.QUILLORA_BENCH_PRESS_MS ?? 0),
): Promise<FirstFrameResult> {
  const music = mkdtempSync(join(tmpdir(), 'quillora-bench-music-'));
  try {
    for (let i = 0; i < songs; i++) writeWav(join(music, `song-${i}.wav`), songSeconds, 300 + i * 50, 44100);
    await reachLayout(d);
    const ids = await scanFolder(d, music);
    if (ids.length !== songs) throw new Error(`the scan found ${ids.length} of ${songs} songs`);
    await call(d, 'save_play_queue', {
      input: {
        queueTrackIds: ids,
        snapshot: { currentTrackId: ids[0], currentIndex: 0, playMode: 'sequence', volume: 0.5, currentTime: 0 },
      },
    });
    // A fresh load restores the saved queue.
    await d.open('');
    await waitForBridge(d);
    const title = await pollUntil(
      () => d.text({ testId: 'player-title' }).catch(() => ''),
      (t) => t.includes('song-0'),
      { timeoutMs: 20_000 },
    );
    if (!title.includes('song-0')) throw new Error(`the restored queue shows "${title}"`);

    await d.click('button', '播放队列');
    const rowCount = await pollUntil(
      () => d.evaluate(() => document.querySelectorAll('[data-testid="queue-row"]').length),
      (n) => n === songs,
    );
    if (rowCount !== songs) throw new Error(`the queue drawer shows ${rowCount} rows`);
    await d.evaluate(instrument);

    const plays: Play[] = [];
    let warmUp: Play | undefined;
    for (let i = 0; i < runs + 1; i++) {
      const row = 1 + (i % (songs - 1));
      // The rows' play buttons all read "播放"; the one to click gets a name of its own.
      const name = `bench: play row ${row}`;
      await d.evaluate(
        ([index, label]) => {
          const row = document.querySelectorAll('[data-testid="queue-row"]')[index];
          row?.querySelector('button[aria-label="播放"]')?.setAttribute('aria-label', label);
        },
        [row, name] as [number, string],
      );
      if (holdMs > 0) await d.clickOn({ role: 'button', name }, { holdMs });
      else await d.click('button', name);
      const marks = await d.evaluate(
        (limitMs) =>
          (window as unknown as { __firstFrame: { next(ms: number): Promise<unknown> } }).__firstFrame.next(limitMs),
        10_000,
      );
      if (typeof marks === 'string') throw new Error(`play ${i} of row ${row}: ${marks}`);
      if (i > 0) plays.push(marks as Play);
      else warmUp = marks as Play;
    }

    const source = await d.evaluate(
      () => (window as unknown as { __firstFrame: { lastSrc: string } }).__firstFrame.lastSrc,
    );
    // The host's side alone: the same address fetched by the page, to the answer's head and first bytes.
    const fetches = await d.evaluate(
      async ([src, times]) => {
        const out: Array<{ head: number; firstBytes: number }> = [];
        for (let i = 0; i < times; i++) {
          const at = performance.now();
          const controller = new AbortController();
          const answer = await fetch(src, { cache: 'no-store', signal: controller.signal });
          const head = performance.now() - at;
          await answer.body!.getReader().read();
          out.push({ head, firstBytes: performance.now() - at });
          controller.abort();
        }
        return out;
      },
      [source, runs] as [string, number],
    );
    const direct: Fetch[] = [];
    if (/^http:\/\/127\.0\.0\.1:/.test(source))
      for (let i = 0; i < runs; i++) {
        const at = performance.now();
        const answer = await fetch(source);
        const head = performance.now() - at;
        const reader = answer.body!.getReader();
        await reader.read();
        direct.push({ head, firstBytes: performance.now() - at });
        await reader.cancel();
      }
    return {
      plays,
      warmUp: warmUp!,
      fetches,
      direct,
      source: source.replace(/key=[^&]*/, 'key=…'),
      songSeconds,
      holdMs,
    };
  } finally {
    rmSync(music, { recursive: true, force: true });
  }
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

const round = (ms: number) => Math.round(ms * 10) / 10;

/** The figure (median, min, max of the first frame) and the medians of every stage, as printed lines. */
export function report(engine: string, result: FirstFrameResult): string {
  const frames = result.plays.map((p) => p.firstFrame);
  const figure = {
    median: round(median(frames)),
    min: round(Math.min(...frames)),
    max: round(Math.max(...frames)),
    runs: frames.length,
  };
  const stages = Object.fromEntries(STAGES.map((s) => [s, round(median(result.plays.map((p) => p[s])))]));
  const playing = result.plays.map((p) => p.playing);
  const pressed = result.plays.map((p) => p.pressed);
  const fromPress = result.plays.map((p) => p.pressed + p.firstFrame);
  const medians = (list: Fetch[]) => ({
    head: round(median(list.map((f) => f.head))),
    firstBytes: round(median(list.map((f) => f.firstBytes))),
  });
  return [
    `click to first audio frame of a local song (${engine}, ${result.songSeconds}-second WAV files${result.holdMs ? `, the button held ${result.holdMs} ms` : ''}): ${JSON.stringify(figure)} ms`,
    `  the warm-up play: ${round(result.warmUp.firstFrame)} ms`,
    `  from the pointer's press to the first frame: median ${round(median(fromPress))} ms (the press to the click: median ${round(median(pressed))} ms)`,
    `  "playing" alone: median ${round(median(playing))} ms (${round(Math.min(...playing))}-${round(Math.max(...playing))})`,
    `  stages from the click, medians: ${JSON.stringify(stages)} ms`,
    `  the played address ${result.source} fetched by the page, medians: ${JSON.stringify(medians(result.fetches))} ms`,
    ...(result.direct.length
      ? [`  the same address fetched by the benchmark itself, medians: ${JSON.stringify(medians(result.direct))} ms`]
      : []),
  ].join('\n');
}
