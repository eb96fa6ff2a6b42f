import {
  BACKEND_EVENTS,
  getErrorMessage,
  makeAppWindow,
  makeInvokePlugin,
  openStoreFile,
  OWN_COMMANDS,
  parseCommandError,
  type AppWindow,
  type InvokeFn,
  type ListenFn,
  type StoreFile,
  invoke as pageInvoke,
  convertFileSrc as pageFileSource,
  makeGlobalShortcuts,
  makeNotifications,
  listen as pageListen,
  mediaControls as pageMediaControls,
  getHost as pageHost,
  type HostKind,
  type MediaControls,
  type CloudSongCandidate,
  type CommandAnswers,
  type CommandArgs,
  type EventPayloads,
  type MusicLoginInput,
  type MusicRecordPlayInput,
  type SavePlayQueueInput,
  type MusicPlayerSnapshotInput,
  type StoreCloudTrackInput,
  type UpdateInfo,
} from '../platform';

export { getErrorMessage, parseCommandError };
/** The update the updater plugin's check offers (null: none); the page passes it back by its `rid`. */
export type { UpdateInfo };

type Commands = typeof OWN_COMMANDS;
export type OwnCommand = keyof Commands;
type ArgKey<C extends OwnCommand> = Commands[C]['args'][number];
/** The argument object of a command, as the back end reads it. */
export type ArgsOf<C extends OwnCommand> = CommandArgs[C];
/** What a command answers, as the back end writes it. */
export type AnswerOf<C extends OwnCommand> = CommandAnswers[C];
/** The parameters of `call` after the command's name: its argument object, when it has arguments. */
export type CallArgs<C extends OwnCommand> = [ArgKey<C>] extends [never] ? [] : [args: ArgsOf<C>];

/** One step of an update's download, as the updater reports it. */
export type DownloadEvent = EventPayloads[typeof BACKEND_EVENTS.updateDownload];

export type { ListenFn };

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
  // The answer's type is the command's own, from the back end's contract.
  function call<C extends OwnCommand>(cmd: C, ...args: CallArgs<C>): Promise<AnswerOf<C>> {
    return args.length === 0 ? invoke<AnswerOf<C>>(cmd) : invoke<AnswerOf<C>>(cmd, args[0] as Record<string, unknown>);
  }
  const invokePlugin = makeInvokePlugin(invoke);

  const systemApi = {
    greet: (name: string) => call('greet', { name }),
    getSystemInfo: () => call('get_system_info'),
  };

  const configApi = {
    getAll: () => call('get_all_config'),
    get: (key: string) => call('get_config', { key }),
    set: (key: string, value: string) => call('set_config', { key, value }),
    delete: (key: string) => call('delete_config', { key }),
  };

  const authApi = {
    sendEmailCode: (email: string) => call('send_email_code', { email }),
    emailRegister: (email: string, emailCode: string, password: string) =>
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
        if (payload.rid === rid) onEvent(payload);
      });
      try {
        await invokePlugin('updater', 'download_and_install', { rid });
      } finally {
        unlisten();
      }
    },
  };

  const musicApi = {
    addLibrary: (path: string, name?: string) => call('add_music_library', { path, name }),
    listLibraries: () => call('list_music_libraries'),
    scanLibrary: (libraryId: string) => call('scan_music_library', { libraryId }),
    listLocalTracks: () => call('list_local_tracks'),
    searchLocalTracks: (keyword: string) => call('search_local_tracks', { keyword }),
    listHotCloudTracks: (limit?: number) => call('list_hot_cloud_tracks', { limit }),
    searchCloudTracks: (keyword: string) => call('search_cloud_tracks', { keyword }),
    prepareCloudTrack: (candidate: CloudSongCandidate) => call('prepare_cloud_track', { candidate }),
    cacheCloudTrack: (trackId: string) => call('cache_cloud_track', { trackId }),
    savePlayQueue: (input: SavePlayQueueInput) => call('save_play_queue', { input }),
    savePlayerSnapshot: (input: MusicPlayerSnapshotInput) => call('save_player_snapshot', { input }),
    loadPlayQueue: () => call('load_play_queue'),
    /** Stores the queue's online songs that the back end has no track of yet; answers how many. */
    storeCloudTracks: (tracks: StoreCloudTrackInput[]) => call('store_cloud_tracks', { input: { tracks } }),
    loginAccount: (input: MusicLoginInput) => call('login_music_account', { input }),
    logoutAccount: () => call('logout_music_account'),
    getAccountState: () => call('get_music_account_state'),
    toggleTrackFavorite: (trackId: string) => call('toggle_track_favorite', { trackId }),
    listFavoriteTracks: () => call('list_favorite_tracks'),
    getUserInfo: () => call('get_music_user_info'),
    toggleFavorite: (songId: string) => call('toggle_music_favorite', { songId }),
    listFavorites: () => call('list_music_favorites'),
    recordPlayHistory: (input: MusicRecordPlayInput) => call('record_music_play_history', { input }),
    listPlayHistories: () => call('list_music_play_histories'),
    listPlaylists: () => call('list_music_playlists'),
    listPlaylistSongs: (playlistId: string) => call('list_music_playlist_songs', { playlistId }),
    listDownloadedTracks: () => call('list_downloaded_tracks'),
    listNewCloudTracks: (limit?: number) => call('list_new_cloud_tracks', { limit }),
    listRanks: () => call('list_ranks'),
    listRankSongs: (rankId: string) => call('list_rank_songs', { rankId }),
    listArtists: (area?: string) => call('list_artists', { area }),
    listPublicPlaylists: (pageNum?: number, pageSize?: number) => call('list_public_playlists', { pageNum, pageSize }),
    listByCategory: (category: string, pageNum?: number, pageSize?: number) =>
      call('list_by_category', { category, pageNum, pageSize }),
    listCategories: () => call('list_categories'),
    addPlaylist: (name: string, userId?: number) => call('add_playlist', { name, userId }),
    updatePlaylist: (id: string, name: string, coverUrl?: string) => call('update_playlist', { id, name, coverUrl }),
    deletePlaylist: (id: string) => call('delete_playlist', { id }),
    addSongsToPlaylist: (playlistId: string, songIds: string[]) =>
      call('add_songs_to_playlist', { playlistId, songIds }),
    uploadPlaylistCover: (filePath: string) => call('upload_playlist_cover', { filePath }),
    importPlaylistByText: (playlistName: string, songListText: string) =>
      call('import_playlist_by_text', { playlistName, songListText }),
  };

  /** The plugins the pages use, over the same `invoke`. */
  const plugins = {
    invokePlugin,
    openStore: (path: string): Promise<StoreFile> => openStoreFile(invokePlugin, path),
    window: makeAppWindow(invokePlugin, listen) as AppWindow | null,
    exitProcess: async (code: number): Promise<void> => {
      await invokePlugin('process', 'exit', { code });
    },
    restartProcess: async (): Promise<void> => {
      await invokePlugin('process', 'restart');
    },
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
