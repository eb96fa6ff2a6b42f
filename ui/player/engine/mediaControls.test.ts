import { describe, expect, it } from 'vitest';
import { blankTrack, type MediaControlRequest, type MediaControlsState, type PlayerTrack } from '../../api';
import { createPlayerStore } from '../../stores';
import { applyMediaControlRequest, followForMediaControls } from './mediaControls';

const track = (n: number, extra: Partial<PlayerTrack> = {}): PlayerTrack => ({
  ...blankTrack(),
  id: `local:/m/${n}.wav`,
  source: 'local',
  localPath: `/m/${n}.wav`,
  title: `song ${n}`,
  duration: 100,
  ...extra,
});

/** Covers under /c/ load; any other fails (the service answers 404). Each answer waits for `settle`. */
function follow() {
  const store = createPlayerStore();
  const loading: Array<() => void> = [];
  const sent: MediaControlsState[] = [];
  let request: ((r: MediaControlRequest) => void) | null = null;
  let clock = 0;
  const stop = followForMediaControls(
    store,
    {
      publish: (s) => sent.push(s),
      onRequest: async (handler) => {
        request = handler;
        return () => (request = null);
      },
    },
    (url) => (url ? `http://service${url}` : null),
    () => clock,
    (url) => new Promise((done) => loading.push(() => done(url.startsWith('http://service/c/')))),
  );
  return {
    store,
    sent,
    stop,
    /** Every cover asked for so far has loaded or failed. */
    settle: async () => {
      for (const answer of loading.splice(0)) answer();
      await Promise.resolve();
      await Promise.resolve();
    },
    ask: (r: MediaControlRequest) => request?.(r),
    advance: (ms: number) => (clock += ms),
  };
}

describe('the desktop media controls follow the player', () => {
  it('tell what plays, by whom and with which cover, and nothing while the clock just runs', async () => {
    const f = follow();
    f.store.getState().playTrack(track(1), [track(1), track(2, { artistName: 'Ann', coverUrl: '/c/2.jpg' })]);
    expect(f.sent.at(-1)).toMatchObject({
      status: 'playing',
      track: { id: 'local:/m/1.wav', title: 'song 1', artist: '本地音乐', artUrl: '', length: 100 },
      position: 0,
      seeked: false,
    });
    const count = f.sent.length;
    for (let i = 1; i <= 8; i++) {
      f.advance(250);
      f.store.getState().setCurrentTime(i * 0.25);
    }
    expect(f.sent).toHaveLength(count);
    f.store.getState().playNext();
    expect(f.sent.at(-1)).toMatchObject({ track: { artist: 'Ann', artUrl: '' }, seeked: false });
    await f.settle(); // the cover is named once it has loaded
    expect(f.sent.at(-1)).toMatchObject({ track: { artist: 'Ann', artUrl: 'http://service/c/2.jpg' }, seeked: false });
    f.store.getState().setPlaying(false);
    expect(f.sent.at(-1)?.status).toBe('paused');
    f.stop();
  });

  it('name no cover that fails to load', async () => {
    const f = follow();
    f.store
      .getState()
      .playTrack(track(1, { coverUrl: '/resource/cover/1.jpg' }), [track(1, { coverUrl: '/resource/cover/1.jpg' })]);
    await f.settle();
    f.store.getState().setPlaying(false);
    // The first state is from before any track.
    expect(f.sent.map((s) => s.track?.artUrl)).toEqual([undefined, '', '']);
    f.stop();
  });

  it('are stopped at the start after a stop, until something plays again', async () => {
    const f = follow();
    f.store.getState().playTrack(track(1), [track(1), track(2)]);
    f.store.getState().setCurrentTime(30);
    await Promise.resolve();
    f.ask({ action: 'stop' });
    expect(f.sent.at(-1)).toMatchObject({ status: 'stopped', position: 0 });
    expect(f.store.getState()).toMatchObject({ isPlaying: false, currentTime: 0 });
    f.ask({ action: 'play' });
    expect(f.sent.at(-1)).toMatchObject({ status: 'playing' });
    f.ask({ action: 'pause' });
    expect(f.sent.at(-1)).toMatchObject({ status: 'paused' });
    f.ask({ action: 'stop' });
    f.ask({ action: 'next' }); // another song becomes current, and plays
    expect(f.sent.at(-1)).toMatchObject({ status: 'playing', track: { title: 'song 2' } });
    f.stop();
  });

  it('announce a seek, whether the bar moved the element or the store was told', () => {
    const f = follow();
    f.store.getState().playTrack(track(1), [track(1)]);
    f.advance(1000);
    f.store.getState().setCurrentTime(40); // the progress line set the element's position
    expect(f.sent.at(-1)).toMatchObject({ position: 40, seeked: true });
    f.store.getState().seekTo(10);
    expect(f.sent.at(-1)).toMatchObject({ position: 10, seeked: true });
    f.stop();
  });

  it.each<[MediaControlRequest, (s: ReturnType<ReturnType<typeof createPlayerStore>['getState']>) => unknown, unknown]>(
    [
      [{ action: 'pause' }, (s) => s.isPlaying, false],
      [{ action: 'playpause' }, (s) => s.isPlaying, false],
      [{ action: 'next' }, (s) => s.currentIndex, 1],
      [{ action: 'seek', position: 250 }, (s) => s.currentTime, 100],
      [{ action: 'seek', position: -3 }, (s) => s.currentTime, 0],
      [{ action: 'volume', volume: 0.25 }, (s) => s.volume, 0.25],
    ],
  )('carry out %j', (request, read, expected) => {
    const store = createPlayerStore();
    store.getState().playTrack(track(1), [track(1), track(2)]);
    applyMediaControlRequest(store, request);
    expect(read(store.getState())).toBe(expected);
  });

  it('reach the player through the host until they are stopped', async () => {
    const f = follow();
    f.store.getState().playTrack(track(1), [track(1), track(2)]);
    await Promise.resolve();
    f.ask({ action: 'next' });
    expect(f.store.getState().currentIndex).toBe(1);
    f.stop();
    f.ask({ action: 'previous' });
    expect(f.store.getState().currentIndex).toBe(1);
  });
});
