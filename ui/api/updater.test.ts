import { describe, expect, it } from 'vitest';
import type { ListenFn } from '../platform';
import { createClient } from './client';
import type { DownloadEvent, UpdateInfo } from './client';

// A bridge whose download_and_install sends the given events while it runs, then answers.
function bridge(events: DownloadEvent[], fails?: string) {
  const handlers = new Map<string, (event: { event: string; payload: DownloadEvent }) => void>();
  const log: string[] = [];
  const listen: ListenFn = async (event, handler) => {
    handlers.set(event, handler as (event: { event: string; payload: DownloadEvent }) => void);
    log.push(`listen ${event}`);
    return () => {
      handlers.delete(event);
      log.push(`unlisten ${event}`);
    };
  };
  const invoke = async <T>(cmd: string, args?: Record<string, unknown>): Promise<T> => {
    log.push(`${cmd} ${JSON.stringify(args)}`);
    for (const payload of events)
      handlers.get('quillora://update-download')?.({ event: 'quillora://update-download', payload });
    if (fails) throw fails;
    return null as T;
  };
  return { client: createClient(invoke, listen), log };
}

describe('updaterApi.downloadAndInstall', () => {
  const events: DownloadEvent[] = [
    { rid: 4, event: 'Started', data: { contentLength: 10 } },
    { rid: 5, event: 'Progress', data: { chunkLength: 99 } },
    { rid: 4, event: 'Progress', data: { chunkLength: 10 } },
    { rid: 4, event: 'Finished' },
  ];

  const offered: UpdateInfo = {
    rid: 4,
    currentVersion: '0.2.2',
    version: '0.3.0',
    date: null,
    body: null,
    rawJson: { version: '0.3.0' },
  };

  it.each([
    ['succeeds', undefined],
    ['fails', 'the update package could not be downloaded'],
  ])('hands on only its own update events and stops listening when the call %s', async (_name, fails) => {
    const { client, log } = bridge(events, fails);
    const seen: DownloadEvent[] = [];
    const call = client.updaterApi.downloadAndInstall(offered, (e) => seen.push(e));
    if (fails) await expect(call).rejects.toBe(fails);
    else await expect(call).resolves.toBeUndefined();
    expect(seen.map((e) => e.event)).toEqual(['Started', 'Progress', 'Finished']);
    expect(seen[1]).toMatchObject({ data: { chunkLength: 10 } });
    expect(log).toEqual([
      'listen quillora://update-download',
      'plugin:updater|download_and_install {"rid":4}',
      'unlisten quillora://update-download',
    ]);
  });
});
