import { readFileSync } from 'node:fs';
import { processTree } from './processCpu';

export interface TreeMemory {
  /** The proportional set size of all the processes together, in MiB. */
  total: number;
  /**
   * The part of it in anonymous pages (the heaps, not the files mapped), in MiB: what a leak
   * grows, whereas the files' share moves as the kernel drops and reads back their pages.
   */
  anonymous: number;
  /** The same by process name, the largest first. */
  byName: Array<[string, number]>;
  /** With `{ mappings: true }`: each process's memory by what its mappings hold. */
  mappings?: Array<[string, MappingGroup[]]>;
}

/** A share of a process's memory by what the mappings hold: their PSS and its anonymous part, in MiB. */
export interface MappingGroup {
  group: string;
  pss: number;
  anonymous: number;
}

/**
 * The groups that a process's mappings are counted in, the first that fits: by the file mapped
 * (its path), or for anonymous memory by its kind. Anonymous mappings without a name are the
 * heaps of malloc's threads, of WebKit's allocator (libpas) and of JavaScriptCore's collector,
 * which smaps cannot tell apart; executable ones are the JIT's code.
 */
const GROUPS: Array<[string, (path: string, perms: string) => boolean]> = [
  ['JIT code', (path, perms) => path === '' && perms.includes('x')],
  ['anonymous heaps', (path) => path === ''],
  ['malloc main heap', (path) => path === '[heap]'],
  ['stacks', (path) => path.startsWith('[stack')],
  ['WebKit and JavaScriptCore', (path) => /\/lib(webkit|javascriptcore)[^/]*\.so/.test(path)],
  [
    'Mesa and LLVM (software GL)',
    (path) => /\/(libLLVM|libgallium|libGL|libEGL|libgbm|libglapi|libGLX)[^/]*\.so|_dri\.so/.test(path),
  ],
  ['GStreamer', (path) => /gstreamer|\/libgst/.test(path)],
  ['ICU', (path) => /\/libicu/.test(path)],
  ['fonts', (path) => /\.(ttf|otf|ttc|pcf)(\.gz)?$|\/fonts\//.test(path)],
  ['other libraries', (path) => /\.so(\.[\d.]+)?$/.test(path)],
  ['shared memory', (path) => /^\/(memfd:|dev\/shm|SYSV)/.test(path)],
  ['other files', (path) => path.startsWith('/')],
  ['other', () => true],
];

/**
 * A process's memory by what its mappings hold (GROUPS), from `/proc/PID/smaps`, the largest
 * first; empty once it ended. A file's mapping counts as anonymous where its pages were written
 * (a library's relocations).
 */
export function mappingBreakdown(pid: number): MappingGroup[] {
  let text: string;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return [];
  }
  const sums = new Map<string, MappingGroup>();
  let current: MappingGroup | undefined;
  for (const line of text.split('\n')) {
    const header = /^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (header) {
      const path = header[2].trim();
      const group = GROUPS.find(([, fits]) => fits(path, header[1]))![0];
      current = sums.get(group) ?? { group, pss: 0, anonymous: 0 };
      sums.set(group, current);
      continue;
    }
    const field = /^(Pss|Anonymous):\s+(\d+) kB/.exec(line);
    if (field && current) {
      if (field[1] === 'Pss') current.pss += Number(field[2]) / 1024;
      else current.anonymous += Number(field[2]) / 1024;
    }
  }
  return [...sums.values()].sort((a, b) => b.pss - a.pss);
}

/** A breakdown on one line: each group's PSS and, where it has any, its anonymous part. */
export function breakdownLine(groups: MappingGroup[], atLeast = 0.5): string {
  return groups
    .filter((g) => g.pss >= atLeast)
    .map(
      (g) =>
        `${g.group} ${g.pss.toFixed(1)}${g.anonymous >= 0.1 && g.anonymous < g.pss - 0.05 ? ` (anon ${g.anonymous.toFixed(1)})` : ''}`,
    )
    .join(', ');
}

/**
 * A process's proportional set size in KiB (its share of the pages it maps) and the part of it
 * in anonymous pages, or 0 once it ended.
 */
function pssKiB(pid: number): { pss: number; anonymous: number } {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0);
    return { pss: field('Pss'), anonymous: field('Pss_Anon') };
  } catch {
    return { pss: 0, anonymous: 0 };
  }
}

/**
 * The memory of `roots` and every process below them: the sum of their proportional set sizes,
 * which counts a page that several of them share once in all, not once in each.
 */
export function treeMemory(roots: number[], options: { mappings?: boolean } = {}): TreeMemory {
  const byName = new Map<string, number>();
  const mappings: Array<[string, MappingGroup[]]> = [];
  let anonymous = 0;
  for (const p of processTree(roots)) {
    const kib = pssKiB(p.pid);
    if (options.mappings) mappings.push([p.name, mappingBreakdown(p.pid)]);
    byName.set(p.name, (byName.get(p.name) ?? 0) + kib.pss / 1024);
    anonymous += kib.anonymous / 1024;
  }
  const sorted = [...byName].sort((a, b) => b[1] - a[1]);
  return {
    total: sorted.reduce((sum, [, mib]) => sum + mib, 0),
    anonymous,
    byName: sorted,
    ...(options.mappings ? { mappings } : {}),
  };
}
