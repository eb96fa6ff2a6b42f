import { describe, expect, it } from 'vitest';
import type { PlayerTrack } from '../api';
import {
  addPlay,
  HISTORY_LIMIT,
  mergeLoaded,
  pendingUploads,
  recordMatches,
  removeUploaded,
  uploadDuration,
  type LocalHistoryRecord,
} from './historyRules';

function track(over: Partial<PlayerTrack>): PlayerTrack {
  return {
    id: 'local:/a.mp3',
    source: 'local',
    remoteId: null,
    libraryId: null,
    title: 'A',
    artistName: null,
    album: null,
    duration: 100,
    coverUrl: null,
    lyric: null,
    lyricUrl: null,
    audioUrl: null,
    localPath: '/a.mp3',
    fileHash: null,
    isAvailable: true,
    isFavorited: false,
    createdAt: '',
    updatedAt: '',
    ...over,
  };
}

function record(over: Partial<LocalHistoryRecord>): LocalHistoryRecord {
  return { id: 'r1', songName: 'A', source: 'local', playTime: 1, ...over };
}

describe('recordMatches', () => {
  it.each<[string, Partial<PlayerTrack>, Partial<LocalHistoryRecord>, boolean]>([
    ['same service id', { remoteId: '7', title: 'x' }, { songId: '7', songName: 'y' }, true],
    ['other service id, same title', { remoteId: '7', title: 'A' }, { songId: '8', songName: 'A' }, false],
    [
      'track without id, same title and artist',
      { title: 'A', artistName: 'Z' },
      { songName: 'A', artistName: 'Z' },
      true,
    ],
    ['no artist on either side', { title: 'A', artistName: null }, { songName: 'A' }, true],
    ['absent artist against empty text', { title: 'A', artistName: '' }, { songName: 'A', artistName: null }, true],
    ['same title, other artist', { title: 'A', artistName: 'Z' }, { songName: 'A', artistName: 'Y' }, false],
    ['record without song id falls back to title', { remoteId: '7', title: 'A' }, { songName: 'A' }, true],
  ])('%s', (_name, t, r, expected) => {
    expect(recordMatches(track(t), record(r))).toBe(expected);
  });
});

describe('addPlay', () => {
  it('moves a replayed song to the front with the first id and its duration, a new time', () => {
    const first = addPlay([], track({ remoteId: '7', source: 'cloud', title: 'S' }), {
      now: 100,
      duration: 42,
      random: () => 0.5,
    });
    const other = addPlay(first, track({ title: 'B' }), { now: 200 });
    const again = addPlay(other, track({ remoteId: '7', source: 'cloud', title: 'S' }), { now: 300 });
    expect(again.map((r) => [r.songName, r.playTime])).toEqual([
      ['S', 300],
      ['B', 200],
    ]);
    expect(again[0].id).toBe(first[0].id);
    expect(again[0].songId).toBe('7');
    expect(again[0].playDuration).toBe(42);
    expect(first[0].id).toMatch(/^100-[0-9a-z]{6}$/);
  });

  it('keeps one record for two local files with the same title and no artist', () => {
    const list = addPlay(addPlay([], track({ localPath: '/x/a.mp3' }), { now: 1 }), track({ localPath: '/y/a.mp3' }), {
      now: 2,
    });
    expect(list).toHaveLength(1);
    expect(list[0].localPath).toBe('/y/a.mp3');
    expect(list[0]).not.toHaveProperty('songId');
  });

  it('pushes the oldest record out with the 501st distinct song', () => {
    let list: LocalHistoryRecord[] = [];
    for (let i = 0; i <= HISTORY_LIMIT; i++) list = addPlay(list, track({ title: `song ${i}` }), { now: i });
    expect(list).toHaveLength(HISTORY_LIMIT);
    expect(list[0].songName).toBe(`song ${HISTORY_LIMIT}`);
    expect(list.at(-1)!.songName).toBe('song 1');
  });
});

describe('upload rules', () => {
  it.each<[Partial<LocalHistoryRecord>, boolean, number]>([
    [{ songId: '7', playDuration: 30 }, true, 30],
    [{ songId: '7' }, true, 1],
    [{ songId: '7', playDuration: 0 }, true, 1],
    [{ songId: '7', reported: true }, false, 1],
    [{}, false, 1],
  ])('%j: uploaded %s with %s seconds', (over, pending, seconds) => {
    const r = record(over);
    expect(pendingUploads([r]).length === 1).toBe(pending);
    expect(uploadDuration(r)).toBe(seconds);
  });

  it('removes only the uploaded records that were not played again meanwhile', () => {
    const uploaded = [record({ id: 'a', playTime: 1 }), record({ id: 'b', playTime: 2 })];
    const now = [
      record({ id: 'new', playTime: 9 }),
      record({ id: 'b', playTime: 8 }),
      record({ id: 'a', playTime: 1 }),
      record({ id: 'c', playTime: 0 }),
    ];
    expect(removeUploaded(now, uploaded).map((r) => r.id)).toEqual(['new', 'b', 'c']);
  });

  it('merges records added before the file was read ahead of the stored ones', () => {
    const stored = [record({ id: 's1', songName: 'A' }), record({ id: 's2', songName: 'B' })];
    const added = [record({ id: 'n1', songName: 'B', playTime: 5 })];
    expect(mergeLoaded(stored, added).map((r) => r.id)).toEqual(['n1', 's1']);
  });
});
