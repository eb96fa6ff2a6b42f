// The desktop's media controls (MPRIS), fed from the player's state: one media player on the
// session bus for the whole run, whatever plays. The page tells the host what to show when it
// changes, not on every tick of the clock (the host counts the position on while playing), and
// turns the desktop's requests into the player's actions.

import type { MediaControlRequest, MediaControls, MediaControlsState } from '../../api';
import type { PlayerState, PlayerStore } from '../../stores';
import { trackByline } from './hostControls';

/** A position further than this from where the running clock puts it counts as a seek. */
export const SEEK_SLACK_SECONDS = 1.5;

/** The address the desktop can fetch a cover from, or null. */
export function artAddress(
  artUrl: (url: string | null | undefined) => string | null,
  coverUrl: string | null | undefined,
): string | null {
  const cover = artUrl(coverUrl);
  return cover && /^(https?|file):/i.test(cover) ? cover : null;
}

/**
 * What the controls show for the player's state; `artUrl` gives a cover's absolute address, when
 * it is one to show. `stopped`: the desktop asked to stop, and nothing has played since.
 */
export function mediaControlsState(
  s: PlayerState,
  artUrl: (url: string | null | undefined) => string | null,
  seeked: boolean,
  stopped = false,
): MediaControlsState {
  const track = s.currentTrack;
  const cover = track ? artAddress(artUrl, track.coverUrl) : null;
  return {
    status: !track || (stopped && !s.isPlaying) ? 'stopped' : s.isPlaying ? 'playing' : 'paused',
    track: track
      ? {
          id: track.id,
          title: track.title || '未知歌曲',
          artist: trackByline(track),
          album: track.album ?? '',
          artUrl: cover ?? '',
          length: s.duration > 0 && Number.isFinite(s.duration) ? s.duration : 0,
        }
      : null,
    position: track && Number.isFinite(s.currentTime) ? Math.max(0, s.currentTime) : 0,
    volume: s.volume,
    seeked,
    canGoNext: !!track,
    canGoPrevious: !!track,
  };
}

/** Carries out one request of the desktop's media controls. */
export function applyMediaControlRequest(store: PlayerStore, request: MediaControlRequest): void {
  const s = store.getState();
  switch (request.action) {
    case 'play':
      if (s.currentTrack) s.setPlaying(true);
      break;
    case 'pause':
      s.setPlaying(false);
      break;
    case 'stop':
      // Stopped is paused at the start: the next play begins the song again.
      s.setPlaying(false);
      if (s.currentTrack) s.seekTo(0);
      break;
    case 'playpause':
      s.togglePlay();
      break;
    case 'next':
      s.playNext();
      break;
    case 'previous':
      s.playPrevious();
      break;
    case 'seek':
      if (s.currentTrack && typeof request.position === 'number' && Number.isFinite(request.position)) {
        const end = s.duration > 0 ? s.duration : Infinity;
        s.seekTo(Math.min(Math.max(0, request.position), end));
      }
      break;
    case 'volume':
      if (typeof request.volume === 'number' && Number.isFinite(request.volume)) s.setVolume(request.volume);
      break;
  }
}

/** Whether the picture at `url` loads (the desktop would only show a broken one). */
export function pictureLoads(url: string): Promise<boolean> {
  return new Promise((done) => {
    const picture = new Image();
    picture.onload = () => done(true);
    picture.onerror = () => done(false);
    picture.src = url;
  });
}

/**
 * Keeps the desktop's media controls in step with the player until the returned function is
 * called: what plays, playing, paused or stopped, the length, the volume and every seek. A cover
 * is named once it has loaded, never while it loads or when it fails.
 */
export function followForMediaControls(
  store: PlayerStore,
  controls: MediaControls,
  artUrl: (url: string | null | undefined) => string | null,
  now: () => number = () => performance.now(),
  loads: (url: string) => Promise<boolean> = pictureLoads,
): () => void {
  let last: { state: MediaControlsState; at: number } | null = null;
  let stoppedByRequest = false;
  let disposed = false;
  // The cover last asked for, and whether it loaded (null while it loads).
  let art: { url: string; loaded: boolean | null } | null = null;
  const loadedArt = (url: string | null | undefined): string | null => {
    const address = artAddress(artUrl, url);
    if (!address) return null;
    if (art?.url !== address) {
      const asked = { url: address, loaded: null as boolean | null };
      art = asked;
      void loads(address).then((loaded) => {
        asked.loaded = loaded;
        if (loaded && art === asked && !disposed) publish(store.getState(), false);
      });
    }
    return art.loaded ? address : null;
  };
  const publish = (s: PlayerState, seeked: boolean) => {
    const state = mediaControlsState(s, loadedArt, seeked, stoppedByRequest);
    last = { state, at: now() };
    controls.publish(state);
  };
  // Where the host's running clock puts the position now.
  const expected = () =>
    last ? last.state.position + (last.state.status === 'playing' ? (now() - last.at) / 1000 : 0) : 0;

  publish(store.getState(), false);
  const unsubscribe = store.subscribe((s, p) => {
    const sameTrack = (s.currentTrack?.id ?? null) === (p.currentTrack?.id ?? null);
    if (s.isPlaying || !sameTrack) stoppedByRequest = false;
    const changed =
      s.currentTrack !== p.currentTrack ||
      s.isPlaying !== p.isPlaying ||
      s.volume !== p.volume ||
      s.duration !== p.duration;
    const jumped =
      s.seekToken !== p.seekToken ||
      (s.currentTime !== p.currentTime && Math.abs(s.currentTime - expected()) > SEEK_SLACK_SECONDS);
    if (changed || jumped) publish(s, sameTrack && jumped);
  });
  let unlisten: (() => void) | null = null;
  controls
    .onRequest((request) => {
      // The pause and the seek to the start that follow are published as stopped.
      if (request.action === 'stop' && store.getState().currentTrack) stoppedByRequest = true;
      applyMediaControlRequest(store, request);
    })
    .then((off) => (disposed ? off() : (unlisten = off)))
    .catch(() => undefined);
  return () => {
    disposed = true;
    unsubscribe();
    unlisten?.();
  };
}
