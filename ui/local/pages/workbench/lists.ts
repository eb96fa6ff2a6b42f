import { useCallback, useEffect, useRef } from 'react';
import { App } from 'antd';
import {
  getErrorMessage,
  useClient,
  useCommand,
  useLoad,
  type CloudSongCandidate,
  type MusicFavorite,
  type MusicPlaylist,
  type MusicTrack,
} from '../../../api';
import { useAuth, useStores } from '../../../stores';
import { isLoginFailure } from '../../rules';
import { useBusyKeys } from './preparedPlay';

// The lists that more than one tab shows or reloads. They load when the page opens, whichever
// tab is shown, and live as long as the page.

// The lists before their first answer: the same empty one on each drawing, for the tables.
const NO_TRACKS: MusicTrack[] = [];
const NO_CANDIDATES: CloudSongCandidate[] = [];
const NO_FAVORITES: MusicFavorite[] = [];
const NO_PLAYLISTS: MusicPlaylist[] = [];

/** The local songs (all, or those the search last applied found) and the local favourites. */
export function useLocalTracks() {
  const client = useClient();
  const { message } = App.useApp();
  // A failed reload keeps the rows shown; the favourites fail silently, as an empty list.
  const listed = useLoad<MusicTrack[]>({
    onError: (error) => void message.error(getErrorMessage(error)),
    keepOnError: true,
  });
  const favorites = useCommand('list_favorite_tracks');
  const { run } = listed;
  const { run: loadFavorites } = favorites;
  const appliedSearch = useRef('');
  const [favoriteBusy, markFavoriteBusy] = useBusyKeys();

  /** Loads the local list for a search text; only the latest of overlapping loads is shown. */
  const load = useCallback(
    (keyword: string) => {
      appliedSearch.current = keyword;
      return run(() => (keyword ? client.musicApi.searchLocalTracks(keyword) : client.musicApi.listLocalTracks()));
    },
    [client, run],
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
    tracks: listed.data ?? NO_TRACKS,
    loading: listed.loading,
    favorites: favorites.data ?? NO_TRACKS,
    favoriteBusy,
    /** Lists the songs that the text finds, or all of them for an empty text. */
    search: (value: string) => load(value.trim()),
    reload,
    toggleFavorite,
  };
}

export type LocalTracks = ReturnType<typeof useLocalTracks>;

/** The popular online songs; a failed load is silent and keeps the songs shown. */
export function useHotTracks() {
  const hot = useCommand('list_hot_cloud_tracks', { keepOnError: true });
  const { run } = hot;
  const reload = useCallback(() => void run({ limit: 100 }), [run]);

  useEffect(() => {
    reload();
  }, [reload]);

  return { list: hot.data ?? NO_CANDIDATES, loading: hot.loading, reload };
}

export type HotTracks = ReturnType<typeof useHotTracks>;

/** The signed-in account's online favourites and playlists; empty while signed out or after a failure. */
export function useAccountLists() {
  const client = useClient();
  const { message } = App.useApp();
  const stores = useStores();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const syncVersion = useAuth((s) => s.syncVersion);
  // Both lists ask the same service: when it is down, the loads started together show its error
  // once, not twice.
  const shownErrors = useRef(new Set<string>());

  const onlineFailure = (error: unknown) => {
    const text = getErrorMessage(error);
    if (shownErrors.current.has(text)) return;
    shownErrors.current.add(text);
    if (isLoginFailure(text)) stores.auth.setState({ accountState: { loggedIn: false }, userInfo: null });
    else void message.error(text);
  };
  const favorites = useLoad<MusicFavorite[]>({ onError: onlineFailure });
  const playlists = useLoad<MusicPlaylist[]>({ onError: onlineFailure });
  const { run: runFavorites, reset: forgetFavorites } = favorites;
  const { run: runPlaylists, reset: forgetPlaylists } = playlists;

  const loadFavorites = useCallback(
    () =>
      runFavorites(async () => {
        console.log('[favorites] 开始加载收藏列表');
        const data = await client.musicApi.listFavorites();
        console.log('[favorites] 收到数据:', data);
        return data;
      }),
    [client, runFavorites],
  );

  const loadPlaylists = useCallback(
    () =>
      runPlaylists(async () => {
        console.log('[playlists] 开始加载歌单列表');
        const data = await client.musicApi.listPlaylists();
        console.log('[playlists] 收到数据:', data);
        return data;
      }),
    [client, runPlaylists],
  );

  useEffect(() => {
    shownErrors.current = new Set();
    if (loggedIn) {
      void loadFavorites();
      void loadPlaylists();
    } else {
      forgetFavorites();
      forgetPlaylists();
    }
  }, [loggedIn, syncVersion, loadFavorites, loadPlaylists, forgetFavorites, forgetPlaylists]);

  return {
    favorites: favorites.data ?? NO_FAVORITES,
    playlists: playlists.data ?? NO_PLAYLISTS,
    reloadFavorites: () => {
      shownErrors.current = new Set();
      void loadFavorites();
    },
  };
}

export type AccountLists = ReturnType<typeof useAccountLists>;
