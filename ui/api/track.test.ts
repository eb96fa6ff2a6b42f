import { describe, expect, it } from 'vitest';
import { blankTrack, restoredTrack, toStoredTrack, type PlayerTrack } from './track';

const track = (o: Partial<PlayerTrack>): PlayerTrack => ({
  ...blankTrack(),
  id: 'x',
  source: 'cloud',
  title: 'T',
  ...o,
});
const workbenchCandidate = {
  id: '1003',
  name: 'T',
  artistName: 'A',
  album: null,
  duration: 3,
  coverUrl: null,
  audioUrl: 'http://s/resource/audio/1003.wav',
};

describe('online songs of the queue across a restart', () => {
  it.each<[string, PlayerTrack, Partial<ReturnType<typeof toStoredTrack>>]>([
    [
      'a home song keeps its id and address',
      track({ id: 'cloud:1001', remoteId: '1001', audioUrl: 'http://s/a.wav', duration: 3.4 }),
      { id: 'cloud:1001', remoteId: '1001', audioUrl: 'http://s/a.wav', duration: 3 },
    ],
    [
      'a favourite keeps no address: its service id finds it',
      track({
        id: 'cloud:1002',
        remoteId: '1002',
        resolveCandidate: { ...workbenchCandidate, audioUrl: '/music/1002' },
      }),
      { id: 'cloud:1002', remoteId: '1002', audioUrl: null },
    ],
    [
      "a workbench candidate keeps its candidate's address and id",
      track({ id: 'cloud-candidate:http://s/resource/audio/1003.wav:T', resolveCandidate: workbenchCandidate }),
      { remoteId: '1003', audioUrl: 'http://s/resource/audio/1003.wav', artistName: null },
    ],
  ])('%s when stored', (_name, entry, expected) => {
    expect(toStoredTrack(entry)).toMatchObject(expected);
  });

  it.each<[string, PlayerTrack, Partial<PlayerTrack>]>([
    [
      'a stored song with an address plays from it',
      track({ id: 'cloud:1001', remoteId: '1001', audioUrl: 'http://s/a.wav' }),
      { audioUrl: 'http://s/a.wav', resolveCandidate: null },
    ],
    [
      'a song without an address is prepared by its service id',
      track({ id: 'cloud:1002', remoteId: '1002' }),
      { audioUrl: null, resolveCandidate: expect.objectContaining({ name: 'T', audioUrl: '/music/1002' }) },
    ],
    [
      'a page-made id is prepared again from the address it was stored with',
      track({ id: 'cloud-candidate:u:T', remoteId: '1003', audioUrl: 'http://s/resource/audio/1003.wav' }),
      {
        id: 'cloud-candidate:u:T',
        audioUrl: null,
        resolveCandidate: expect.objectContaining({ id: '1003', audioUrl: 'http://s/resource/audio/1003.wav' }),
      },
    ],
    [
      'a cached song plays its file',
      track({ id: 'cloud-candidate:u:T', audioUrl: 'http://s/a.wav', localPath: '/cache/a.wav' }),
      { audioUrl: 'http://s/a.wav', resolveCandidate: null },
    ],
    [
      'a local file is left alone',
      track({ id: 'local:/m/a.wav', source: 'local', localPath: '/m/a.wav' }),
      { localPath: '/m/a.wav', resolveCandidate: null },
    ],
  ])('%s when restored', (_name, stored, expected) => {
    expect(restoredTrack(stored)).toMatchObject(expected);
  });
});
