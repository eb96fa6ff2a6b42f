/**
 * The records the back end hands to the page, declared once. Keys are the
 * back end's camelCase keys; values the service may leave out are optional
 * or nullable as the back end writes them.
 */

export type TrackSource = 'local' | 'cloud';

/** A stored track: a local file or an online song the back end knows. */
export interface MusicTrack {
  id: string;
  source: TrackSource;
  remoteId: string | null;
  libraryId: string | null;
  title: string;
  artistName: string | null;
  album: string | null;
  /** Seconds. */
  duration: number | null;
  coverUrl: string | null;
  lyric: string | null;
  lyricUrl: string | null;
  audioUrl: string | null;
  localPath: string | null;
  fileHash: string | null;
  isAvailable: boolean;
  isFavorited: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface MusicLibrary {
  id: string;
  path: string;
  name: string;
  lastScanAt: string | null;
  trackCount: number;
  createdAt: string;
  updatedAt: string;
}

export interface ScanMusicLibraryResult {
  library: MusicLibrary;
  /** Audio files found in the walk. */
  scanned: number;
  insertedOrUpdated: number;
  /** Entries the walk could not read (a dangling link, a folder it may not open) and skipped. */
  skipped: number;
  /** The first few of them. */
  skippedPaths: string[];
}

/** An online song as the service lists it, still to be prepared as a track. */
export interface CloudSongCandidate {
  id: string | null;
  name: string;
  artistName: string | null;
  album: string | null;
  /** Seconds. */
  duration: number | null;
  coverUrl: string | null;
  audioUrl: string | null;
}

export interface MusicAccountState {
  loggedIn: boolean;
  userName?: string | null;
  accessToken?: string | null;
  expireAt?: string | null;
  scope?: string | null;
}

export interface MusicLoginInput {
  email: string;
  password: string;
}

export interface MusicUserInfo {
  userId?: string | number | null;
  userName?: string | null;
  nickName?: string | null;
  avatar?: string | null;
}

/** The answer of `get_music_user_info`. */
export interface RuoYiUserInfo {
  user?: MusicUserInfo | null;
  roles?: string[];
  permissions?: string[];
}

export interface MusicPlaylist {
  id: string;
  name: string;
  coverUrl: string | null;
  songCount: number | null;
  isPublic?: unknown;
  createTime?: string | null;
}

export interface MusicPlaylistSong {
  id: string;
  songId: string | null;
  songName: string;
  artistName: string | null;
  coverUrl: string | null;
  audioUrl: string | null;
  duration: number | null;
}

export interface MusicFavorite {
  id: string;
  songId: string;
  songName: string | null;
  artistName: string | null;
  songCoverUrl: string | null;
  createTime: string | null;
}

export interface MusicPlayHistory {
  [key: string]: unknown;
}

export interface MusicRecordPlayInput {
  songId: string;
  playDuration: number;
}

export interface DictDataDto {
  dictLabel: string;
  dictValue: string;
  isDefault?: string | null;
  remark?: string | null;
}

export interface PlaylistVo {
  id: string;
  name: string;
  coverUrl: string | null;
  songCount: number | null;
  userId?: string | null;
  authorName?: string | null;
  category?: string | null;
  isPublic?: unknown;
  createTime?: string | null;
}

export interface ArtistVo {
  id: string;
  name: string;
  avatar: string | null;
  area?: string | null;
  introduction?: string | null;
  status?: unknown;
  createTime?: string | null;
}

export interface RankVo {
  id: string;
  rankName: string;
  rankType?: string | null;
  description?: string | null;
  coverUrl: string | null;
  updateCycle?: string | null;
  sortOrder?: number | null;
  status?: unknown;
  createTime?: string | null;
}

export interface SystemInfo {
  os: string;
  arch: string;
  app_version: string;
  data_dir: string;
}

export type PlayMode = 'sequence' | 'repeat_one' | 'repeat_all' | 'shuffle';

export interface MusicPlayerSnapshotInput {
  currentTrackId: string | null;
  currentIndex: number;
  playMode: PlayMode;
  volume: number;
  currentTime: number;
}

/** What `save_play_queue` keeps: the queue's ids in order and the player's state. */
export interface SavePlayQueueInput {
  queueTrackIds: string[];
  snapshot: MusicPlayerSnapshotInput;
}

/** An online song of the queue as `store_cloud_tracks` keeps it, so that a saved queue restores it. */
export interface StoreCloudTrackInput {
  id: string;
  remoteId: string | null;
  title: string;
  artistName: string | null;
  album: string | null;
  /** Whole seconds. */
  duration: number | null;
  coverUrl: string | null;
  lyric: string | null;
  lyricUrl: string | null;
  audioUrl: string | null;
}

export interface MusicPlayerSnapshot {
  currentTrackId: string | null;
  currentIndex: number;
  playMode: string;
  volume: number;
  currentTime: number;
  /** Local time of the last save. */
  updatedAt: string | null;
}

/** What `load_play_queue` restores: the saved tracks that still exist, and the saved state. */
export interface LoadPlayQueueResult {
  queue: MusicTrack[];
  snapshot: MusicPlayerSnapshot | null;
}

export interface MusicScanProgress {
  libraryId: string;
  phase: 'scanning' | 'importing' | 'done';
  current: number;
  total: number;
  message: string;
  /** Only in "done": what the walk skipped, as in the scan's answer. */
  skipped?: number;
  skippedPaths?: string[];
}

export interface MusicCacheProgress {
  trackId: string;
  phase: string;
  progress: number;
  localPath?: string | null;
  /** The error's text, on the phase "failed" of a download that ended without a file. */
  error?: string;
}

/** One step of an update's download, as the updater reports it. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

/** The update the updater plugin offers, or null when there is none. */
export interface UpdateInfo {
  rid?: number;
  version: string;
  currentVersion?: string;
  body?: string | null;
  date?: string | null;
  [key: string]: unknown;
}
