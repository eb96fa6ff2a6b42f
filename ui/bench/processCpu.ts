import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

/** The kernel's clock ticks per second, in which /proc gives processor time. */
const ticksPerSecond = (() => {
  try {
    return Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;
  } catch {
    return 100;
  }
})();

export interface Stat {
  /** The process's name as the kernel has it (at most 15 characters). */
  name: string;
  ppid: number;
  /** User and system time so far, in clock ticks. */
  ticks: number;
  /** The process's start, in clock ticks after boot: tells a process from a later one with its id. */
  start: number;
}

function readStat(pid: number, path = `/proc/${pid}/stat`): Stat | null {
  try {
    const text = readFileSync(path, 'utf8');
    // The name in parentheses may hold spaces and parentheses itself: the fields follow the last ')'.
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return {
      name: text.slice(text.indexOf('(') + 1, text.lastIndexOf(')')),
      ppid: Number(fields[1]),
      ticks: Number(fields[11]) + Number(fields[12]),
      start: Number(fields[19]),
    };
  } catch {
    return null;
  }
}

interface Used {
  name: string;
  ticks: number;
}

/** The threads of one process, each named "process/thread" (key: the thread's id and start). */
function threadsOf(pid: number, processName: string, out: Map<string, Used>): void {
  let tids: string[];
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return; // the process ended
  }
  for (const tid of tids) {
    const stat = readStat(pid, `/proc/${pid}/task/${tid}/stat`);
    if (stat) out.set(`${tid}@${stat.start}`, { name: `${processName}/${stat.name}`, ticks: stat.ticks });
  }
}

/** One process of a tree: its id and its reading. */
export interface TreeProcess extends Stat {
  pid: number;
}

/** `roots` and every process below them, each once, parents before their children. */
export function processTree(roots: number[]): TreeProcess[] {
  const stats = new Map<number, Stat>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = readStat(Number(name));
    if (stat) stats.set(Number(name), stat);
  }
  const children = new Map<number, number[]>();
  for (const [pid, stat] of stats) children.set(stat.ppid, [...(children.get(stat.ppid) ?? []), pid]);
  const seen = new Set<number>();
  const tree: TreeProcess[] = [];
  const walk = (pid: number) => {
    const stat = stats.get(pid);
    if (!stat || seen.has(pid)) return;
    seen.add(pid);
    tree.push({ pid, ...stat });
    for (const child of children.get(pid) ?? []) walk(child);
  };
  for (const root of roots) walk(root);
  return tree;
}

/**
 * The processor time of `roots` and every process below them, by process (key: id and start),
 * and by thread.
 */
function snapshot(roots: number[]): { processes: Map<string, Used>; threads: Map<string, Used> } {
  const processes = new Map<string, Used>();
  const threads = new Map<string, Used>();
  for (const p of processTree(roots)) {
    processes.set(`${p.pid}@${p.start}`, { name: p.name, ticks: p.ticks });
    threadsOf(p.pid, p.name, threads);
  }
  return { processes, threads };
}

/** When a process started, as Date.now() gives it, from its start in clock ticks after boot (10 ms steps). */
export function startedAt(process: TreeProcess): number {
  const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - uptime * 1000 + (process.start / ticksPerSecond) * 1000;
}

/** What each name used between two readings, in clock ticks, the largest first. */
function usedByName(before: Map<string, Used>, after: Map<string, Used>): Array<[string, number]> {
  const byName = new Map<string, number>();
  for (const [key, now] of after)
    byName.set(now.name, (byName.get(now.name) ?? 0) + now.ticks - (before.get(key)?.ticks ?? 0));
  return [...byName].sort((a, b) => b[1] - a[1]);
}

export interface TreeCpu {
  /** All the processes together, in percent of one core. */
  total: number;
  /** The same by process name, the busiest first. */
  byName: Array<[string, number]>;
  /** The busiest threads ("process/thread"), at most eight. */
  byThread: Array<[string, number]>;
}

/** One reading of a process tree's processor time. */
export interface Reading {
  /** When it was taken (Date.now()). */
  at: number;
  processes: Map<string, Used>;
  threads: Map<string, Used>;
}

export function readTree(roots: number[]): Reading {
  return { at: Date.now(), ...snapshot(roots) };
}

/**
 * What the tree used between two readings, as a percentage of one core. A process that started
 * between them counts whole; one that ended between them counts until the first reading.
 */
export function cpuBetween(before: Reading, after: Reading): TreeCpu {
  const wall = (after.at - before.at) / 1000;
  const percent = ([name, ticks]: [string, number]): [string, number] => [name, (100 * ticks) / ticksPerSecond / wall];
  const byName = usedByName(before.processes, after.processes).map(percent);
  return {
    total: byName.reduce((sum, [, cpu]) => sum + cpu, 0),
    byName,
    byThread: usedByName(before.threads, after.threads).slice(0, 8).map(percent),
  };
}

/** The processor time that `roots` and all their descendants used over the next `seconds`. */
export async function processTreeCpu(roots: number[], seconds: number): Promise<TreeCpu> {
  const before = readTree(roots);
  await new Promise((done) => setTimeout(done, seconds * 1000));
  return cpuBetween(before, readTree(roots));
}

/** The ids of the processes whose command line holds `part` and whose parent's does not: the roots of a tree. */
export function processRoots(part: string): number[] {
  const holds = new Map<number, boolean>();
  const parents = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const pid = Number(name);
    try {
      holds.set(pid, readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(part));
      const stat = readStat(pid);
      if (stat) parents.set(pid, stat.ppid);
    } catch {
      // The process ended while it was read.
    }
  }
  return [...holds].filter(([pid, has]) => has && !holds.get(parents.get(pid) ?? 0)).map(([pid]) => pid);
}
