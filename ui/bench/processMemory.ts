import { readFileSync } from 'node:fs';
import { processTree } from './processCpu';

export interface TreeMemory {
  /** The proportional set size of all the processes together, in MiB. */
  total: number;
  /** The same by process name, the largest first. */
  byName: Array<[string, number]>;
}

/** A process's proportional set size in KiB (its share of the pages it maps), or 0 once it ended. */
function pssKiB(pid: number): number {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

/**
 * The memory of `roots` and every process below them: the sum of their proportional set sizes,
 * which counts a page that several of them share once in all, not once in each.
 */
export function treeMemory(roots: number[]): TreeMemory {
  const byName = new Map<string, number>();
  for (const p of processTree(roots)) byName.set(p.name, (byName.get(p.name) ?? 0) + pssKiB(p.pid) / 1024);
  const sorted = [...byName].sort((a, b) => b[1] - a[1]);
  return { total: sorted.reduce((sum, [, mib]) => sum + mib, 0), byName: sorted };
}
