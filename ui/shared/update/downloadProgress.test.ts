import { describe, expect, it } from 'vitest';
import type { DownloadEvent } from '../../api';
import { applyDownloadEvent, DOWNLOAD_START, type DownloadState } from './downloadProgress';

const run = (steps: DownloadEvent[]): DownloadState => steps.reduce(applyDownloadEvent, DOWNLOAD_START);
const started = (contentLength: number | null): DownloadEvent => ({
  rid: 1,
  event: 'Started',
  data: { contentLength },
});
const chunk = (chunkLength: number): DownloadEvent => ({ rid: 1, event: 'Progress', data: { chunkLength } });

describe('applyDownloadEvent', () => {
  it.each<[string, DownloadEvent[], Partial<DownloadState>]>([
    ['a known length gives the percentage', [started(1000), chunk(333)], { total: 1000, received: 333, percent: 33 }],
    ['the percentage is rounded to the nearest', [started(1000), chunk(335)], { percent: 34 }],
    [
      'without a length it stays at 0',
      [started(null), chunk(500), chunk(500)],
      { total: 0, received: 1000, percent: 0 },
    ],
    ['a zero length counts as unknown', [started(0), chunk(10)], { total: 0, percent: 0 }],
    [
      'finishing reaches 100 and waits for the check of the package',
      [started(null), chunk(10), { rid: 1, event: 'Finished' }],
      { phase: 'downloading', percent: 100 },
    ],
    ['still downloading before the end', [started(10), chunk(10)], { phase: 'downloading', percent: 100 }],
  ])('%s', (_name, steps, expected) => {
    expect(run(steps)).toMatchObject(expected);
  });
});
