export {
  createClient,
  pageClient,
  getErrorMessage,
  parseCommandError,
  type AnswerOf,
  type ArgsOf,
  type Client,
  type DownloadEvent,
  type OwnCommand,
  type UpdateInfo,
} from './client';
export { ClientProvider, useClient } from './context';
export {
  useCommand,
  useLoad,
  type CallState,
  type CommandOptions,
  type CommandState,
  type LoadState,
} from './useCommand';
export type { MediaControls, MediaControlsState } from '../platform';
/** The back end's records and events, generated from its own descriptors. */
export { BACKEND_EVENTS } from '../platform';
export type {
  AppConfig,
  ArtistVo,
  BackendEventName,
  CloudSongCandidate,
  DictDataDto,
  EventPayloads,
  LoadPlayQueueResult,
  LyricsSync,
  MediaControlRequest,
  MusicAccountState,
  MusicCacheProgress,
  MusicFavorite,
  MusicLibrary,
  MusicLoginInput,
  MusicPlayerSnapshot,
  MusicPlayerSnapshotInput,
  MusicPlayHistory,
  MusicPlaylist,
  MusicPlaylistSong,
  MusicRecordPlayInput,
  MusicScanProgress,
  MusicTrack,
  MusicUserInfo,
  PlaylistVo,
  RankVo,
  RuoYiUserInfo,
  SavePlayQueueInput,
  ScanMusicLibraryResult,
  StoreCloudTrackInput,
  SystemInfo,
} from '../platform';
export * from './track';
