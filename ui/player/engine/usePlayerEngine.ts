import { useEffect, useRef, useState } from 'react';
import { useClient } from '../../api';
import { resolveServiceUrl, useServiceBase } from '../../shared';
import { useStores } from '../../stores';
import { notifyNowPlaying, registerMediaKeys } from './hostControls';
import { followPresses } from './loadAhead';
import { followForMediaControls } from './mediaControls';
import { PlayerEngine, type PageVisibility } from './playerEngine';

/** One hidden <audio> in the document, so the page (and its tests) can see what plays. */
function createAudioElement(): HTMLAudioElement {
  const audio = document.createElement('audio');
  audio.hidden = true;
  audio.dataset.player = 'engine';
  document.body.append(audio);
  return audio;
}

/** The document's visibility: hidden while its window is hidden to the tray or minimised. */
const documentVisibility: PageVisibility = {
  hidden: () => document.visibilityState === 'hidden',
  onChange(listener) {
    document.addEventListener('visibilitychange', listener);
    return () => document.removeEventListener('visibilitychange', listener);
  },
};

/** Where the engine tells the listener what they would otherwise meet as silence. */
export interface EngineNotice {
  error(content: { content: string; key: string }): unknown;
}

/** The messages of a song that cannot be played; one of each kind shows at a time. */
export function tellCannotPlay(notice: EngineNotice, title: string, nothingLeft: boolean): void {
  void notice.error({ content: `无法播放: ${title || '未知歌曲'}`, key: 'player-cannot-play' });
  if (nothingLeft) void notice.error({ content: '播放队列中没有可以播放的歌曲', key: 'player-nothing-playable' });
}

/**
 * Mounts the player engine for as long as the component lives: restores the saved queue,
 * plays, saves, reports, and holds the media keys.
 */
export function usePlayerEngine(notice: EngineNotice): PlayerEngine | null {
  const client = useClient();
  const stores = useStores();
  const serviceBase = useServiceBase();
  const [engine, setEngine] = useState<PlayerEngine | null>(null);
  const noticeRef = useRef(notice);
  noticeRef.current = notice;

  useEffect(() => {
    const { musicApi, plugins } = client;
    const player = stores.player;
    const engine = new PlayerEngine(player, {
      createAudio: createAudioElement,
      fileSource: plugins.fileSource,
      remoteSource: (url) => resolveServiceUrl(url, serviceBase),
      prepare: (candidate) => musicApi.prepareCloudTrack(candidate),
      loadQueue: () => musicApi.loadPlayQueue(),
      saveQueue: (payload) => musicApi.savePlayQueue(payload),
      saveSnapshot: (snapshot) => musicApi.savePlayerSnapshot(snapshot),
      storeTracks: (tracks) => musicApi.storeCloudTracks(tracks),
      report: (songId, playDuration) => musicApi.recordPlayHistory({ songId, playDuration }),
      // The history record (a write of the history file) and the notification wait for a task of
      // their own: the new element starts loading only once the click's task is over.
      trackStarted: (track) =>
        setTimeout(() => {
          void stores.history.getState().addRecord(track);
          void notifyNowPlaying(plugins.notifications, track);
        }, 0),
      cannotPlay: (track, nothingLeft) => tellCannotPlay(noticeRef.current, track.title, nothingLeft),
      mediaSession: typeof navigator !== 'undefined' && 'mediaSession' in navigator ? navigator.mediaSession : null,
      freshElementOnResume: plugins.host === 'desktop',
      visibility: documentVisibility,
    });
    engine.start();
    const stopPresses = followPresses((track) => engine.loadAhead(track));
    setEngine(engine);
    // The desktop's media controls: the host's own player on the session bus.
    const stopControls = plugins.mediaControls
      ? followForMediaControls(player, plugins.mediaControls, (url) => resolveServiceUrl(url, serviceBase))
      : null;

    let disposed = false;
    let releaseKeys: (() => Promise<void>) | null = null;
    void registerMediaKeys(plugins.shortcuts, {
      MediaPlayPause: () => player.getState().togglePlay(),
      MediaNextTrack: () => player.getState().playNext(),
      MediaPreviousTrack: () => player.getState().playPrevious(),
    }).then((release) => {
      if (disposed) void release();
      else releaseKeys = release;
    });

    return () => {
      disposed = true;
      stopPresses();
      stopControls?.();
      engine.dispose();
      void releaseKeys?.();
      setEngine(null);
    };
  }, [client, stores, serviceBase]);

  return engine;
}
