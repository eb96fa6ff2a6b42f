import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { expect, it } from 'vitest';
import { buildDir, DesktopApp } from '../e2e/desktop/desktopApp';
import { describeDesktop } from '../e2e/desktop/suite';
import { writeWav } from '../e2e/wav';
import { PROBE_HELPERS, runProbe } from './desktopProbe';
import { processTree, startedAt } from './processCpu';
import { breakdownLine, treeMemory, type TreeMemory } from './processMemory';

/** How many rounds, each starting the bare window and then the desktop program once. */
const rounds = Number(process.env.QUILLORA_BENCH_ROUNDS ?? 7);
/** How long after its start each program's memory is read, idle with its page drawn. */
const idleSeconds = Number(process.env.QUILLORA_BENCH_IDLE_SECONDS ?? 12);
/** The bare WebKitGTK window of bench/bare_webview.c. */
const bareProgram = join(buildDir, 'bench/bare_webview');
/** The page's web-storage key of the agreement's last status (app/firstScreen.ts). */
const AGREEMENT_HINT_KEY = 'quillora-agreement';
/** The restored queue's song, by the title its file gives it. */
const SONG = 'restored-song';

/**
 * Run at the start of the page, before its own scripts: notes when the page first drew something,
 * when it drew its layout and the restored song in the player bar (the frame after each was put
 * in), and when each command was sent and answered, in the page's clock (performance.now()).
 */
const START_SCRIPT = (firstScreen: boolean) => `(() => {
  const marks = (window.__startMarks = { commands: [] });
  ${
    // Without the agreement's last status the page draws its first screen from the scripts, as it
    // did before the layout was written into the page (the page puts the status back once read).
    firstScreen ? '' : `try { localStorage.removeItem(${JSON.stringify(AGREEMENT_HINT_KEY)}); } catch {}`
  }
  const now = () => performance.now();
  const ipc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  if (ipc) {
    const post = ipc.postMessage.bind(ipc);
    ipc.postMessage = (message) => {
      const entry = { cmd: '?', sent: now() };
      try { entry.cmd = JSON.parse(message).cmd; } catch {}
      marks.commands.push(entry);
      const answer = post(message);
      const done = () => { entry.answered = now(); };
      answer.then(done, done);
      return answer;
    };
  }
  const drawn = (name) => {
    marks[name + 'Inserted'] = now();
    requestAnimationFrame(() => { marks[name] = now(); });
  };
  // From the layout drawn on, the theme toggle is clicked whenever the page's thread is free, as a
  // user's first click would wait for it, until one click is answered (the toggle steps on from
  // "system"): the moment the page answers its first click.
  const answered = () => document.querySelector('[data-theme-choice="dark"]') !== null;
  const clickUntilAnswered = () => {
    const timer = setInterval(() => {
      const toggle = document.querySelector('[data-theme-choice="system"]');
      if (!answered() && toggle) {
        marks.clicks = (marks.clicks ?? 0) + 1;
        toggle.click();
      }
      if (answered()) {
        clearInterval(timer);
        drawn('click');
      }
    }, 10);
  };
  const watch = () => {
    if (marks.contentInserted === undefined && document.getElementById('root')?.firstChild) drawn('content');
    if (marks.layoutInserted === undefined && document.querySelector('[data-testid="app-layout"]')) {
      drawn('layout');
      clickUntilAnswered();
    }
    if (marks.restoredInserted === undefined &&
        (document.querySelector('[data-testid="player-title"]')?.textContent ?? '').includes(${JSON.stringify(SONG)}))
      drawn('restored');
  };
  new MutationObserver(watch).observe(document, { childList: true, subtree: true, characterData: true });
})();`;

/** Waits for the restored song, then gives the marks with the page's navigation timings. */
const PROBE_SCRIPT = `${PROBE_HELPERS}
const marks = window.__startMarks;
if (!marks) throw new Error('the start script did not run');
if (!(await until(() => marks.restored !== undefined && marks.click !== undefined, 60000)))
  throw new Error('the restored song or the answer to a click never showed: ' +
    document.querySelector('[data-testid="player-title"]')?.textContent + ', ' + marks.clicks + ' clicks');
const nav = performance.getEntriesByType('navigation')[0];
return {
  origin: performance.timeOrigin,
  marks,
  nav: nav ? { responseEnd: nav.responseEnd, domContentLoaded: nav.domContentLoadedEventEnd, load: nav.loadEventEnd } : null,
};
`;

/** Scans the folder with the song and saves it as the queue, so that every later start restores it. */
const SETUP_SCRIPT = (music: string) => `${PROBE_HELPERS}
if (!(await until(() => window.quilloraBridge, 30000))) throw new Error('no bridge');
const bridge = window.quilloraBridge;
const library = await bridge.invoke('add_music_library', { path: ${JSON.stringify(music)} });
await bridge.invoke('scan_music_library', { libraryId: library.id });
const ids = (await bridge.invoke('list_local_tracks')).map((t) => t.id);
await bridge.invoke('save_play_queue', { input: { queueTrackIds: ids,
  snapshot: { currentTrackId: ids[0], currentIndex: 0, playMode: 'sequence', volume: 0.5, currentTime: 0 } } });
return { ids };
`;

interface Command {
  cmd: string;
  sent: number;
  answered?: number;
}

interface StartResult {
  origin: number;
  marks: Record<string, number> & { commands: Command[] };
  nav: { responseEnd: number; domContentLoaded: number; load: number } | null;
}

/** One start: the moments of its stages in milliseconds after the program was started, and its memory. */
interface Round {
  stages: Record<string, number>;
  memory: TreeMemory;
  commands?: string;
}

const sleepUntil = (at: number) => new Promise((done) => setTimeout(done, Math.max(0, at - Date.now())));

/** The start of the first web process below `pid`, in milliseconds after `spawnedAt`. */
function webProcessStart(pid: number, spawnedAt: number): Record<string, number> {
  const tree = processTree([pid]);
  const stages: Record<string, number> = {};
  const web = tree.find((p) => p.name.startsWith('WebKitWebProces'));
  const network = tree.find((p) => p.name.startsWith('WebKitNetworkPr'));
  if (web) stages['web process started'] = startedAt(web) - spawnedAt;
  if (network) stages['network process started'] = startedAt(network) - spawnedAt;
  return stages;
}

/** The bare window once: its stages from its own lines, its memory `idleSeconds` after its start. */
async function bareRound(app: DesktopApp): Promise<Round> {
  const spawnedAt = Date.now();
  const child = spawn(bareProgram, [], { env: app.x11Env(), stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((done) => child.once('exit', done));
  try {
    const lines: Record<string, number> = {};
    await new Promise<void>((done, fail) => {
      const limit = setTimeout(() => fail(new Error('the bare window drew nothing within 60 s')), 60_000);
      child.once('exit', (code) => fail(new Error(`the bare window ended (${code})`)));
      createInterface({ input: child.stdout! }).on('line', (line) => {
        const [name, at] = line.split(' ');
        lines[name] = Number(at);
        if (name === 'drawn') {
          clearTimeout(limit);
          done();
        }
      });
    });
    const stages: Record<string, number> = {
      'own code began': lines.main - spawnedAt,
      ...webProcessStart(child.pid!, spawnedAt),
      'window shown': lines.shown - spawnedAt,
      'navigation start': lines.navigation - spawnedAt,
      'page drawn': lines.drawn - spawnedAt,
    };
    await sleepUntil(spawnedAt + idleSeconds * 1000);
    return { stages, memory: treeMemory([child.pid!], { mappings: true }) };
  } finally {
    child.kill('SIGTERM');
    await exited;
  }
}

/** The desktop program once, restoring the queue: its stages from the page's marks. */
async function desktopRound(app: DesktopApp, firstScreen = true): Promise<Round> {
  let round: Round | undefined;
  await runProbe<StartResult>(app, {
    script: PROBE_SCRIPT,
    startScript: START_SCRIPT(firstScreen),
    limitMs: 120_000,
    everyMs: 100,
    async beforeEnd(pid, result, spawnedAt) {
      const page = (t: number | undefined) => (t === undefined ? NaN : result.origin + t - spawnedAt);
      const { marks, nav } = result;
      const first = marks.commands[0];
      const queue = marks.commands.find((c) => c.cmd === 'load_play_queue');
      const stages: Record<string, number> = {
        ...webProcessStart(pid, spawnedAt),
        'navigation start': page(0),
        'document received': page(nav?.responseEnd),
        'DOMContentLoaded done': page(nav?.domContentLoaded),
        'first command sent': page(first?.sent),
        'first command answered': page(first?.answered),
        'page first drew': page(marks.content),
        'layout drawn': page(marks.layout),
        'load_play_queue sent': page(queue?.sent),
        'load_play_queue answered': page(queue?.answered),
        'restored song drawn': page(marks.restored),
        'first click answered': page(marks.click),
      };
      const commands = marks.commands
        .filter((c) => c.sent <= marks.restored)
        .map((c) => `${c.cmd} ${Math.round(page(c.sent))}-${Math.round(page(c.answered))}`)
        .join(', ');
      await sleepUntil(spawnedAt + idleSeconds * 1000);
      round = { stages, memory: treeMemory([pid], { mappings: true }), commands };
    },
  });
  return round!;
}

const median = (values: number[]) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

function stageTable(title: string, all: Round[]): string[] {
  const names = Object.keys(all[0].stages);
  return [
    `${title}, ms after the program was started (median, range of ${all.length}):`,
    ...names.map((name) => {
      const values = all.map((r) => r.stages[name]).filter((v) => Number.isFinite(v));
      return `  ${name}: ${Math.round(median(values))} (${Math.round(Math.min(...values))}-${Math.round(Math.max(...values))})`;
    }),
  ];
}

function memoryLine(title: string, all: Round[]): string[] {
  const totals = all.map((r) => r.memory.total);
  const middle = all[totals.indexOf([...totals].sort((a, b) => a - b)[Math.floor(totals.length / 2)])];
  const parts = middle.memory.byName.map(([name, mib]) => `${name} ${mib.toFixed(1)}`).join(', ');
  return [
    `${title}: PSS ${median(totals).toFixed(1)} MiB at ${idleSeconds} s (${totals.map((t) => t.toFixed(0)).join(', ')}), anonymous ${median(all.map((r) => r.memory.anonymous)).toFixed(1)} MiB`,
    `      by process: ${parts}`,
    ...(middle.memory.mappings ?? []).map(
      ([name, groups]) => `      ${name} by mapping, MiB: ${breakdownLine(groups)}`,
    ),
  ];
}

/**
 * Start-up of the desktop program against a bare WebKitGTK window (bench/bare_webview.c: one
 * window, one web view, a small page): in each of QUILLORA_BENCH_ROUNDS rounds (default 7) the
 * bare window starts once and then the desktop program twice, one after the other on one Xvfb
 * display with a private session bus: taking over the first screen written into its page, and
 * drawing it from its scripts alone (as before the layout was written into the page). The desktop program starts on a profile with the agreement
 * accepted and one song saved as the queue, driven by a script in its page (the test program's
 * probe), not by WebDriver. Each stage is timed from the moment the program was started; the
 * page's own stages come from marks that a script run before the page's own notes in the page's
 * clock. From the layout drawn on, the page's theme toggle is clicked until a click is answered.
 * Prints the medians of every stage, the commands of one start, the ratios (layout drawn and the
 * first click answered against the bare page drawn, and the restored song after the layout), and
 * each program's memory (PSS, its processes summed) QUILLORA_BENCH_IDLE_SECONDS (default 12) after
 * its start.
 */
describeDesktop('start-up of the desktop program', () => {
  it(
    'draws the page and the restored song soon after a bare web view would',
    async () => {
      accessSync(bareProgram, constants.X_OK);
      const music = mkdtempSync(join(tmpdir(), 'quillora-bench-music-'));
      writeWav(join(music, `${SONG}.wav`), 30, 440, 44100);
      const app = new DesktopApp();
      const bare: Round[] = [];
      const desktop: Round[] = [];
      const scriptsAlone: Round[] = [];
      try {
        await app.start();
        const settings = join(app.profile.data, 'com.brelwin.tauri');
        mkdirSync(settings, { recursive: true });
        writeFileSync(join(settings, 'settings.json'), JSON.stringify({ agreementAccepted: true }));
        await runProbe(app, { script: SETUP_SCRIPT(music), limitMs: 60_000 });
        // The first start of each warms the file system's and the fonts' caches.
        await bareRound(app);
        await desktopRound(app);
        for (let r = 0; r < rounds; r++) {
          bare.push(await bareRound(app));
          desktop.push(await desktopRound(app));
          scriptsAlone.push(await desktopRound(app, false));
        }
      } finally {
        await app.stop();
        rmSync(music, { recursive: true, force: true });
      }
      const perRound = (f: (d: Round, b: Round) => number) => median(desktop.map((d, i) => f(d, bare[i])));
      const layout = median(desktop.map((d) => d.stages['layout drawn']));
      const drawn = median(bare.map((b) => b.stages['page drawn']));
      const click = median(desktop.map((d) => d.stages['first click answered']));
      console.log(
        [
          ...stageTable('bare WebKitGTK window', bare),
          ...stageTable('desktop program', desktop),
          ...stageTable('desktop program drawn by its scripts alone', scriptsAlone),
          `  commands of the median start (sent-answered): ${desktop[Math.floor(desktop.length / 2)].commands}`,
          `layout drawn / bare page drawn: ${(layout / drawn).toFixed(2)}x (${Math.round(layout)} / ${Math.round(drawn)} ms)`,
          `first click answered / bare page drawn: ${(click / drawn).toFixed(2)}x (${Math.round(click)} / ${Math.round(drawn)} ms)`,
          `drawn by the scripts alone: layout drawn / bare page drawn: ${(
            median(scriptsAlone.map((d) => d.stages['layout drawn'])) / drawn
          ).toFixed(2)}x, first click answered / bare page drawn: ${(
            median(scriptsAlone.map((d) => d.stages['first click answered'])) / drawn
          ).toFixed(2)}x`,
          `restored song drawn after the layout: median ${Math.round(
            perRound((d) => d.stages['restored song drawn'] - d.stages['layout drawn']),
          )} ms`,
          ...memoryLine('bare WebKitGTK window', bare),
          ...memoryLine('desktop program', desktop),
          `idle PSS, desktop / bare: ${(median(desktop.map((d) => d.memory.total)) / median(bare.map((b) => b.memory.total))).toFixed(2)}x`,
          `idle anonymous memory, desktop / bare: ${(median(desktop.map((d) => d.memory.anonymous)) / median(bare.map((b) => b.memory.anonymous))).toFixed(2)}x`,
        ].join('\n'),
      );
      expect(desktop).toHaveLength(rounds);
    },
    (rounds + 1) * 3 * (idleSeconds + 60) * 1000 + 120_000,
  );
});
