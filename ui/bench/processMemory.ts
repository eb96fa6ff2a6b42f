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
export function treeMemory(roots: number[]): TreeMemory {
  const byName = new Map<string, number>();
  let anonymous = 0;
  for (const p of processTree(roots)) {
    const kib = pssKiB(p.pid);
    byName.set(p.name, (byName.get(p.name) ?? 0) + kib.pss / 1024);
    anonymous += kib.anonymous / 1024;
  }
  const sorted = [...byName].sort((a, b) => b[1] - a[1]);
  return { total: sorted.reduce((sum, [, mib]) => sum + mib, 0), anonymous, byName: sorted };
}
