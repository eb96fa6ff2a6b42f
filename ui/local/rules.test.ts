import { describe, expect, it } from 'vitest';
import type { MusicCacheProgress } from '../api';
import {
  activeDownloads,
  applyCacheProgress,
  candidateKey,
  candidateToTrack,
  favoriteToTrack,
  fileNameOf,
  isLoginFailure,
  parseDurationText,
  playlistSongToTrack,
  scanPercent,
  withLocalAvailability,
  type RunningDownload,
} from './rules';

describe('fileNameOf', () => {
  it.each([
    ['/home/u/Music/a.flac', 'a.flac'],
    ['C:\\Music\\b.mp3', 'b.mp3'],
    ['/mixed\\sep/c.wav', 'c.wav'],
    ['plain.ogg', 'plain.ogg'],
    [null, '-'],
    ['', '-'],
  ])('%s gives %s', (path, name) => expect(fileNameOf(path)).toBe(name));
});

describe('withLocalAvailability', () => {
  const t = (id: string, isAvailable: boolean) => ({ id, isAvailable });
  it.each([
    ['a file the local list found gone', [t('a', true), t('b', true)], [t('a', false), t('b', true)], [false, true]],
    ['a file the local list found back', [t('a', false), t('b', false)], [t('a', true)], [true, false]],
    ['a row the local list does not hold', [t('c', true), t('d', false)], [t('a', false), t('b', true)], [true, false]],
    ['a row already agreeing', [t('a', false), t('b', true)], [t('b', true), t('a', false)], [false, true]],
    ['an empty local list', [t('a', true), t('b', false)], [], [true, false]],
  ])('%s', (_, rows, local, shown) => {
    const before = structuredClone(rows);
    const out = withLocalAvailability(rows, local);
    expect(out.map((r) => r.isAvailable)).toEqual(shown);
    expect(out.map((r) => r.id)).toEqual(rows.map((r) => r.id));
    // The rows handed in are left as they were: they are the list the page holds.
    expect(rows).toEqual(before);
  });
});

describe('applyCacheProgress', () => {
  const ev = (
    trackId: string,
    phase: MusicCacheProgress['phase'],
    extra: Partial<MusicCacheProgress> = {},
  ): MusicCacheProgress => ({
    trackId,
    phase,
    progress: phase === 'done' ? 100 : 0,
    ...extra,
  });
  const run = (events: MusicCacheProgress[], start: RunningDownload[] = []) => events.reduce(applyCacheProgress, start);

  it.each<[string, MusicCacheProgress[], RunningDownload[]]>([
    ['a start adds an entry', [ev('a', 'downloading')], [{ trackId: 'a', progress: 0 }]],
    [
      'a second start replaces it in place',
      [ev('a', 'downloading'), ev('b', 'downloading'), ev('a', 'downloading', { progress: 40 })],
      [
        { trackId: 'a', progress: 40 },
        { trackId: 'b', progress: 0 },
      ],
    ],
    [
      'done removes it',
      [ev('a', 'downloading'), ev('b', 'downloading'), ev('a', 'done')],
      [{ trackId: 'b', progress: 0 }],
    ],
    [
      'a failure keeps it with the error',
      [ev('a', 'downloading'), ev('a', 'failed', { error: '下载音频返回 HTTP 404 Not Found' })],
      [{ trackId: 'a', progress: 0, error: '下载音频返回 HTTP 404 Not Found' }],
    ],
    [
      'a failure without text still says it failed',
      [ev('a', 'failed')],
      [{ trackId: 'a', progress: 0, error: '下载失败' }],
    ],
    [
      'a retry after a failure runs again',
      [ev('a', 'failed', { error: 'x' }), ev('a', 'downloading')],
      [{ trackId: 'a', progress: 0 }],
    ],
    [
      'an unknown phase changes nothing',
      [ev('a', 'downloading'), ev('a', 'paused' as MusicCacheProgress['phase'])],
      [{ trackId: 'a', progress: 0 }],
    ],
  ])('%s', (_, events, expected) => expect(run(events)).toEqual(expected));

  it('counts only downloads still under way', () => {
    const list = run([ev('a', 'downloading'), ev('b', 'downloading'), ev('b', 'failed', { error: 'x' })]);
    expect(activeDownloads(list).map((d) => d.trackId)).toEqual(['a']);
  });
});

describe('scanPercent', () => {
  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [5, 5, 100],
    [3, 0, 300],
  ])('%i of %i is %i %%', (current, total, percent) => expect(scanPercent({ current, total })).toBe(percent));
});

describe('parseDurationText', () => {
  it.each<[unknown, number | null]>([
    ['3:35', 215],
    ['215', 215],
    [' 215 ', 215],
    [215, 215],
    ['12.5', 12.5],
    ['03:05', 185],
    ['abc', null],
    ['1:2:3', null],
    [':30', null],
    ['', null],
    ['   ', null],
    [null, null],
    [undefined, null],
  ])('%j gives %j', (text, seconds) => expect(parseDurationText(text)).toBe(seconds));
});

describe('client track forms', () => {
  const candidate = {
    id: null,
    name: '晴天',
    artistName: '歌手',
    album: null,
    duration: 200,
    coverUrl: null,
    audioUrl: '/resource/a.mp3',
  };

  it('keys a candidate by its address and name, an empty address included', () => {
    expect(candidateKey(candidate)).toBe('/resource/a.mp3:晴天');
    expect(candidateKey({ audioUrl: '', name: 'x' })).toBe(':x');
  });

  it('turns a candidate into a cloud track that still carries it', () => {
    const track = candidateToTrack({ ...candidate, name: '' });
    expect(track).toMatchObject({
      id: 'cloud-candidate:/resource/a.mp3:',
      source: 'cloud',
      title: '未知歌曲',
      audioUrl: null,
      isAvailable: true,
    });
    expect(track.resolveCandidate?.audioUrl).toBe('/resource/a.mp3');
  });

  it('turns an online favourite into a track prepared by its song id', () => {
    const track = favoriteToTrack({
      id: '9',
      songId: '1001',
      songName: null,
      artistName: 'A',
      songCoverUrl: 'c.jpg',
      createTime: '',
    });
    expect(track).toMatchObject({
      id: 'cloud:1001',
      remoteId: '1001',
      isFavorited: true,
      title: '未知歌曲',
      coverUrl: 'c.jpg',
      album: null,
    });
    expect(track.resolveCandidate).toEqual({
      id: null,
      name: '未知歌曲',
      artistName: 'A',
      album: null,
      duration: null,
      coverUrl: 'c.jpg',
      audioUrl: '/music/1001',
    });
  });

  it.each([
    ['with its own address plays unchanged', 'https://x/a.mp3', 'https://x/a.mp3', null],
    ['without one is prepared by its song id', null, null, '/music/7'],
  ])('a playlist song %s', (_, audioUrl, trackUrl, candidateUrl) => {
    const track = playlistSongToTrack({
      id: 'p1',
      songId: '7',
      songName: 'S',
      artistName: null,
      coverUrl: null,
      audioUrl,
      duration: '3:35',
    });
    expect(track).toMatchObject({ id: 'cloud:7', duration: 215, audioUrl: trackUrl });
    expect(track.resolveCandidate?.audioUrl ?? null).toBe(candidateUrl);
  });
});

describe('isLoginFailure', () => {
  it.each([
    ['请先登录', true],
    ['HTTP 401 Unauthorized', true],
    ['认证失败', true],
    ['服务器错误', false],
  ])('%s → %s', (text, expected) => expect(isLoginFailure(text)).toBe(expected));
});
