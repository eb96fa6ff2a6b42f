import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import type { LocalHistoryRecord } from '../stores';
import type { MusicPlayHistory } from '../api';
import {
  cloudHistoryToRecord,
  favoriteToTrack,
  historyRecordToTrack,
  parseImportText,
  playlistSongToTrack,
  relativeTime,
} from './mappings';

const record = (over: Partial<LocalHistoryRecord>): LocalHistoryRecord => ({
  id: '1700-abcdef',
  songName: '晴天',
  artistName: '周',
  source: 'cloud',
  playTime: 0,
  ...over,
});

describe('history records to tracks', () => {
  const cases: Array<[string, Partial<LocalHistoryRecord>, object | null]> = [
    [
      'local file keeps the back end id',
      { source: 'local', localPath: '/m/a.flac' },
      { id: 'local:/m/a.flac', source: 'local', localPath: '/m/a.flac', remoteId: null, resolveCandidate: null },
    ],
    [
      'online with address',
      { songId: '42', audioUrl: 'https://a.test/1.mp3' },
      { id: 'cloud:42', source: 'cloud', remoteId: '42', audioUrl: 'https://a.test/1.mp3', resolveCandidate: null },
    ],
    [
      'online without address',
      { songId: '42' },
      {
        id: 'cloud:42',
        source: 'cloud_candidate',
        audioUrl: null,
        resolveCandidate: {
          id: null,
          name: '晴天',
          artistName: '周',
          album: null,
          duration: null,
          coverUrl: null,
          audioUrl: '/music/42',
        },
      },
    ],
    ['local without a path and no song', { source: 'local' }, null],
    ['neither', {}, null],
  ];
  it.each(cases)('%s', (_label, over, expected) => {
    const track = historyRecordToTrack(record(over));
    if (expected === null) expect(track).toBeNull();
    else expect(track).toMatchObject({ title: '晴天', artistName: '周', isAvailable: true, ...expected });
  });
});

describe('service records to tracks', () => {
  it('maps playlist songs with and without an address', () => {
    const base = { id: '1', songId: '9', songName: '', artistName: 'A', coverUrl: 'c.jpg', duration: null };
    expect(playlistSongToTrack({ ...base, audioUrl: 'https://a.test/9.mp3' })).toMatchObject({
      id: 'cloud:9',
      source: 'cloud',
      remoteId: '9',
      title: '未知歌曲',
      audioUrl: 'https://a.test/9.mp3',
      resolveCandidate: null,
    });
    expect(playlistSongToTrack({ ...base, audioUrl: null })).toMatchObject({
      id: 'cloud:9',
      source: 'cloud_candidate',
      audioUrl: null,
      resolveCandidate: { name: '未知歌曲', audioUrl: '/music/9', coverUrl: 'c.jpg' },
    });
    // A song without an id of its own, as the service's own shapes could send it.
    expect(playlistSongToTrack({ ...base, songId: null as unknown as string, audioUrl: null })).toBeNull();
  });

  it('maps a favourite to a favourited song prepared by id', () => {
    expect(
      favoriteToTrack({
        id: 'f',
        songId: '5',
        songName: null,
        artistName: null,
        songCoverUrl: 'x.png',
        createTime: '',
      }),
    ).toMatchObject({
      id: 'cloud:5',
      source: 'cloud',
      remoteId: '5',
      title: '未知歌曲',
      coverUrl: 'x.png',
      audioUrl: null,
      isFavorited: true,
      resolveCandidate: { name: '未知歌曲', coverUrl: 'x.png', audioUrl: '/music/5' },
    });
  });

  it('reads service history times as local time', () => {
    const now = new Date(2026, 5, 20, 12, 0, 0).getTime();
    // Entries as the service's own shapes came through before the back end wrote texts.
    const entry = (fields: Record<string, unknown>) => fields as unknown as MusicPlayHistory;
    const at = (createTime: unknown) => cloudHistoryToRecord(entry({ id: 3, songId: 8, createTime }), now).playTime;
    expect(at('2026-06-20 11:59:30')).toBe(new Date(2026, 5, 20, 11, 59, 30).getTime());
    expect(at(undefined)).toBe(now);
    expect(at(null)).toBe(now);
    expect(at('gestern')).toBeNaN();
    expect(relativeTime(at(''), now)).toBe('-');
    expect(cloudHistoryToRecord(entry({ id: 3, songId: 8 }), now)).toMatchObject({
      id: '3',
      songId: '8',
      songName: '未知歌曲',
      source: 'cloud',
    });
  });
});

it('tells how long ago a play was', () => {
  const now = new Date(2026, 5, 20, 12, 0, 0).getTime();
  const ago = (s: number) => relativeTime(now - s * 1000, now);
  expect([
    ago(5),
    ago(61),
    ago(3 * 3600 + 5),
    ago(2 * 86400),
    ago(10 * 86400),
    relativeTime(Number.NaN, now),
    relativeTime(null, now),
  ]).toEqual(['刚刚', '1 分钟前', '3 小时前', '2 天前', '6-10', '-', '-']);
});

describe('import lines', () => {
  it.each([
    ['周杰伦《晴天》', [{ artist: '周杰伦', name: '晴天' }]],
    ['周杰伦 - 晴天', [{ artist: '周杰伦', name: '晴天' }]],
    ['A－B', [{ artist: 'A', name: 'B' }]],
    ['林晓 — 春日序曲', [{ artist: '林晓', name: '春日序曲' }]],
    ['Jay-Z - Song - Live', [{ artist: 'Jay', name: 'Z - Song - Live' }]],
    ['a《b》c', [{ artist: '', name: 'a《b》c' }]],
    ['《晴天》', [{ artist: '', name: '《晴天》' }]],
    ['晴天', [{ artist: '', name: '晴天' }]],
    [
      '  \n 晴天 \r\n\n  雨天  \n',
      [
        { artist: '', name: '晴天' },
        { artist: '', name: '雨天' },
      ],
    ],
    ['', []],
    // Blank brackets name no song: the line is a name alone, not a search for the artist.
    ['周杰伦《 》', [{ artist: '', name: '周杰伦《 》' }]],
    ['周杰伦《\u3000\t》', [{ artist: '', name: '周杰伦《\u3000\t》' }]],
    ['A - B《 》', [{ artist: 'A', name: 'B《 》' }]],
    ['A《《》', [{ artist: 'A', name: '《' }]],
    [
      'A\r\n\r\nB\r',
      [
        { artist: '', name: 'A' },
        { artist: '', name: 'B' },
      ],
    ],
    ['A\rB', [{ artist: '', name: 'A\rB' }]],
    ['\ufeff😀 — 🎵', [{ artist: '😀', name: '🎵' }]],
  ])('%j', (text, expected) => expect(parseImportText(text)).toEqual(expected));

  // Lines as a file may hold them: any text, with the characters the forms care about made common.
  const importText = fc
    .array(
      fc.oneof(
        fc.string({ unit: 'grapheme', maxLength: 6 }),
        fc.string({ unit: 'binary', maxLength: 4 }),
        fc.constantFrom('\n', '\r\n', '\r', '\t', ' ', '\u3000', '\u00a0', '《', '》', '-', '－', '—', '🎵', '周杰伦'),
      ),
      { maxLength: 40 },
    )
    .map((parts) => parts.join(''));

  it('gives one whole item for every line that is not blank, whatever the text', () => {
    fc.assert(
      fc.property(importText, (text) => {
        const items = parseImportText(text);
        const lines = text
          .split('\n')
          .map((line) => line.trim())
          .filter((line) => line !== '');
        expect(items).toHaveLength(lines.length);
        items.forEach((item, i) => {
          expect(Object.keys(item).sort()).toEqual(['artist', 'name']);
          expect(typeof item.artist).toBe('string');
          expect(item.name.trim()).not.toBe('');
          expect(item.name).toBe(item.name.trim());
          expect(item.artist).toBe(item.artist.trim());
          expect(`${item.artist}${item.name}`).not.toContain('\n');
          // Both parts come from the line, the artist from its start and the name from its end.
          if (item.artist === '') expect(item.name).toBe(lines[i]);
          else {
            expect(lines[i].startsWith(item.artist)).toBe(true);
            // A bracketed name is trimmed inside its brackets.
            const end = lines[i].replace(/\s+》$/, '》');
            expect(lines[i].endsWith(item.name) || end.endsWith(`${item.name}》`)).toBe(true);
          }
        });
      }),
      { numRuns: 2000 },
    );
  });

  it('reads very long lines in one pass', () => {
    const n = 200_000;
    const lines = [
      `a${' '.repeat(n)}b`,
      `a${'《'.repeat(n)}x`,
      `${'《》'.repeat(n / 2)}x`,
      `a${' -'.repeat(n / 2)}`,
      `${'x'.repeat(n)}《${'y'.repeat(n)}》`,
    ];
    expect(parseImportText(lines.join('\r\n'))).toEqual([
      { artist: '', name: lines[0] },
      { artist: '', name: lines[1] },
      { artist: '', name: lines[2] },
      { artist: 'a', name: ' -'.repeat(n / 2 - 1).trim() },
      { artist: 'x'.repeat(n), name: 'y'.repeat(n) },
    ]);
  });
});
