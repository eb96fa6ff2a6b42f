import { describe, expect, it } from 'vitest';
import type { CloudSongCandidate } from '../api';
import { candidateToTrack, durationText, isDirectlyPlayable, type CandidateMapping } from './mappings';

const song = (over: Partial<CloudSongCandidate>): CloudSongCandidate => ({
  id: '7',
  name: '夜曲',
  artistName: null,
  album: null,
  duration: 200,
  coverUrl: null,
  audioUrl: 'https://cdn.test/a.mp3',
  ...over,
});

describe('candidate to track', () => {
  const cases: Array<[string, CandidateMapping, Partial<CloudSongCandidate>, object]> = [
    [
      'home, id and address',
      'home',
      {},
      { id: 'cloud:7', source: 'cloud', remoteId: '7', audioUrl: 'https://cdn.test/a.mp3', resolveCandidate: null },
    ],
    [
      'home, no id',
      'home',
      { id: null },
      { id: 'cloud-candidate:https://cdn.test/a.mp3:夜曲', source: 'cloud_candidate', remoteId: null },
    ],
    [
      'home, no id no address',
      'home',
      { id: null, audioUrl: '' },
      { id: 'cloud-candidate:none:夜曲', audioUrl: null, resolveCandidate: song({ id: null, audioUrl: '' }) },
    ],
    ['home, relative address kept', 'home', { audioUrl: '/music/7' }, { audioUrl: '/music/7', resolveCandidate: null }],
    [
      'search, playable address',
      'search',
      { audioUrl: 'https://x.test/p/A.MP3?sig=1' },
      { audioUrl: 'https://x.test/p/A.MP3?sig=1', resolveCandidate: null },
    ],
    [
      'search, service path is prepared',
      'search',
      { audioUrl: '/music/7' },
      { id: 'cloud:7', audioUrl: null, resolveCandidate: song({ audioUrl: '/music/7' }) },
    ],
    ['search, https without extension', 'search', { audioUrl: 'https://x.test/stream' }, { audioUrl: null }],
    [
      'rank, always a candidate',
      'rank',
      {},
      {
        id: 'cloud-candidate:https://cdn.test/a.mp3:夜曲',
        source: 'cloud_candidate',
        remoteId: null,
        resolveCandidate: song({}),
      },
    ],
    [
      'rank, empty address stays empty in the id',
      'rank',
      { audioUrl: '' },
      { id: 'cloud-candidate::夜曲', audioUrl: null },
    ],
  ];
  it.each(cases)('%s', (_label, mapping, over, expected) => {
    const track = candidateToTrack(song(over), mapping);
    expect(track).toMatchObject(expected);
    expect(track).toMatchObject({
      title: '夜曲',
      lyric: null,
      localPath: null,
      isAvailable: true,
      isFavorited: false,
      createdAt: '',
    });
  });
});

describe('directly playable addresses', () => {
  it.each([
    ['https://a.test/x.mp3', true],
    ['http://a.test/x.FLAC', true],
    ['https://a.test/dir.ogg/stream', true],
    ['https://a.test/x.wma', false],
    ['ftp://a.test/x.mp3', false],
    ['https://.mp3', false],
    ['/resource/audio/1.wav', false],
    ['', false],
  ])('%s → %s', (url, expected) => expect(isDirectlyPlayable(url)).toBe(expected));
});

it('shows durations as m:ss, h:mm:ss from an hour on, and "-" without one', () => {
  expect([
    durationText(65),
    durationText(600.9),
    durationText(7200),
    durationText(0),
    durationText(null),
    durationText(-3),
  ]).toEqual(['1:05', '10:00', '2:00:00', '-', '-', '-']);
});
