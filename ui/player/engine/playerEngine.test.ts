import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { blankTrack, type CloudSongCandidate, type LoadPlayQueueResult, type PlayerTrack } from '../../api';
import * as rules from '../../stores';
import { createPlayerStore, type PlayerStore } from '../../stores';
import { AHEAD_LIFETIME_MS, type AudioLike, type EngineDeps, PlayerEngine } from './playerEngine';

/** An audio element that plays when told and signals what a browser signals. */
class FakeAudio implements AudioLike {
  static all: FakeAudio[] = [];
  /** Sources that cannot be played: play() starts, then the element fails as a browser's does. */
  static broken = new Set<string>();
  src = '';
  preload = '';
  autoplay = true;
  volume = 1;
  currentTime = 0;
  duration = NaN;
  paused = true;
  ended = false;
  readyState = 0;
  refuse = false;
  released = false;
  private handlers = new Map<string, Set<() => void>>();
  constructor() {
    FakeAudio.all.push(this);
  }
  play(): Promise<void> {
    if (FakeAudio.broken.has(this.src)) {
      if (this.paused) {
        this.paused = false;
        this.emit('play');
      }
      return new Promise((_, reject) =>
        queueMicrotask(() => {
          this.emit('error');
          reject(Object.assign(new Error('no supported source'), { name: 'NotSupportedError' }));
        }),
      );
    }
    if (this.refuse) return Promise.reject(Object.assign(new Error('not allowed'), { name: 'NotAllowedError' }));
    if (this.paused) {
      this.paused = false;
      this.ended = false;
      this.emit('play');
      this.emit('playing');
    }
    return Promise.resolve();
  }
  pause(): void {
    if (!this.paused) {
      this.paused = true;
      this.emit('pause');
    }
  }
  load(): void {}
  removeAttribute(name: string): void {
    if (name === 'src') {
      this.src = '';
      this.released = true;
    }
  }
  addEventListener(type: string, l: () => void): void {
    if (!this.handlers.has(type)) this.handlers.set(type, new Set());
    this.handlers.get(type)!.add(l);
  }
  removeEventListener(type: string, l: () => void): void {
    this.handlers.get(type)?.delete(l);
  }
  listenerCount(): number {
    return [...this.handlers.values()].reduce((n, s) => n + s.size, 0);
  }
  emit(type: string): void {
    for (const l of [...(this.handlers.get(type) ?? [])]) l();
  }
  loadMetadata(duration: number): void {
    this.duration = duration;
    this.readyState = 1;
    this.emit('loadedmetadata');
  }
  /** The length learnt after the metadata, as WebKit's GStreamer does for an MP3 without a header. */
  learnDuration(duration: number): void {
    this.duration = duration;
    this.emit('durationchange');
  }
  /** A new source as a browser takes it: emptied, back at 0 and saying so, before its metadata. */
  restart(): void {
    this.currentTime = 0;
    this.duration = NaN;
    this.emit('emptied');
    this.emit('timeupdate');
  }
  /** Plays to the end as a browser does: the pause first, then the end. */
  finish(): void {
    this.currentTime = this.duration;
    this.ended = true;
    this.paused = true;
    this.emit('pause');
    this.emit('ended');
  }
}

const base: PlayerTrack = { ...blankTrack(), id: '', source: 'local', title: '' };
const playerStore = () => createPlayerStore();
type Track = PlayerTrack;

const local = (n: number): Track => ({
  ...base,
  id: `local:/m/${n}.wav`,
  source: 'local',
  localPath: `/m/${n}.wav`,
  title: `L${n}`,
  duration: 10,
});
const online = (n: number): Track => ({
  ...base,
  id: `cloud:${n}`,
  source: 'cloud',
  remoteId: String(n),
  audioUrl: `http://s/${n}.mp3`,
  title: `C${n}`,
  duration: 60,
});
const candidate = (n: number): Track => ({
  ...base,
  id: `cloud-candidate:none:c${n}`,
  source: 'cloud_candidate',
  title: `c${n}`,
  resolveCandidate: {
    id: null,
    name: `c${n}`,
    artistName: null,
    album: null,
    duration: null,
    coverUrl: null,
    audioUrl: '',
  },
});

describe('PlayerEngine', () => {
  let store: PlayerStore;
  let engine: PlayerEngine;
  let saved: unknown[];
  let reports: Array<[string, number]>;
  let started: string[];
  let cannotPlay: Array<[string, boolean]>;
  let restore: Promise<LoadPlayQueueResult>;
  let prepare: (c: CloudSongCandidate) => Promise<Track>;
  let stored: string[][];
  let order: string[];
  let now: number;
  const logs: string[] = [];

  const mount = (extra: Partial<EngineDeps> = {}) => {
    engine = new PlayerEngine(store, {
      createAudio: () => new FakeAudio(),
      fileSource: (p) => `asset://localhost/${encodeURIComponent(p)}`,
      prepare: (c) => prepare(c),
      loadQueue: () => restore,
      saveQueue: async (p) => {
        saved.push(p);
        order.push('save');
      },
      storeTracks: async (tracks) => {
        stored.push(tracks.map((t) => t.id));
        order.push('store');
      },
      report: async (id, s) => {
        reports.push([id, s]);
      },
      trackStarted: (t) => started.push(t.id),
      cannotPlay: (t, nothingLeft) => cannotPlay.push([t.title, nothingLeft]),
      log: (m) => logs.push(m),
      now: () => now,
      ...extra,
    });
    engine.start();
  };
  const s = () => store.getState();
  const audio = () => FakeAudio.all[FakeAudio.all.length - 1];
  const tick = async (ms: number) => {
    now += ms;
    await vi.advanceTimersByTimeAsync(ms);
  };

  beforeEach(() => {
    vi.useFakeTimers();
    FakeAudio.all = [];
    FakeAudio.broken = new Set();
    store = playerStore();
    saved = [];
    stored = [];
    order = [];
    reports = [];
    started = [];
    cannotPlay = [];
    logs.length = 0;
    now = 0;
    restore = Promise.resolve({ queue: [], snapshot: null });
    prepare = async () => {
      throw new Error('not expected');
    };
  });
  /** Online songs with lyrics already, so that nothing is prepared beside playing them. */
  const withLyric = (t: Track): Track => ({ ...t, lyric: '[00:00.00]x' });
  afterEach(() => {
    engine.dispose();
    vi.useRealTimers();
  });

  it('plays one element at a time: the previous one is paused, detached and released', async () => {
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), local(1), [local(1), local(2)]));
    const first = audio();
    expect(first.paused).toBe(false);
    expect(first.src).toBe('asset://localhost/%2Fm%2F1.wav');
    s().playNext();
    const second = audio();
    expect(second).not.toBe(first);
    expect({ paused: first.paused, released: first.released, listeners: first.listenerCount() }).toEqual({
      paused: true,
      released: true,
      listeners: 0,
    });
    first.emit('ended'); // a late event of the old element
    expect(s().currentIndex).toBe(1);
    expect(FakeAudio.all.filter((a) => !a.paused)).toEqual([second]);
  });

  it('restores paused at the saved position, without a history record, then resumes from there', async () => {
    restore = Promise.resolve({
      queue: [local(1), local(2)],
      snapshot: {
        currentTrackId: local(2).id,
        currentIndex: 1,
        playMode: 'repeat_all',
        volume: 0.3,
        currentTime: 4.5,
        updatedAt: null,
      },
    } as LoadPlayQueueResult);
    mount();
    await tick(0);
    expect(s()).toMatchObject({ hydrated: true, isPlaying: false, currentIndex: 1, volume: 0.3, currentTime: 4.5 });
    expect(started).toEqual([]);
    const a = audio();
    expect(a.paused).toBe(true);
    expect(a.volume).toBe(0.3);
    a.loadMetadata(10);
    expect(a.currentTime).toBe(4.5);
    s().togglePlay();
    expect(a.paused).toBe(false);
    expect(started).toEqual([]);
  });

  it('a song played to its end is reported with its length and the next one starts', async () => {
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), online(1), [online(1), online(2)]));
    await tick(20_000);
    audio().loadMetadata(20);
    audio().finish();
    expect(reports).toEqual([['1', 20]]);
    expect(s()).toMatchObject({ currentIndex: 1, isPlaying: true });
    expect(audio().paused).toBe(false);
    expect(started).toEqual(['cloud:1', 'cloud:2']);
  });

  it('repeat one replays the same element from 0', async () => {
    mount();
    await tick(0);
    store.setState({ ...rules.playTrack(s(), local(1), [local(1), local(2)]), playMode: 'repeat_one' });
    const a = audio();
    a.loadMetadata(10);
    a.finish();
    expect(audio()).toBe(a);
    expect({ paused: a.paused, time: a.currentTime, index: s().currentIndex }).toEqual({
      paused: false,
      time: 0,
      index: 0,
    });
  });

  it('a play or a pause the element signals after the opposite wish changes nothing', async () => {
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), local(1), [local(1), local(2)]));
    s().setPlaying(false); // paused at once, before the element said it plays
    const a = audio();
    expect(a.paused).toBe(true);
    a.emit('play'); // the late signal of the play asked for with the track
    expect(s().isPlaying).toBe(false);
    expect(a.paused).toBe(true);
    s().setPlaying(true);
    a.emit('pause'); // the late signal of the pause
    expect(s().isPlaying).toBe(true);
    expect(a.paused).toBe(false);
  });

  it('a refused play leaves the player paused and reports nothing', async () => {
    mount();
    await tick(0);
    const original = FakeAudio.prototype.play;
    FakeAudio.prototype.play = function (this: FakeAudio) {
      return Promise.reject(Object.assign(new Error('no'), { name: 'NotAllowedError' }));
    };
    try {
      store.setState(rules.playTrack(s(), online(1), [online(1)]));
      await tick(40_000);
    } finally {
      FakeAudio.prototype.play = original;
    }
    expect(s().isPlaying).toBe(false);
    expect(reports).toEqual([]);
  });

  it('prepares a candidate lazily and applies the answer only while it is current', async () => {
    let resolveFirst!: (t: Track) => void;
    prepare = (c) =>
      c.name === 'c1' ? new Promise<Track>((r) => (resolveFirst = r)) : Promise.reject(new Error('gone'));
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), candidate(1), [candidate(1), candidate(2), local(3)]));
    expect(audio().src).toBe('');
    s().playNext(); // c2 fails to prepare while it is current: the queue moves on to the local track
    await tick(0);
    expect(s().currentTrack?.id).toBe(local(3).id);
    expect(cannotPlay).toEqual([['c2', false]]);
    resolveFirst({ ...online(9), id: 'cloud:9' }); // a late answer for c1
    await tick(0);
    expect(s().currentTrack?.id).toBe(local(3).id);
    expect(s().isPlaying).toBe(true);
    expect(logs).toContain('resolve cloud track failed');
  });

  describe('a song that cannot be played', () => {
    const breakSongs = (titles: string[]) => {
      for (const t of titles) FakeAudio.broken.add(`asset://localhost/${encodeURIComponent(`/m/${t.slice(1)}.wav`)}`);
    };

    it.each<[string, 'sequence' | 'repeat_all' | 'repeat_one' | 'shuffle', number, string[], string[], string | null]>([
      // [mode, the index started, the songs that fail, the songs said to fail, the song that plays (null: stopped)]
      ['sequence moves on to the next song', 'sequence', 0, ['L1'], ['L1'], 'L2'],
      ['sequence passes over every song that fails', 'sequence', 0, ['L1', 'L2'], ['L1', 'L2'], 'L3'],
      ['sequence stops at the end of the queue', 'sequence', 1, ['L2', 'L3'], ['L2', 'L3'], null],
      ['repeat one moves on as well', 'repeat_one', 0, ['L1'], ['L1'], 'L2'],
      ['repeat all wraps round to the first', 'repeat_all', 1, ['L2', 'L3'], ['L2', 'L3'], 'L1'],
      ['repeat all stops after a whole pass', 'repeat_all', 1, ['L1', 'L2', 'L3'], ['L2', 'L3', 'L1'], null],
      ['shuffle stops after every song was tried', 'shuffle', 0, ['L1', 'L2', 'L3'], ['L1', '?', '?'], null],
    ])('%s', async (_name, mode, start, failing, said, playsInTheEnd) => {
      breakSongs(failing);
      mount();
      await tick(0);
      const queue = [local(1), local(2), local(3)];
      store.setState({ ...rules.playTrack(s(), queue[start], queue), playMode: mode });
      await tick(0);
      const tried = cannotPlay.map(([title]) => title);
      if (mode === 'shuffle') expect([...tried].sort()).toEqual(['L1', 'L2', 'L3']);
      else expect(tried).toEqual(said);
      expect(tried[0]).toBe(said[0]);
      if (playsInTheEnd) {
        expect(s().currentTrack?.title).toBe(playsInTheEnd);
        expect(s().isPlaying).toBe(true);
        expect(audio().paused).toBe(false);
        expect(cannotPlay.every(([, nothingLeft]) => !nothingLeft)).toBe(true);
      } else {
        expect(s().isPlaying).toBe(false);
        // Only a pass over the whole queue says that nothing in it can be played.
        expect(cannotPlay.map(([, nothingLeft]) => nothingLeft)).toEqual(
          said.map((_, i) => failing.length === queue.length && i === said.length - 1),
        );
      }
    });

    it('a restored song that fails while paused moves on when play is asked for', async () => {
      breakSongs(['L1']);
      restore = Promise.resolve({
        queue: [local(1), local(2)],
        snapshot: {
          currentTrackId: local(1).id,
          currentIndex: 0,
          playMode: 'sequence',
          volume: 1,
          currentTime: 0,
          updatedAt: null,
        },
      } as LoadPlayQueueResult);
      mount();
      await tick(0);
      audio().emit('error'); // it fails as it loads
      await tick(0);
      expect(cannotPlay).toEqual([]);
      expect(s().currentTrack?.title).toBe('L1');
      s().togglePlay();
      await tick(0);
      expect(cannotPlay).toEqual([['L1', false]]);
      expect(s().currentTrack?.title).toBe('L2');
      expect(audio().paused).toBe(false);
    });

    it('a song that played forgets the failures before it: the queue loops on the songs that play', async () => {
      breakSongs(['L1']);
      mount();
      await tick(0);
      const queue = [local(1), local(2)];
      store.setState({ ...rules.playTrack(s(), queue[0], queue), playMode: 'repeat_all' });
      await tick(0);
      expect(s().currentTrack?.title).toBe('L2');
      audio().loadMetadata(10);
      audio().finish();
      await tick(0);
      // L1 fails again, and L2 plays again.
      expect(s().currentTrack?.title).toBe('L2');
      expect(s().isPlaying).toBe(true);
      expect(cannotPlay).toEqual([
        ['L1', false],
        ['L1', false],
      ]);
    });
  });

  it('a prepared candidate keeps its id and plays its address', async () => {
    prepare = async () => ({ ...online(5), id: 'cloud:5' });
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), candidate(1), [candidate(1)]));
    await tick(0);
    expect(s().currentTrack).toMatchObject({ id: candidate(1).id, remoteId: '5', resolveCandidate: null });
    expect(audio().src).toBe('http://s/5.mp3');
    expect(audio().paused).toBe(false);
  });

  it('a cached file replaces the address of the same track without a new element, keeping the position', async () => {
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), online(1), [online(1)]));
    const a = audio();
    a.loadMetadata(60);
    a.currentTime = 33;
    a.emit('timeupdate');
    store.setState({ currentTrack: { ...s().currentTrack!, localPath: '/cache/1.mp3' } });
    expect(audio()).toBe(a);
    expect(a.src).toBe('asset://localhost/%2Fcache%2F1.mp3');
    a.currentTime = 0;
    a.loadMetadata(60);
    expect(a.currentTime).toBe(33);
  });

  it('saves the queue 800 ms after a change once restored, and never after a failed restore', async () => {
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), local(1), [local(1), local(2)]));
    s().setPlaying(false);
    await tick(800);
    expect(saved).toHaveLength(1);
    engine.dispose();

    restore = Promise.reject(new Error('db'));
    store = playerStore();
    saved = [];
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), local(1), [local(1)]));
    await tick(10_000);
    expect(saved).toEqual([]);
    expect(logs).toContain('load music play queue failed');
  });

  it('keeps the queue across a restart while sending it only after it changed', async () => {
    // A back end that writes what each save sends: the queue and the snapshot, or the snapshot alone.
    const tracks = new Map([1, 2, 3, 4].map((n) => [local(n).id, local(n)]));
    const disk: { queue: string[]; snapshot: LoadPlayQueueResult['snapshot'] } = { queue: [], snapshot: null };
    const sends: string[] = [];
    const backEnd: Partial<EngineDeps> = {
      loadQueue: async () =>
        ({
          queue: disk.queue.flatMap((id) => (tracks.has(id) ? [tracks.get(id)!] : [])),
          snapshot: disk.snapshot,
        }) as LoadPlayQueueResult,
      saveQueue: async (p) => {
        sends.push('queue');
        disk.queue = [...p.queueTrackIds];
        disk.snapshot = { ...p.snapshot, currentTrackId: p.snapshot.currentTrackId ?? null, updatedAt: null };
      },
      saveSnapshot: async (snapshot) => {
        sends.push('snapshot');
        disk.snapshot = { ...snapshot, currentTrackId: snapshot.currentTrackId ?? null, updatedAt: null };
      },
    };
    mount(backEnd);
    await tick(0);
    const list = [local(1), local(2), local(3)];
    store.setState(rules.playTrack(s(), list[1], list));
    const playAt = (time: number) => {
      audio().currentTime = time;
      audio().emit('timeupdate');
    };
    playAt(4);
    await tick(5_000);
    playAt(9);
    await tick(5_000);
    s().reorderQueue(2, 0);
    playAt(10);
    await tick(5_000);
    playAt(15);
    await tick(5_000);
    s().setVolume(0.3);
    playAt(16.5);
    await tick(800);
    // The queue goes with the save 800 ms after each change of it, and with no other.
    expect(sends).toEqual(['queue', 'snapshot', 'snapshot', 'queue', 'snapshot', 'snapshot', 'snapshot']);
    const before = s();
    engine.dispose();

    store = playerStore();
    mount(backEnd);
    await tick(0);
    expect(s().queue.map((t) => t.id)).toEqual(before.queue.map((t) => t.id));
    expect(s().queue.map((t) => t.id)).toEqual([local(3).id, local(1).id, local(2).id]);
    expect(s()).toMatchObject({
      currentIndex: before.currentIndex,
      currentTime: 16.5,
      volume: 0.3,
      hydrated: true,
      isPlaying: false,
    });
    expect(s().currentTrack?.id).toBe(local(2).id);
  });

  it('seeks the element on each seek and keeps its volume across tracks', async () => {
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), local(1), [local(1), local(2)]));
    store.setState({ volume: 0.3 });
    s().seekTo(7);
    expect(audio().currentTime).toBe(7);
    s().playNext();
    expect(audio().volume).toBe(0.3);
  });

  it.each([
    ['repeat_all', [local(1)]],
    ['shuffle', [local(1)]],
    ['repeat_all', [local(1), local(1)]],
  ] as const)('in %s a queue that wraps to the same song plays it again from 0', async (mode, queue) => {
    mount();
    await tick(0);
    store.setState({ ...rules.playTrack(s(), queue[0], [...queue]), playMode: mode });
    const a = audio();
    a.loadMetadata(10);
    a.finish();
    expect(audio()).toBe(a);
    expect({ paused: a.paused, time: a.currentTime, playing: s().isPlaying }).toEqual({
      paused: false,
      time: 0,
      playing: true,
    });
  });

  it('sequence at the last song still stops there', async () => {
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), local(1), [local(1)]));
    audio().loadMetadata(10);
    audio().finish();
    expect({ paused: audio().paused, playing: s().isPlaying }).toEqual({ paused: true, playing: false });
  });

  it('follows a length the element learns late, keeps a stored one meanwhile, and seeks within it', async () => {
    mount();
    await tick(0);
    const plain = { ...local(1), duration: null };
    store.setState(rules.playTrack(s(), plain, [plain, local(2)]));
    audio().loadMetadata(NaN); // WebKit's GStreamer has no length for a plain CBR MP3 yet
    expect(s().duration).toBe(0);
    audio().learnDuration(185.3);
    expect(s().duration).toBe(185.3);
    s().seekTo(90);
    expect(audio().currentTime).toBe(90);

    s().playNext(); // a track with its own duration is not blanked by an element without one
    audio().loadMetadata(Infinity);
    expect(s().duration).toBe(10);
  });

  it.each([
    ['its queue row again', () => s().playFromQueue(0)],
    [
      'its row in a page again',
      () => s().playTrack({ ...local(1), duration: null }, [{ ...local(1), duration: null }]),
    ],
    ['"上一首" at the first entry', () => s().playPrevious()],
  ])('choosing the song that is current (%s) keeps the length the element knows', async (_name, choose) => {
    mount();
    await tick(0);
    const plain = { ...local(1), duration: null };
    store.setState(rules.playTrack(s(), plain, [plain, local(2)]));
    const a = audio();
    a.loadMetadata(42);
    a.currentTime = 5;
    a.emit('timeupdate');
    choose();
    expect(audio()).toBe(a);
    expect(s().duration).toBe(42);
    a.currentTime = 6;
    a.emit('timeupdate');
    expect(s().currentTime).toBe(6);
  });

  it('a cached file takes over at the position even though the new source says 0 first, and plays on', async () => {
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), withLyric(online(1)), [withLyric(online(1))]));
    const a = audio();
    a.loadMetadata(60);
    a.currentTime = 33;
    a.emit('timeupdate');
    store.setState({ currentTrack: { ...s().currentTrack!, localPath: '/cache/1.mp3' } });
    a.restart();
    a.emit('pause'); // an engine that pauses an element whose source is replaced
    expect(s()).toMatchObject({ currentTime: 33, isPlaying: true });
    a.loadMetadata(60);
    expect(a.currentTime).toBe(33);
    a.emit('timeupdate');
    expect(s().currentTime).toBe(33);
    expect(a.src).toBe('asset://localhost/%2Fcache%2F1.mp3');
  });

  it('a prepared song keeps the heart the page knew: the anonymous answer does not know the account', async () => {
    prepare = async () => ({ ...online(5), id: 'cloud:5', isFavorited: false });
    mount();
    await tick(0);
    const favourite = { ...candidate(1), source: 'cloud' as const, remoteId: '5', isFavorited: true };
    store.setState(rules.playTrack(s(), favourite, [favourite]));
    await tick(0);
    expect(s().currentTrack).toMatchObject({ id: favourite.id, audioUrl: 'http://s/5.mp3', isFavorited: true });
  });

  it('prepares an online song that plays from its own address once, beside playing, for its lyrics', async () => {
    const asked: CloudSongCandidate[] = [];
    prepare = async (c) => {
      asked.push(c);
      return { ...online(1), audioUrl: 'http://service/other.mp3', lyric: '[00:01.00]line', createdAt: 'then' };
    };
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), online(1), [online(1), local(2)]));
    const a = audio();
    await tick(0);
    expect(asked).toEqual([
      { id: '1', name: 'C1', artistName: null, album: null, duration: 60, coverUrl: null, audioUrl: 'http://s/1.mp3' },
    ]);
    expect(s().currentTrack).toMatchObject({ id: 'cloud:1', lyric: '[00:01.00]line', audioUrl: 'http://s/1.mp3' });
    expect(s().queue[0].lyric).toBe('[00:01.00]line');
    expect(audio()).toBe(a);
    expect(a.src).toBe('http://s/1.mp3');

    s().playNext();
    s().playPrevious();
    await tick(0);
    expect(asked).toHaveLength(1);
  });

  it('a song whose preparation beside playing fails plays on', async () => {
    prepare = async () => {
      throw new Error('offline');
    };
    mount();
    await tick(0);
    store.setState(rules.playTrack(s(), online(1), [online(1)]));
    await tick(0);
    expect(s().isPlaying).toBe(true);
    expect(audio().paused).toBe(false);
    expect(logs).toContain('prepare cloud track details failed');
  });

  it('stores the online songs of the queue the back end does not know before the save names them, once', async () => {
    restore = Promise.resolve({
      queue: [withLyric(online(7))],
      snapshot: { currentTrackId: 'cloud:7', currentIndex: 0, playMode: 'sequence', volume: 1, currentTime: 0 },
    } as LoadPlayQueueResult);
    mount();
    await tick(0);
    const list = [withLyric(online(1)), local(2), withLyric(online(7)), withLyric(online(3))];
    store.setState(rules.playTrack(s(), list[0], list));
    await tick(800);
    expect(stored).toEqual([['cloud:1', 'cloud:3']]);
    expect(order).toEqual(['store', 'save']);
    expect(saved.at(-1)).toMatchObject({ queueTrackIds: ['cloud:1', 'local:/m/2.wav', 'cloud:7', 'cloud:3'] });

    s().setVolume(0.2);
    await tick(800);
    expect(stored).toHaveLength(1);
    expect(order).toEqual(['store', 'save', 'save']);
  });
  describe('while the page is hidden (the window hidden to the tray)', () => {
    let hidden: boolean;
    let visibilityListeners: Set<() => void>;
    const setHidden = (value: boolean) => {
      hidden = value;
      for (const l of visibilityListeners) l();
    };
    /** Plays a 100 s song to `at` with the page shown, then hides the page and counts state changes. */
    const playThenHide = async (at: number) => {
      hidden = false;
      visibilityListeners = new Set();
      mount({
        visibility: {
          hidden: () => hidden,
          onChange: (l) => {
            visibilityListeners.add(l);
            return () => visibilityListeners.delete(l);
          },
        },
      });
      await tick(0);
      store.setState(rules.playTrack(s(), local(1), [local(1)]));
      const a = audio();
      a.loadMetadata(100);
      a.currentTime = at;
      a.emit('timeupdate');
      setHidden(true);
      const changes = vi.fn();
      store.subscribe(changes);
      return { a, changes };
    };
    /** The element plays on for `seconds`, with a time update every 250 ms, as a browser gives them. */
    const playOn = (a: FakeAudio, seconds: number) => {
      for (let i = 0; i < seconds * 4; i++) {
        now += 250;
        a.currentTime += 0.25;
        a.emit('timeupdate');
      }
    };

    it.each([
      ['the page is shown again', () => setHidden(false), true],
      ['the media keys pause it', (a: FakeAudio) => a.pause(), false],
    ])(
      'its time updates leave the state alone, which catches up when %s',
      async (_name, then: (a: FakeAudio) => void, playing) => {
        const { a, changes } = await playThenHide(10);
        playOn(a, 20);
        expect(changes).not.toHaveBeenCalled();
        expect(s().currentTime).toBe(10);
        then(a);
        expect(s()).toMatchObject({ currentTime: 30, isPlaying: playing });
      },
    );

    it.each([
      ['a repeat from the start', 0],
      ['a jump forward', 80],
    ])('%s reaches the state at once, for the media controls', async (_name, to) => {
      const { a, changes } = await playThenHide(50);
      playOn(a, 2);
      a.currentTime = to;
      a.emit('timeupdate');
      expect(changes).toHaveBeenCalledTimes(1);
      expect(s().currentTime).toBe(to);
      playOn(a, 2); // and runs on from there without the state
      expect(s().currentTime).toBe(to);
    });

    it('the position saved every 5 s is where the element is', async () => {
      const { a } = await playThenHide(10);
      saved = [];
      playOn(a, 7);
      await vi.advanceTimersByTimeAsync(5000);
      expect(saved.at(-1)).toMatchObject({ snapshot: { currentTime: 17 } });
      expect(s().currentTime).toBe(10);
    });
  });

  describe('resuming with a fresh element (the desktop engine)', () => {
    const restoredAt = (at: number) => {
      restore = Promise.resolve({
        queue: [local(1), local(2)],
        snapshot: { currentTrackId: local(1).id, currentIndex: 0, playMode: 'sequence', volume: 0.5, currentTime: at },
      } as LoadPlayQueueResult);
    };

    it.each([
      { fresh: true, elements: 2 },
      { fresh: false, elements: 1 },
    ])('a restored song that loaded while paused plays (fresh element: $fresh)', async ({ fresh, elements }) => {
      restoredAt(6.5);
      mount({ freshElementOnResume: fresh });
      await tick(0);
      const restored = audio();
      restored.loadMetadata(10);
      expect(restored.currentTime).toBe(6.5);
      const src = restored.src;
      s().togglePlay();
      expect(FakeAudio.all).toHaveLength(elements);
      const now = audio();
      expect(now.paused).toBe(false);
      expect(now.src).toBe(src);
      now.loadMetadata(10);
      expect(now.currentTime).toBe(6.5);
      if (fresh)
        expect({ released: restored.released, listeners: restored.listenerCount() }).toEqual({
          released: true,
          listeners: 0,
        });
      expect(started).toEqual([]); // the same song: no new history record or notification
    });

    it('resumes a paused song at its position in a fresh element, and keeps an element that has loaded nothing', async () => {
      mount({ freshElementOnResume: true });
      await tick(0);
      store.setState(rules.playTrack(s(), local(1), [local(1)]));
      const first = audio();
      // Play is wished again before anything has loaded: the same element goes on loading.
      s().setPlaying(false);
      s().setPlaying(true);
      expect(FakeAudio.all).toEqual([first]);
      first.loadMetadata(10);
      first.currentTime = 3.25;
      first.emit('timeupdate');
      first.pause();
      expect(s().isPlaying).toBe(false);
      s().togglePlay();
      const second = audio();
      expect(second).not.toBe(first);
      expect(second.paused).toBe(false);
      second.loadMetadata(10);
      expect(second.currentTime).toBe(3.25);
      expect(FakeAudio.all.filter((a) => !a.paused)).toEqual([second]);
    });
  });

  describe('a track loaded ahead of the click that chooses it', () => {
    const queue = [local(1), local(2), local(3), { ...candidate(4) }];
    const playing = async () => {
      mount();
      await tick(0);
      store.setState(rules.playTrack(s(), local(1), queue));
      s().setVolume(0.3);
      return audio();
    };

    it('plays the element it loaded: its metadata heard on taking over, the old one released', async () => {
      const first = await playing();
      engine.loadAhead(local(2));
      const ahead = audio();
      expect({ src: ahead.src, paused: ahead.paused, volume: ahead.volume, preload: ahead.preload }).toEqual({
        src: 'asset://localhost/%2Fm%2F2.wav',
        paused: true,
        volume: 0.3,
        preload: 'auto',
      });
      expect(first.paused).toBe(false); // the song playing goes on until the click
      ahead.loadMetadata(42);
      expect(s().duration).toBe(10); // not the current track's length yet
      s().playFromQueue(1);
      expect(FakeAudio.all).toEqual([first, ahead]);
      expect(engine.element).toBe(ahead);
      expect({ paused: ahead.paused, duration: s().duration, playing: s().isPlaying }).toEqual({
        paused: false,
        duration: 42,
        playing: true,
      });
      expect({ released: first.released, listeners: first.listenerCount() }).toEqual({ released: true, listeners: 0 });
      expect(started).toEqual([local(1).id, local(2).id]);
      ahead.finish();
      expect(s().currentTrack?.id).toBe(local(3).id); // its events are the player's now
    });

    it.each<[string, Track, (first: FakeAudio) => void, string]>([
      ['another track is chosen', local(2), () => s().playFromQueue(2), local(3).id],
      ['the song playing ends and the next one is another', local(3), (first) => first.finish(), local(2).id],
      ['the choice never comes', local(2), () => vi.advanceTimersByTime(AHEAD_LIFETIME_MS), local(1).id],
      ['another track is pressed', local(2), () => engine.loadAhead(local(3)), local(1).id],
      ['the engine is unmounted', local(2), () => engine.dispose(), local(1).id],
    ])('lets the element go when %s', async (_, pressed, then, current) => {
      const first = await playing();
      engine.loadAhead(pressed);
      const ahead = audio();
      then(first);
      expect({ released: ahead.released, paused: ahead.paused, listeners: ahead.listenerCount() }).toEqual({
        released: true,
        paused: true,
        listeners: 0,
      });
      expect(s().currentTrack?.id).toBe(current);
      expect(engine.element).not.toBe(ahead);
    });

    it.each<[string, Track]>([
      ['the current track', local(1)],
      ['a track that must be prepared first', candidate(4)],
    ])('loads nothing ahead for %s', async (_, track) => {
      await playing();
      engine.loadAhead(track);
      expect(FakeAudio.all).toHaveLength(1);
    });

    it.each([
      { fresh: true, loaded: 2, adopted: false },
      { fresh: true, loaded: 1, adopted: true },
      { fresh: false, loaded: 2, adopted: true },
    ])(
      'an element that has its data when the click comes (fresh element on resume: $fresh, readyState $loaded) is played: $adopted',
      async ({ fresh, loaded, adopted }) => {
        mount({ freshElementOnResume: fresh });
        await tick(0);
        store.setState(rules.playTrack(s(), local(1), queue));
        engine.loadAhead(local(2));
        const ahead = audio();
        ahead.loadMetadata(42);
        ahead.readyState = loaded;
        s().playFromQueue(1);
        expect(engine.element === ahead).toBe(adopted);
        expect(ahead.released).toBe(!adopted);
        expect({ src: audio().src, paused: audio().paused }).toEqual({
          src: 'asset://localhost/%2Fm%2F2.wav',
          paused: false,
        });
      },
    );

    it('an element that failed while loading ahead is not played: the track gets a fresh one', async () => {
      await playing();
      engine.loadAhead(local(2));
      const ahead = audio();
      ahead.emit('error');
      s().playFromQueue(1);
      expect(ahead.released).toBe(true);
      expect(engine.element).not.toBe(ahead);
      expect(audio().src).toBe('asset://localhost/%2Fm%2F2.wav');
      expect(cannotPlay).toEqual([]);
    });
  });
});
