import { createStore } from 'zustand/vanilla';
import type { PlayMode, PlayerTrack } from '../api';

/** The player's state; its actions come with the player engine. */
export interface PlayerState {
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

export const initialPlayerState: PlayerState = {
  currentTrack: null,
  queue: [],
  currentIndex: -1,
  isPlaying: false,
  hydrated: false,
  volume: 0.8,
  duration: 0,
  currentTime: 0,
  playMode: 'sequence',
  history: [],
  seekToken: 0,
};

export function createPlayerStore() {
  return createStore<PlayerState>()(() => ({ ...initialPlayerState }));
}
export type PlayerStore = ReturnType<typeof createPlayerStore>;
