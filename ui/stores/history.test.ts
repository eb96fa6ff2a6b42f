import { describe, expect, it, vi } from 'vitest';
import type { PlayerTrack } from '../api';
import { createFakeClient, deferred } from '../testing';
import { createHistoryStore, HISTORY_FILE } from './history';
import type { LocalHistoryRecord } from './historyRules';

function track(title: string, remoteId: string | null = null): PlayerTrack {
  return {
    id: remoteId ? `cloud:${remoteId}` : `local:/${title}`,
    source: remoteId ? 'cloud' : 'local',
    remoteId,
    libraryId: null,
    title,
    artistName: null,
    album: null,
    duration: 10,
    coverUrl: null,
    lyric: null,
    lyricUrl: null,
    audioUrl: null,
    localPath: remoteId ? null : `/${title}`,
    fileHash: null,
    isAvailable: true,
    isFavorited: false,
    createdAt: '',
    updatedAt: '',
  };
}

function setup(handlers: Parameters<typeof createFakeClient>[0] = {}, stored?: LocalHistoryRecord[]) {
  const fake = createFakeClient(handlers);
  if (stored) fake.files.set(HISTORY_FILE, { records: stored });
  const log = { warn: vi.fn() };
  let clock = 1000;
  const store = createHistoryStore({ client: fake.client, now: () => ++clock, log });
  const saved = () => (fake.files.get(HISTORY_FILE)?.records ?? []) as LocalHistoryRecord[];
  return { fake, store, log, saved };
}

const stored = (id: string, songName: string, songId?: string): LocalHistoryRecord => ({
  id,
  songName,
  source: songId ? 'cloud' : 'local',
  playTime: 1,
  ...(songId ? { songId } : {}),
});

describe('local history store', () => {
  it('loads the stored records and saves each play', async () => {
    const { store, saved } = setup({}, [stored('s1', 'Old')]);
    await store.getState().load();
    expect(store.getState().loaded).toBe(true);
    await store.getState().addRecord(track('New'));
    expect(saved().map((r) => r.songName)).toEqual(['New', 'Old']);
  });

  it('merges a play that comes before the first read finished instead of overwriting the file', async () => {
    const gate = deferred<number>();
    const { store, saved, fake } = setup({}, [stored('s1', 'Old 1'), stored('s2', 'Old 2')]);
    const load = (fake.client.plugins as { openStore: unknown }).openStore;
    let first = true;
    fake.client.plugins.openStore = async (path: string) => {
      if (first) {
        first = false;
        await gate.promise;
      }
      return (load as typeof fake.client.plugins.openStore)(path);
    };
    const loading = store.getState().load();
    const adding = store.getState().addRecord(track('New'));
    gate.resolve(0);
    await Promise.all([loading, adding]);
    expect(store.getState().records.map((r) => r.songName)).toEqual(['New', 'Old 1', 'Old 2']);
    expect(saved().map((r) => r.songName)).toEqual(['New', 'Old 1', 'Old 2']);
  });

  it('uploads records with a song id at login, keeps failures, records added meanwhile and those without id', async () => {
    const second = deferred();
    const { store, fake, saved, log } = setup(
      {
        record_music_play_history: async ({ input }) => {
          const { songId } = input as { songId: string };
          if (songId === '2') await second.promise;
          if (songId === '3') throw { code: 'HTTP_ERROR', message: 'down' };
          return null;
        },
      },
      [stored('a', 'One', '1'), stored('b', 'Two', '2'), stored('c', 'Three', '3'), stored('d', 'Local')],
    );
    await store.getState().load();
    const syncing = store.getState().syncToCloud();
    await vi.waitFor(() =>
      expect(
        fake.calls.some(
          (c) => c.cmd === 'record_music_play_history' && (c.args.input as { songId: string }).songId === '2',
        ),
      ).toBe(true),
    );
    await store.getState().addRecord(track('Later'));
    second.resolve();
    await syncing;

    const uploads = fake.calls.filter((c) => c.cmd === 'record_music_play_history').map((c) => c.args.input);
    expect(uploads).toEqual([
      { songId: '1', playDuration: 1 },
      { songId: '2', playDuration: 1 },
      { songId: '3', playDuration: 1 },
    ]);
    expect(store.getState().records.map((r) => r.songName)).toEqual(['Later', 'Three', 'Local']);
    expect(saved().map((r) => r.songName)).toEqual(['Later', 'Three', 'Local']);
    expect(log.warn).toHaveBeenCalledWith('同步播放记录失败:', 'Three', 'down');

    // The failed one is tried again at the next login.
    await store.getState().syncToCloud();
    expect(fake.calls.filter((c) => c.cmd === 'record_music_play_history')).toHaveLength(4);
  });

  it('does not upload again a play that was reported while signed in, and lets it leave the list as uploaded', async () => {
    const { store, fake, saved } = setup({ record_music_play_history: () => null });
    await store.getState().load();
    await store.getState().addRecord(track('Local'));
    const record = await store.getState().addRecord(track('Song', '9'), 40);
    await store.getState().markReported(record!.id);
    await store.getState().syncToCloud();
    expect(fake.names()).not.toContain('record_music_play_history');
    expect(store.getState().records.map((r) => r.songName)).toEqual(['Local']);
    expect(saved().map((r) => r.songName)).toEqual(['Local']);
  });

  it('removes reported records together with those uploaded, and a reported one played again meanwhile stays', async () => {
    const upload = deferred();
    const { store, fake, saved } = setup(
      {
        record_music_play_history: async () => {
          await upload.promise;
          return null;
        },
      },
      [
        stored('a', 'One', '1'),
        { ...stored('b', 'Two', '2'), reported: true },
        { ...stored('c', 'Three', '3'), reported: true },
      ],
    );
    await store.getState().load();
    const syncing = store.getState().syncToCloud();
    await vi.waitFor(() => expect(fake.names()).toContain('record_music_play_history'));
    // Played again while the upload runs: a new play, not the one the service was told of.
    await store.getState().addRecord(track('Three', '3'));
    upload.resolve();
    await syncing;
    expect(fake.calls.filter((c) => c.cmd === 'record_music_play_history').map((c) => c.args.input)).toEqual([
      { songId: '1', playDuration: 1 },
    ]);
    expect(store.getState().records.map((r) => r.songName)).toEqual(['Three']);
    expect(saved().map((r) => r.songName)).toEqual(['Three']);
  });

  it('logs load and save failures and never throws', async () => {
    const { store, fake, log } = setup();
    fake.client.plugins.openStore = () => Promise.reject('disk gone');
    await store.getState().load();
    expect(store.getState()).toMatchObject({ loaded: true, records: [] });
    await store.getState().addRecord(track('A'));
    expect(store.getState().records).toHaveLength(1);
    expect(log.warn.mock.calls.map((c) => c[0])).toEqual(['加载本地播放历史失败:', '保存本地播放历史失败:']);
  });
});
