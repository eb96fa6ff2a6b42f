import { describe, expect, it } from 'vitest';
import {
  nextPlayMode,
  playFromQueue,
  playNext,
  playPrevious,
  playTrack,
  type PlayMode,
  type QueueState,
  removeFromQueue,
  reorderQueue,
  resolveCurrentTrack,
  restoreFromSnapshot,
  shufflePick,
  skipUnplayable,
  togglePlay,
  toPersistPayload,
} from './queueRules';

interface T {
  id: string;
  duration?: number | null;
  title?: string;
}

const tracks = (n: number): T[] => Array.from({ length: n }, (_, i) => ({ id: `t${i}`, duration: 100 + i }));

function state(overrides: Partial<QueueState<T>> = {}): QueueState<T> {
  const base: QueueState<T> = {
    currentTrack: null,
    queue: [],
    currentIndex: -1,
    isPlaying: false,
    volume: 0.8,
    duration: 0,
    currentTime: 0,
    playMode: 'sequence',
    history: [],
    hydrated: true,
  };
  const s = { ...base, ...overrides };
  if (overrides.currentIndex !== undefined && overrides.currentTrack === undefined && s.queue[s.currentIndex]) {
    s.currentTrack = { ...s.queue[s.currentIndex] };
  }
  return s;
}

/** A random source that answers the given values in turn. */
const scripted = (...values: number[]) => {
  let i = 0;
  return () => values[i++ % values.length];
};

describe('play modes', () => {
  it('cycle sequence, repeat all, repeat one, shuffle', () => {
    const seen: PlayMode[] = ['sequence'];
    for (let i = 0; i < 4; i++) seen.push(nextPlayMode(seen[seen.length - 1]));
    expect(seen).toEqual(['sequence', 'repeat_all', 'repeat_one', 'shuffle', 'sequence']);
  });
});

describe('playNext and playPrevious', () => {
  it.each<
    [string, Partial<QueueState<T>>, 'next' | 'previous', { index: number; playing: boolean; history: number[] }]
  >([
    ['sequence moves on', { currentIndex: 1 }, 'next', { index: 2, playing: true, history: [1] }],
    [
      'sequence at the end stops and keeps the track',
      { currentIndex: 4 },
      'next',
      { index: 4, playing: false, history: [] },
    ],
    [
      'repeat all wraps to the first',
      { currentIndex: 4, playMode: 'repeat_all' },
      'next',
      { index: 0, playing: true, history: [4] },
    ],
    [
      'repeat one still moves on when asked',
      { currentIndex: 1, playMode: 'repeat_one' },
      'next',
      { index: 2, playing: true, history: [1] },
    ],
    ['previous steps back', { currentIndex: 3 }, 'previous', { index: 2, playing: true, history: [] }],
    [
      'previous at the first stays in sequence',
      { currentIndex: 0 },
      'previous',
      { index: 0, playing: true, history: [] },
    ],
    [
      'previous at the first wraps in repeat all',
      { currentIndex: 0, playMode: 'repeat_all' },
      'previous',
      { index: 4, playing: true, history: [] },
    ],
    [
      'shuffle previous follows the history',
      { currentIndex: 3, playMode: 'shuffle', history: [0, 2] },
      'previous',
      { index: 2, playing: true, history: [0] },
    ],
    [
      'shuffle previous with a stale history entry goes to 0',
      { currentIndex: 3, playMode: 'shuffle', history: [9] },
      'previous',
      { index: 0, playing: true, history: [] },
    ],
    [
      'shuffle previous without history steps back',
      { currentIndex: 3, playMode: 'shuffle' },
      'previous',
      { index: 2, playing: true, history: [] },
    ],
  ])('%s', (_name, overrides, action, expected) => {
    const s = state({ queue: tracks(5), ...overrides });
    const after = action === 'next' ? playNext(s) : playPrevious(s);
    expect({ index: after.currentIndex, playing: after.isPlaying, history: after.history }).toEqual(expected);
    expect(after.currentTrack?.id).toBe(`t${expected.index}`);
  });

  it('a new current entry starts from 0 with its own duration', () => {
    const after = playNext(state({ queue: tracks(3), currentIndex: 0, currentTime: 42, duration: 100 }));
    expect(after).toMatchObject({ currentTime: 0, duration: 101, isPlaying: true });
  });

  it('does nothing on an empty queue or without a current entry', () => {
    const empty = state();
    expect(playNext(empty)).toBe(empty);
    expect(playPrevious(empty)).toBe(empty);
    const none = state({ queue: tracks(2), currentIndex: -1 });
    expect(playNext(none)).toBe(none);
  });

  it('shuffle draws until the pick differs from the current entry, and replays a single entry', () => {
    expect(shufflePick(4, 2, scripted(0.5, 0.5, 0.9))).toBe(3);
    expect(shufflePick(1, 0, scripted(0.1))).toBe(0);
    const after = playNext(state({ queue: tracks(1), currentIndex: 0, playMode: 'shuffle' }), scripted(0.3));
    expect(after.currentIndex).toBe(0);
    expect(after.history).toEqual([0]);
  });
});

describe('skipUnplayable', () => {
  // Five entries t0..t4; `failed` are the ids found unplayable so far, the current one among them.
  it.each<[string, Partial<QueueState<T>>, string[], number[], { index: number; playing: boolean }]>([
    ['sequence goes to the next entry', { currentIndex: 1 }, ['t1'], [0], { index: 2, playing: true }],
    [
      'sequence passes over entries that failed before',
      { currentIndex: 1 },
      ['t1', 't2', 't3'],
      [0],
      { index: 4, playing: true },
    ],
    ['sequence stops at the end of the queue', { currentIndex: 3 }, ['t3', 't4'], [0], { index: 3, playing: false }],
    [
      'repeat one goes on to the next entry too',
      { currentIndex: 2, playMode: 'repeat_one' },
      ['t2'],
      [0],
      { index: 3, playing: true },
    ],
    [
      'repeat all wraps to the entries before',
      { currentIndex: 3, playMode: 'repeat_all' },
      ['t3', 't4', 't0'],
      [0],
      { index: 1, playing: true },
    ],
    [
      'repeat all stops after a whole pass finds nothing',
      { currentIndex: 2, playMode: 'repeat_all' },
      ['t0', 't1', 't2', 't3', 't4'],
      [0],
      { index: 2, playing: false },
    ],
    // The entries left are t0, t3 and t4: 0.5 picks the middle one.
    [
      'shuffle picks among the entries left',
      { currentIndex: 2, playMode: 'shuffle' },
      ['t1', 't2'],
      [0.5],
      { index: 3, playing: true },
    ],
    [
      'shuffle stops when none is left',
      { currentIndex: 0, playMode: 'shuffle' },
      ['t0', 't1', 't2', 't3', 't4'],
      [0.5],
      { index: 0, playing: false },
    ],
  ])('%s', (_name, overrides, failed, random, expected) => {
    const s = state({ queue: tracks(5), isPlaying: true, currentTime: 0, ...overrides });
    const after = skipUnplayable(s, new Set(failed), scripted(...random));
    expect({ index: after.currentIndex, playing: after.isPlaying }).toEqual(expected);
    expect(after.currentTrack?.id).toBe(`t${expected.index}`);
    expect(after.history).toEqual(expected.index === s.currentIndex ? [] : [s.currentIndex]);
  });

  it('a queue of one entry that cannot be played stops on it', () => {
    const after = skipUnplayable(
      state({ queue: tracks(1), currentIndex: 0, isPlaying: true, playMode: 'repeat_all' }),
      new Set(['t0']),
    );
    expect(after).toMatchObject({ currentIndex: 0, isPlaying: false });
  });
});

describe('playTrack, playFromQueue, togglePlay', () => {
  it('plays a track inside its list, or alone when the list is empty', () => {
    const list = tracks(4);
    const s = playTrack(state({ history: [1] }), { ...list[2], title: 'given' }, list);
    expect(s).toMatchObject({ currentIndex: 2, isPlaying: true, duration: 102, currentTime: 0, history: [] });
    expect(s.currentTrack?.title).toBe('given');
    expect(playTrack(state(), list[1], []).queue).toEqual([list[1]]);
  });

  it('falls back to the first entry when the track is not in its list', () => {
    const s = playTrack(state(), { id: 'other', duration: 7 }, tracks(3));
    expect(s.currentIndex).toBe(0);
    expect(s.currentTrack?.id).toBe('t0');
  });

  it('plays from the queue only inside it, and toggles only with a current track', () => {
    const s = state({ queue: tracks(3), currentIndex: 0, history: [2] });
    expect(playFromQueue(s, 2)).toMatchObject({ currentIndex: 2, history: [] });
    expect(playFromQueue(s, 3)).toBe(s);
    expect(togglePlay(s).isPlaying).toBe(true);
    const none = state();
    expect(togglePlay(none)).toBe(none);
  });
});

describe('removeFromQueue', () => {
  it.each<[string, number, number, number, string | null]>([
    ['before the current entry', 1, 3, 2, 't3'],
    ['after the current entry', 4, 3, 3, 't3'],
    ['the current entry, not the last', 3, 3, 3, 't4'],
    ['the current entry, the last', 4, 4, 3, 't3'],
  ])('%s', (_name, k, current, index, id) => {
    const after = removeFromQueue(state({ queue: tracks(5), currentIndex: current, currentTime: 30 }), k);
    expect(after.currentIndex).toBe(index);
    expect(after.currentTrack?.id ?? null).toBe(id);
    expect(after.queue).toHaveLength(4);
  });

  it('starts the entry that takes the current one place from 0, keeping isPlaying', () => {
    const after = removeFromQueue(state({ queue: tracks(5), currentIndex: 2, currentTime: 30, isPlaying: false }), 2);
    expect(after).toMatchObject({ currentTime: 0, duration: 103, isPlaying: false });
  });

  it('empties to no current entry, and ignores indexes outside', () => {
    expect(removeFromQueue(state({ queue: tracks(1), currentIndex: 0 }), 0)).toMatchObject({
      currentIndex: -1,
      currentTrack: null,
    });
    const s = state({ queue: tracks(2), currentIndex: 0 });
    expect(removeFromQueue(s, 5)).toBe(s);
  });
});

describe('reorderQueue', () => {
  it.each<[string, number, number, number, number]>([
    ['the current entry moves', 2, 5, 2, 5],
    ['an earlier entry moves past the current one', 0, 4, 2, 1],
    ['a later entry moves before the current one', 4, 0, 2, 3],
    ['an entry moves on one side', 4, 5, 2, 2],
  ])('%s', (_name, from, to, current, index) => {
    const s = state({ queue: tracks(6), currentIndex: current });
    const after = reorderQueue(s, from, to);
    expect(after.currentIndex).toBe(index);
    expect(after.queue[index].id).toBe(`t${current}`);
  });

  it('ignores indexes outside the queue', () => {
    const s = state({ queue: tracks(3), currentIndex: 0 });
    expect(reorderQueue(s, 0, 3)).toBe(s);
  });
});

describe('resolveCurrentTrack', () => {
  it('replaces the current track and its queue entry only when the id matches', () => {
    const s = state({ queue: tracks(3), currentIndex: 1, duration: 55 });
    const resolved = { id: 't1', duration: null, title: 'ready' };
    const after = resolveCurrentTrack(s, resolved);
    expect(after.currentTrack).toBe(resolved);
    expect(after.queue[1]).toBe(resolved);
    expect(after.duration).toBe(55);
    expect(resolveCurrentTrack(s, { id: 't2' })).toBe(s);
  });
});

describe('restoreFromSnapshot', () => {
  const snapshot = (o: object) => ({
    currentTrackId: null,
    currentIndex: 0,
    playMode: 'repeat_all',
    volume: 0.5,
    currentTime: 12.5,
    ...o,
  });

  it.each<[string, number, object | null, { index: number; time: number }]>([
    ['the saved entry at its index', 5, { currentIndex: 2, currentTrackId: 't2' }, { index: 2, time: 12.5 }],
    ['the saved track moved to another index', 5, { currentIndex: 3, currentTrackId: 't1' }, { index: 1, time: 12.5 }],
    ['an index past the end without a track id', 5, { currentIndex: 7 }, { index: 0, time: 12.5 }],
    ['a fractional index', 5, { currentIndex: 2.9 }, { index: 2, time: 12.5 }],
    [
      'the saved track gone: its position is not applied',
      5,
      { currentIndex: 3, currentTrackId: 'gone' },
      { index: 3, time: 0 },
    ],
    ['a negative position', 5, { currentIndex: 1, currentTime: -4 }, { index: 1, time: 0 }],
    ['no snapshot', 5, null, { index: -1, time: 0 }],
    ['an empty queue', 0, {}, { index: -1, time: 0 }],
  ])('%s', (_name, n, snap, expected) => {
    const after = restoreFromSnapshot(state({ hydrated: false, isPlaying: true, history: [1] }), {
      queue: tracks(n),
      snapshot: snap ? snapshot(snap) : null,
    });
    expect({ index: after.currentIndex, time: after.currentTime }).toEqual(expected);
    expect(after).toMatchObject({ isPlaying: false, hydrated: true, history: [] });
    expect(after.currentTrack?.id ?? null).toBe(expected.index >= 0 ? `t${expected.index}` : null);
  });

  it('clamps the volume and keeps the mode; defaults without a snapshot', () => {
    expect(restoreFromSnapshot(state(), { queue: [], snapshot: snapshot({ volume: 1.7 }) })).toMatchObject({
      volume: 1,
      playMode: 'repeat_all',
      currentTrack: null,
    });
    expect(restoreFromSnapshot(state(), { queue: tracks(2), snapshot: snapshot({ playMode: 'bogus' }) }).playMode).toBe(
      'sequence',
    );
    expect(restoreFromSnapshot(state({ volume: 0.2 }), { queue: tracks(2), snapshot: null })).toMatchObject({
      volume: 0.8,
      playMode: 'sequence',
    });
  });

  it('round-trips through the save payload', () => {
    const s = state({ queue: tracks(3), currentIndex: 2, volume: 0.3, currentTime: 8.25, playMode: 'shuffle' });
    const payload = toPersistPayload(s);
    expect(payload).toEqual({
      queueTrackIds: ['t0', 't1', 't2'],
      snapshot: { currentTrackId: 't2', currentIndex: 2, playMode: 'shuffle', volume: 0.3, currentTime: 8.25 },
    });
    const back = restoreFromSnapshot(state(), { queue: tracks(3), snapshot: payload.snapshot });
    expect(back).toMatchObject({ currentIndex: 2, volume: 0.3, currentTime: 8.25, playMode: 'shuffle' });
  });
});
