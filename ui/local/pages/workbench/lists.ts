import { useCallback, useEffect, useRef, useState } from 'react';
import { App } from 'antd';
import {
  getErrorMessage,
  useClient,
  type CloudSongCandidate,
  type MusicFavorite,
  type MusicPlaylist,
  type MusicTrack,
} from '../../../api';
import { useAuth, useStores } from '../../../stores';
import { useLatestGate } from '../../../shared';
import { isLoginFailure } from '../../rules';
import { useBusyKeys } from './preparedPlay';

// The lists that more than one tab shows or reloads. They load when the page opens, whichever
// tab is shown, and live as long as the page.

/** The local songs (all, or those the search last applied found) and the local favourites. */
export function useLocalTracks() {
  const client = useClient();
  const { message } = App.useApp();
  const gate = useLatestGate();
  const [tracks, setTracks] = useState<MusicTrack[]>([]);
  const [loading, setLoading] = useState(false);
  const appliedSearch = useRef('');
  const [favorites, setFavorites] = useState<MusicTrack[]>([]);
  const [favoriteBusy, markFavoriteBusy] = useBusyKeys();

  /** Loads the local list for a search text; only the latest of overlapping loads is shown. */
  const load = useCallback(
    (keyword: string) =>
      new Promise<void>((done) => {
        appliedSearch.current = keyword;
        setLoading(true);
        gate.run(
          () => (keyword ? client.musicApi.searchLocalTracks(keyword) : client.musicApi.listLocalTracks()),
          (list) => {
            setTracks(list ?? []);
            setLoading(false);
            done();
          },
          (error) => {
            setLoading(false);
            void message.error(getErrorMessage(error));
            done();
          },
        );
      }),
    [client, gate, message],
  );

  const loadFavorites = useCallback(
    () =>
      client.musicApi.listFavoriteTracks().then(
        (list) => setFavorites(list ?? []),
        () => setFavorites([]),
      ),
    [client],
  );

  useEffect(() => {
    void load('');
    void loadFavorites();
  }, [load, loadFavorites]);

  /** Lists the local songs again, for the search last applied. */
  const reload = () => load(appliedSearch.current);

  async function toggleFavorite(track: MusicTrack) {
    markFavoriteBusy(track.id, true);
    try {
      const favored = await client.musicApi.toggleTrackFavorite(track.id);
      void message.success(favored ? '已收藏' : '已取消收藏');
      await Promise.all([reload(), loadFavorites()]);
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      markFavoriteBusy(track.id, false);
    }
  }

  return {
    tracks,
    loading,
    favorites,
    favoriteBusy,
    /** Lists the songs that the text finds, or all of them for an empty text. */
    search: (value: string) => load(value.trim()),
    reload,
    toggleFavorite,
  };
}

export type LocalTracks = ReturnType<typeof useLocalTracks>;

/** The popular online songs. */
export function useHotTracks() {
  const client = useClient();
  const [list, setList] = useState<CloudSongCandidate[]>([]);
  const [loading, setLoading] = useState(false);

  const reload = useCallback(() => {
    setLoading(true);
    client.musicApi
      .listHotCloudTracks(100)
      .then(
        (answer) => setList(answer ?? []),
        () => {},
      )
      .finally(() => setLoading(false));
  }, [client]);

  useEffect(() => {
    reload();
  }, [reload]);

  return { list, loading, reload };
}

export type HotTracks = ReturnType<typeof useHotTracks>;

/** The signed-in account's online favourites and playlists; empty while signed out. */
export function useAccountLists() {
  const client = useClient();
  const { message } = App.useApp();
  const stores = useStores();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const syncVersion = useAuth((s) => s.syncVersion);
  const [favorites, setFavorites] = useState<MusicFavorite[]>([]);
  const [playlists, setPlaylists] = useState<MusicPlaylist[]>([]);

  const onlineFailure = useCallback(
    (error: unknown) => {
      const text = getErrorMessage(error);
      if (isLoginFailure(text)) stores.auth.setState({ accountState: { loggedIn: false }, userInfo: null });
      else void message.error(text);
    },
    [message, stores],
  );

  const loadFavorites = useCallback(
    async (report: (error: unknown) => void = onlineFailure) => {
      console.log('[favorites] 开始加载收藏列表');
      try {
        const data = await client.musicApi.listFavorites();
        console.log('[favorites] 收到数据:', data);
        setFavorites(data ?? []);
      } catch (error) {
        setFavorites([]);
        report(error);
      }
    },
    [client, onlineFailure],
  );

  const loadPlaylists = useCallback(
    async (report: (error: unknown) => void = onlineFailure) => {
      console.log('[playlists] 开始加载歌单列表');
      try {
        const data = await client.musicApi.listPlaylists();
        console.log('[playlists] 收到数据:', data);
        setPlaylists(data ?? []);
      } catch (error) {
        setPlaylists([]);
        report(error);
      }
    },
    [client, onlineFailure],
  );

  useEffect(() => {
    if (loggedIn) {
      // Both lists ask the same service: when it is down, its error is shown once, not twice.
      const shown = new Set<string>();
      const once = (error: unknown) => {
        const text = getErrorMessage(error);
        if (shown.has(text)) return;
        shown.add(text);
        onlineFailure(error);
      };
      void loadFavorites(once);
      void loadPlaylists(once);
    } else {
      setFavorites([]);
      setPlaylists([]);
    }
  }, [loggedIn, syncVersion, loadFavorites, loadPlaylists, onlineFailure]);

  return { favorites, playlists, reloadFavorites: () => void loadFavorites() };
}

export type AccountLists = ReturnType<typeof useAccountLists>;
