import {
  BACKEND_EVENTS,
  getErrorMessage,
  makeAppWindow,
  makeInvokePlugin,
  openStoreFile,
  OWN_COMMANDS,
  parseCommandError,
  type AppWindow,
  type EventHandler,
  type InvokeFn,
  type StoreFile,
  type UnlistenFn,
  invoke as pageInvoke,
  convertFileSrc as pageFileSource,
  makeGlobalShortcuts,
  makeNotifications,
  listen as pageListen,
  mediaControls as pageMediaControls,
  getHost as pageHost,
  type HostKind,
  type MediaControls,
} from '../platform';
import type {
  ArtistVo,
  CloudSongCandidate,
  DictDataDto,
  MusicAccountState,
  MusicFavorite,
  MusicLibrary,
  MusicLoginInput,
  MusicPlayHistory,
  MusicPlaylist,
  MusicPlaylistSong,
  MusicRecordPlayInput,
  MusicTrack,
  LoadPlayQueueResult,
  PlaylistVo,
  RankVo,
  RuoYiUserInfo,
  SavePlayQueueInput,
  ScanMusicLibraryResult,
  StoreCloudTrackInput,
  SystemInfo,
  DownloadEvent,
  UpdateInfo,
} from './types';

export { getErrorMessage, parseCommandError };

type Commands = typeof OWN_COMMANDS;
export type OwnCommand = keyof Commands;
type ArgKey<C extends OwnCommand> = Commands[C]['args'][number];
type RequiredKey<C extends OwnCommand> = Commands[C]['required'][number];
/** The argument object of a command: its required keys, and its optional ones. */
export type ArgsOf<C extends OwnCommand> = { [K in RequiredKey<C>]: unknown } & {
  [K in Exclude<ArgKey<C>, RequiredKey<C>>]?: unknown;
};
type CallArgs<C extends OwnCommand> = [ArgKey<C>] extends [never] ? [] : [args: ArgsOf<C>];

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Answer = any;

export type ListenFn = (event: string, handler: EventHandler) => Promise<UnlistenFn>;

/**
 * Builds the page's command client over one `invoke`. The names and argument
 * keys are checked against the back end's own table at compile time, so a
 * misspelt key is a type error rather than a refusal at run time.
 */
export function createClient(
  invoke: InvokeFn,
  listen: ListenFn = () => Promise.resolve(() => {}),
  fileSource: (path: string) => string = (path) => path,
  desktop: { host: HostKind | 'none'; mediaControls: MediaControls | null } = { host: 'none', mediaControls: null },
) {
  // The answer's type is given by the member that makes the call.
  function call<C extends OwnCommand>(cmd: C, ...args: CallArgs<C>): Promise<Answer> {
    return args.length === 0 ? invoke(cmd) : invoke(cmd, args[0] as Record<string, unknown>);
  }
  const invokePlugin = makeInvokePlugin(invoke);

  const systemApi = {
    greet: (name: string): Promise<string> => call('greet', { name }),
    getSystemInfo: (): Promise<SystemInfo> => call('get_system_info'),
  };

  const configApi = {
    getAll: (): Promise<Record<string, string>> => call('get_all_config'),
    get: (key: string): Promise<string | null> => call('get_config', { key }),
    set: (key: string, value: string): Promise<void> => call('set_config', { key, value }),
    delete: (key: string): Promise<void> => call('delete_config', { key }),
  };

  const authApi = {
    sendEmailCode: (email: string): Promise<string> => call('send_email_code', { email }),
    emailRegister: (email: string, emailCode: string, password: string): Promise<string> =>
      call('email_register', { email, emailCode, password }),
  };

  const updaterApi = {
    checkUpdate: (): Promise<UpdateInfo | null> => invokePlugin('updater', 'check'),
    /**
     * Downloads, verifies and installs the update. Its progress arrives as back-end events
     * keyed by the update's resource id, handed to `onEvent` while the call runs.
     */
    async downloadAndInstall(update: UpdateInfo, onEvent: (event: DownloadEvent) => void): Promise<void> {
      const rid = update.rid;
      const unlisten = await listen(BACKEND_EVENTS.updateDownload, ({ payload }) => {
        const step = payload as { rid?: unknown } & DownloadEvent;
        if (step.rid === rid) onEvent(step);
      });
      try {
        await invokePlugin('updater', 'download_and_install', { rid });
      } finally {
        unlisten();
      }
    },
  };

  const musicApi = {
    addLibrary: (path: string, name?: string): Promise<MusicLibrary> => call('add_music_library', { path, name }),
    listLibraries: (): Promise<MusicLibrary[]> => call('list_music_libraries'),
    scanLibrary: (libraryId: string): Promise<ScanMusicLibraryResult> => call('scan_music_library', { libraryId }),
    listLocalTracks: (): Promise<MusicTrack[]> => call('list_local_tracks'),
    searchLocalTracks: (keyword: string): Promise<MusicTrack[]> => call('search_local_tracks', { keyword }),
    listHotCloudTracks: (limit?: number): Promise<CloudSongCandidate[]> => call('list_hot_cloud_tracks', { limit }),
    searchCloudTracks: (keyword: string): Promise<CloudSongCandidate[]> => call('search_cloud_tracks', { keyword }),
    prepareCloudTrack: (candidate: CloudSongCandidate): Promise<MusicTrack> =>
      call('prepare_cloud_track', { candidate }),
    cacheCloudTrack: (trackId: string): Promise<MusicTrack> => call('cache_cloud_track', { trackId }),
    savePlayQueue: (input: SavePlayQueueInput): Promise<void> => call('save_play_queue', { input }),
    loadPlayQueue: (): Promise<LoadPlayQueueResult> => call('load_play_queue'),
    /** Stores the queue's online songs that the back end has no track of yet; answers how many. */
    storeCloudTracks: (tracks: StoreCloudTrackInput[]): Promise<number> =>
      call('store_cloud_tracks', { input: { tracks } }),
    loginAccount: (input: MusicLoginInput): Promise<MusicAccountState> => call('login_music_account', { input }),
    logoutAccount: (): Promise<MusicAccountState> => call('logout_music_account'),
    getAccountState: (): Promise<MusicAccountState> => call('get_music_account_state'),
    toggleTrackFavorite: (trackId: string): Promise<boolean> => call('toggle_track_favorite', { trackId }),
    listFavoriteTracks: (): Promise<MusicTrack[]> => call('list_favorite_tracks'),
    getUserInfo: (): Promise<RuoYiUserInfo> => call('get_music_user_info'),
    toggleFavorite: (songId: string): Promise<unknown> => call('toggle_music_favorite', { songId }),
    listFavorites: (): Promise<MusicFavorite[]> => call('list_music_favorites'),
    recordPlayHistory: (input: MusicRecordPlayInput): Promise<void> => call('record_music_play_history', { input }),
    listPlayHistories: (): Promise<MusicPlayHistory[]> => call('list_music_play_histories'),
    listPlaylists: (): Promise<MusicPlaylist[]> => call('list_music_playlists'),
    listPlaylistSongs: (playlistId: string): Promise<MusicPlaylistSong[]> =>
      call('list_music_playlist_songs', { playlistId }),
    listDownloadedTracks: (): Promise<MusicTrack[]> => call('list_downloaded_tracks'),
    listNewCloudTracks: (limit?: number): Promise<CloudSongCandidate[]> => call('list_new_cloud_tracks', { limit }),
    listRanks: (): Promise<RankVo[]> => call('list_ranks'),
    listRankSongs: (rankId: string): Promise<CloudSongCandidate[]> => call('list_rank_songs', { rankId }),
    listArtists: (area?: string): Promise<ArtistVo[]> => call('list_artists', { area }),
    listPublicPlaylists: (pageNum?: number, pageSize?: number): Promise<PlaylistVo[]> =>
      call('list_public_playlists', { pageNum, pageSize }),
    listByCategory: (category: string, pageNum?: number, pageSize?: number): Promise<PlaylistVo[]> =>
      call('list_by_category', { category, pageNum, pageSize }),
    listCategories: (): Promise<DictDataDto[]> => call('list_categories'),
    addPlaylist: (name: string, userId?: number): Promise<unknown> => call('add_playlist', { name, userId }),
    updatePlaylist: (id: string, name: string, coverUrl?: string): Promise<void> =>
      call('update_playlist', { id, name, coverUrl }),
    deletePlaylist: (id: string): Promise<void> => call('delete_playlist', { id }),
    addSongsToPlaylist: (playlistId: string, songIds: string[]): Promise<void> =>
      call('add_songs_to_playlist', { playlistId, songIds }),
    uploadPlaylistCover: (filePath: string): Promise<string> => call('upload_playlist_cover', { filePath }),
    importPlaylistByText: (playlistName: string, songListText: string): Promise<unknown> =>
      call('import_playlist_by_text', { playlistName, songListText }),
  };

  /** The plugins the pages use, over the same `invoke`. */
  const plugins = {
    invokePlugin,
    openStore: (path: string): Promise<StoreFile> => openStoreFile(invokePlugin, path),
    window: makeAppWindow(invokePlugin, listen) as AppWindow | null,
    exitProcess: (code: number): Promise<void> => invokePlugin('process', 'exit', { code }),
    restartProcess: (): Promise<void> => invokePlugin('process', 'restart'),
    appVersion: (): Promise<string> => invokePlugin('app', 'version'),
    notifications: makeNotifications(invokePlugin),
    shortcuts: makeGlobalShortcuts(invokePlugin, listen),
    /** The address the player's audio element reads a local file from. */
    fileSource,
    listen,
    /** Which host the page runs in. */
    host: desktop.host,
    /** The desktop's media controls (MPRIS); null in other hosts. */
    mediaControls: desktop.mediaControls,
  };

  return { invoke, call, systemApi, configApi, authApi, updaterApi, musicApi, plugins };
}

export type Client = ReturnType<typeof createClient>;

let pageClientInstance: Client | null = null;

/** The client of the running page, over the host's bridge. */
export function pageClient(): Client {
  pageClientInstance ??= createClient(pageInvoke, pageListen, pageFileSource, {
    host: pageHost(),
    mediaControls: pageMediaControls,
  });
  return pageClientInstance;
}
