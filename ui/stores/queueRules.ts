// The play queue's rules as pure functions over the player's state. The player store applies
// them; keeping them free of the store lets every rule be checked against a table of cases.

import type { PlayMode } from '../api';

export type { PlayMode };

export const PLAY_MODES: readonly PlayMode[] = ['sequence', 'repeat_all', 'repeat_one', 'shuffle'];

/** The least a queue entry carries for the rules: its id and its length in seconds. */
export interface QueueEntry {
  id: string;
  duration?: number | null;
}

export interface QueueState<T extends QueueEntry> {
  currentTrack: T | null;
  queue: T[];
  currentIndex: number;
  isPlaying: boolean;
  volume: number;
  duration: number;
  currentTime: number;
  playMode: PlayMode;
  history: number[];
  hydrated: boolean;
}

/** What the back end restores: the saved tracks that still exist, and the saved snapshot. */
export interface RestoreInput<T extends QueueEntry> {
  queue: T[];
  snapshot: {
    currentTrackId?: string | null;
    currentIndex: number;
    playMode: string;
    volume: number;
    currentTime: number;
  } | null;
}

/** A source of random numbers in [0, 1), as Math.random. */
export type RandomSource = () => number;

export const DEFAULT_VOLUME = 0.8;

export function nextPlayMode(mode: PlayMode): PlayMode {
  const at = PLAY_MODES.indexOf(mode);
  return PLAY_MODES[(at + 1) % PLAY_MODES.length];
}

export function isPlayMode(value: unknown): value is PlayMode {
  return typeof value === 'string' && (PLAY_MODES as readonly string[]).includes(value);
}

export function clampVolume(v: number): number {
  if (!Number.isFinite(v)) return DEFAULT_VOLUME;
  return Math.min(1, Math.max(0, v));
}

export function notNegative(v: number): number {
  return Number.isFinite(v) && v > 0 ? v : 0;
}

function trackDuration(track: QueueEntry | null | undefined): number {
  const d = track?.duration;
  return typeof d === 'number' && Number.isFinite(d) && d > 0 ? d : 0;
}

function inRange(list: readonly unknown[], k: number): boolean {
  return Number.isInteger(k) && k >= 0 && k < list.length;
}

/** Entry k becomes current, from its start, and playback is wished. */
function makeCurrent<T extends QueueEntry>(s: QueueState<T>, k: number): QueueState<T> {
  const track = s.queue[k];
  return {
    ...s,
    currentTrack: { ...track },
    currentIndex: k,
    isPlaying: true,
    duration: trackDuration(track),
    currentTime: 0,
  };
}

export function playTrack<T extends QueueEntry>(s: QueueState<T>, track: T, list?: T[] | null): QueueState<T> {
  const queue = list && list.length > 0 ? [...list] : [track];
  const k = queue.findIndex((entry) => entry.id === track.id);
  if (k < 0) {
    return { ...makeCurrent({ ...s, queue }, 0), duration: trackDuration(track), history: [] };
  }
  return {
    ...s,
    queue,
    currentTrack: { ...track },
    currentIndex: k,
    isPlaying: true,
    duration: trackDuration(track),
    currentTime: 0,
    history: [],
  };
}

export function togglePlay<T extends QueueEntry>(s: QueueState<T>): QueueState<T> {
  return s.currentTrack ? { ...s, isPlaying: !s.isPlaying } : s;
}

/** A uniformly drawn index other than the current one (the current one when there is no other). */
export function shufflePick(length: number, current: number, random: RandomSource): number {
  if (length <= 1) return current;
  for (;;) {
    const k = Math.floor(random() * length);
    if (k !== current && k >= 0 && k < length) return k;
  }
}

export function playNext<T extends QueueEntry>(s: QueueState<T>, random: RandomSource = Math.random): QueueState<T> {
  if (s.queue.length === 0 || s.currentIndex < 0) return s;
  const next = s.playMode === 'shuffle' ? shufflePick(s.queue.length, s.currentIndex, random) : s.currentIndex + 1;
  if (inRange(s.queue, next)) {
    return { ...makeCurrent(s, next), history: [...s.history, s.currentIndex] };
  }
  if (s.playMode === 'repeat_all') {
    return { ...makeCurrent(s, 0), history: [...s.history, s.currentIndex] };
  }
  return { ...s, isPlaying: false };
}

/**
 * What plays after an entry that cannot be played: the next entry in the mode's order that has not
 * been found unplayable already (in shuffle a random one of those, in repeat all wrapping round to
 * the entries before it). Without one the player stops on the entry that failed.
 */
export function skipUnplayable<T extends QueueEntry>(
  s: QueueState<T>,
  unplayable: ReadonlySet<string>,
  random: RandomSource = Math.random,
): QueueState<T> {
  if (s.queue.length === 0 || s.currentIndex < 0) return s;
  const n = s.queue.length;
  const open = (k: number) => k !== s.currentIndex && !unplayable.has(s.queue[k].id);
  let next = -1;
  if (s.playMode === 'shuffle') {
    const left = s.queue.map((_, k) => k).filter(open);
    if (left.length > 0) next = left[Math.min(left.length - 1, Math.floor(random() * left.length))];
  } else {
    for (let k = s.currentIndex + 1; k < s.currentIndex + n; k++) {
      if (k >= n && s.playMode !== 'repeat_all') break;
      if (open(k % n)) {
        next = k % n;
        break;
      }
    }
  }
  if (next < 0) return { ...s, isPlaying: false };
  return { ...makeCurrent(s, next), history: [...s.history, s.currentIndex] };
}

export function playPrevious<T extends QueueEntry>(s: QueueState<T>): QueueState<T> {
  if (s.queue.length === 0 || s.currentIndex < 0) return s;
  if (s.playMode === 'shuffle' && s.history.length > 0) {
    const last = s.history[s.history.length - 1];
    const k = inRange(s.queue, last) ? last : 0;
    return { ...makeCurrent(s, k), history: s.history.slice(0, -1) };
  }
  let previous: number;
  if (s.currentIndex > 0) previous = s.currentIndex - 1;
  else previous = s.playMode === 'repeat_all' ? s.queue.length - 1 : 0;
  return makeCurrent(s, previous);
}

export function playFromQueue<T extends QueueEntry>(s: QueueState<T>, k: number): QueueState<T> {
  if (!inRange(s.queue, k)) return s;
  return { ...makeCurrent(s, k), history: [] };
}

export function removeFromQueue<T extends QueueEntry>(s: QueueState<T>, k: number): QueueState<T> {
  if (!inRange(s.queue, k)) return s;
  const queue = s.queue.filter((_, i) => i !== k);
  let index: number;
  if (queue.length === 0) index = -1;
  else if (k < s.currentIndex) index = s.currentIndex - 1;
  else if (k === s.currentIndex) index = Math.min(s.currentIndex, queue.length - 1);
  else index = s.currentIndex;
  const currentTrack = index >= 0 ? { ...queue[index] } : null;
  const next: QueueState<T> = { ...s, queue, currentIndex: index, currentTrack };
  if (k === s.currentIndex) {
    // Another entry takes the removed one's place: it starts from its beginning.
    return { ...next, duration: trackDuration(currentTrack), currentTime: 0 };
  }
  return next;
}

export function reorderQueue<T extends QueueEntry>(s: QueueState<T>, from: number, to: number): QueueState<T> {
  if (!inRange(s.queue, from) || !inRange(s.queue, to)) return s;
  const queue = [...s.queue];
  const [moved] = queue.splice(from, 1);
  queue.splice(to, 0, moved);
  const c = s.currentIndex;
  let index = c;
  if (from === c) index = to;
  else if (from < c && c <= to) index = c - 1;
  else if (from > c && c >= to) index = c + 1;
  return { ...s, queue, currentIndex: index };
}

export function resolveCurrentTrack<T extends QueueEntry>(s: QueueState<T>, track: T): QueueState<T> {
  if (!s.currentTrack || s.currentTrack.id !== track.id) return s;
  const queue = inRange(s.queue, s.currentIndex)
    ? s.queue.map((entry, i) => (i === s.currentIndex ? track : entry))
    : s.queue;
  const d = trackDuration(track);
  return { ...s, currentTrack: track, queue, duration: d > 0 ? d : s.duration };
}

/** Which restored entry becomes current: -1 for none. */
export function restoreIndex<T extends QueueEntry>(input: RestoreInput<T>): number {
  const { queue, snapshot } = input;
  if (!snapshot || queue.length === 0) return -1;
  const r = Math.trunc(snapshot.currentIndex);
  const wanted = snapshot.currentTrackId ?? null;
  if (inRange(queue, r) && (wanted === null || wanted === '' || queue[r].id === wanted)) return r;
  if (wanted) {
    const k = queue.findIndex((entry) => entry.id === wanted);
    if (k >= 0) return k;
  }
  return inRange(queue, r) ? r : 0;
}

/**
 * The restored queue, paused. The saved position applies only to the saved track: when that
 * track is gone and another entry becomes current, it starts from its beginning.
 */
export function restoreFromSnapshot<T extends QueueEntry>(s: QueueState<T>, input: RestoreInput<T>): QueueState<T> {
  const index = restoreIndex(input);
  const track = index >= 0 ? input.queue[index] : null;
  const snapshot = input.snapshot;
  const sameTrack = !!track && !!snapshot && (!snapshot.currentTrackId || snapshot.currentTrackId === track.id);
  return {
    ...s,
    currentTrack: track ? { ...track } : null,
    queue: [...input.queue],
    currentIndex: index,
    isPlaying: false,
    hydrated: true,
    volume: snapshot ? clampVolume(snapshot.volume) : DEFAULT_VOLUME,
    duration: trackDuration(track),
    currentTime: track && sameTrack && snapshot ? notNegative(snapshot.currentTime) : 0,
    playMode: snapshot && isPlayMode(snapshot.playMode) ? snapshot.playMode : 'sequence',
    history: [],
  };
}

/** What the back end keeps of the player's state besides the queue. */
export function toPersistSnapshot<T extends QueueEntry>(s: QueueState<T>) {
  return {
    currentTrackId: s.currentTrack?.id ?? null,
    currentIndex: s.currentIndex,
    playMode: s.playMode,
    volume: s.volume,
    currentTime: s.currentTime,
  };
}

/** What the back end keeps of the queue: the ids in order and the snapshot. */
export function toPersistPayload<T extends QueueEntry>(s: QueueState<T>) {
  return { queueTrackIds: s.queue.map((entry) => entry.id), snapshot: toPersistSnapshot(s) };
}
