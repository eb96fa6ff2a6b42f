import { createStore } from 'zustand/vanilla';
import type { LoadPlayQueueResult, PlayMode, PlayerTrack } from '../api';
import * as rules from './queueRules';

/** The player's state: what plays, the queue and the position. */
export interface PlayerFields {
  currentTrack: PlayerTrack | null;
  queue: PlayerTrack[];
  currentIndex: number;
  isPlaying: boolean;
  hydrated: boolean;
  volume: number;
  duration: number;
  currentTime: number;
  playMode: PlayMode;
  history: number[];
  seekToken: number;
}

export interface PlayerActions {
  playTrack(track: PlayerTrack, list?: PlayerTrack[] | null): void;
  togglePlay(): void;
  playNext(): void;
  playPrevious(): void;
  /** Moves on from a current entry that cannot be played, past those in `unplayable`. */
  skipUnplayable(unplayable: ReadonlySet<string>): void;
  resolveCurrentTrack(track: PlayerTrack): void;
  setPlaying(playing: boolean): void;
  setVolume(volume: number): void;
  setDuration(seconds: number): void;
  setCurrentTime(seconds: number): void;
  setPlayMode(mode: PlayMode): void;
  seekTo(seconds: number): void;
  restoreFromSnapshot(result: rules.RestoreInput<PlayerTrack> | LoadPlayQueueResult): void;
  toPersistPayload(): ReturnType<typeof rules.toPersistPayload>;
  reorderQueue(from: number, to: number): void;
  removeFromQueue(index: number): void;
  playFromQueue(index: number): void;
  /**
   * Changes the current track and every queue entry of the same track, e.g. after a favourite or
   * a cache: the entry is what becomes current again when the queue comes back round to it.
   */
  updateCurrentTrack(patch: Partial<PlayerTrack>): void;
  /** Changes every copy of the online song `remoteId` the player holds (a favourite changed elsewhere). */
  updateSong(remoteId: string, patch: Partial<PlayerTrack>): void;
}

export type PlayerState = PlayerFields & PlayerActions;

export const initialPlayerState: PlayerFields = {
  currentTrack: null,
  queue: [],
  currentIndex: -1,
  isPlaying: false,
  hydrated: false,
  volume: rules.DEFAULT_VOLUME,
  duration: 0,
  currentTime: 0,
  playMode: 'sequence',
  history: [],
  seekToken: 0,
};

/** Whether `patch` would change `track`. */
const changes = (track: PlayerTrack, patch: Partial<PlayerTrack>) =>
  (Object.keys(patch) as Array<keyof PlayerTrack>).some((key) => track[key] !== patch[key]);

/** The queue with `patch` applied to the entries that match; the same list when none changes. */
function patchEntries(queue: PlayerTrack[], matches: (t: PlayerTrack) => boolean, patch: Partial<PlayerTrack>) {
  const touched = (t: PlayerTrack) => matches(t) && changes(t, patch);
  return queue.some(touched) ? queue.map((t) => (touched(t) ? { ...t, ...patch } : t)) : queue;
}

export function createPlayerStore(random: rules.RandomSource = Math.random) {
  return createStore<PlayerState>()((set, get) => {
    const apply = (next: rules.QueueState<PlayerTrack>) => set(next);
    return {
      ...initialPlayerState,
      playTrack: (track, list) => apply(rules.playTrack(get(), track, list)),
      togglePlay: () => apply(rules.togglePlay(get())),
      playNext: () => apply(rules.playNext(get(), random)),
      playPrevious: () => apply(rules.playPrevious(get())),
      skipUnplayable: (unplayable) => apply(rules.skipUnplayable(get(), unplayable, random)),
      resolveCurrentTrack: (track) => apply(rules.resolveCurrentTrack(get(), track)),
      setPlaying: (isPlaying) => set({ isPlaying }),
      setVolume: (volume) => set({ volume: rules.clampVolume(volume) }),
      setDuration: (duration) => set({ duration: rules.notNegative(duration) }),
      setCurrentTime: (currentTime) => set({ currentTime: rules.notNegative(currentTime) }),
      setPlayMode: (playMode) => set({ playMode }),
      seekTo: (seconds) => set((s) => ({ currentTime: rules.notNegative(seconds), seekToken: s.seekToken + 1 })),
      restoreFromSnapshot: (result) =>
        apply(rules.restoreFromSnapshot(get(), result as rules.RestoreInput<PlayerTrack>)),
      toPersistPayload: () => rules.toPersistPayload(get()),
      reorderQueue: (from, to) => apply(rules.reorderQueue(get(), from, to)),
      removeFromQueue: (index) => apply(rules.removeFromQueue(get(), index)),
      playFromQueue: (index) => apply(rules.playFromQueue(get(), index)),
      updateCurrentTrack: (patch) =>
        set((s) => {
          const current = s.currentTrack;
          if (!current) return {};
          return {
            currentTrack: { ...current, ...patch },
            queue: patchEntries(s.queue, (t) => t.id === current.id, patch),
          };
        }),
      updateSong: (remoteId, patch) =>
        set((s) => {
          const matches = (t: PlayerTrack) =>
            t.source !== 'local' && t.remoteId != null && String(t.remoteId) === remoteId;
          const queue = patchEntries(s.queue, matches, patch);
          const current =
            s.currentTrack && matches(s.currentTrack) && changes(s.currentTrack, patch)
              ? { ...s.currentTrack, ...patch }
              : s.currentTrack;
          return queue === s.queue && current === s.currentTrack ? {} : { queue, currentTrack: current };
        }),
    };
  });
}
export type PlayerStore = ReturnType<typeof createPlayerStore>;
