import type { CloudSongCandidate, MusicPlayerSnapshotInput, MusicTrack, StoreCloudTrackInput } from '../platform';

/** Where a stored track comes from. */
export type TrackSource = MusicTrack['source'];
/** The player's play modes. */
export type PlayMode = MusicPlayerSnapshotInput['playMode'];

/** Where a track of the page comes from; "cloud_candidate" exists only in the page. */
export type PlayerTrackSource = 'local' | 'cloud' | 'cloud_candidate';

/**
 * The object every page hands to the player: the stored track's fields, plus
 * the candidate still to be prepared for songs the back end does not know yet.
 */
export interface PlayerTrack extends Omit<MusicTrack, 'source'> {
  source: PlayerTrackSource;
  resolveCandidate?: CloudSongCandidate | null;
}

/** Id the page gives an online song it knows by its service id. */
export function cloudTrackId(songId: string | number): string {
  return `cloud:${songId}`;
}

/** Id the page gives a candidate without a service id. */
export function candidateTrackId(audioUrl: string | null | undefined, name: string): string {
  return `cloud-candidate:${audioUrl || 'none'}:${name}`;
}

/** Audio address of a song known only by its service id; the service resolves it. */
export function songIdAudioUrl(songId: string | number): string {
  return `/music/${songId}`;
}

/**
 * Merges the back end's prepared track into the page's track, keeping the page's id. Preparing
 * asks the service without the account, so its answer never knows the account's favourites: a
 * heart the page knew stays.
 */
export function applyPreparedTrack(track: PlayerTrack, prepared: MusicTrack | PlayerTrack): PlayerTrack {
  return { ...prepared, id: track.id, resolveCandidate: null, isFavorited: track.isFavorited || prepared.isFavorited };
}

export function isOnlineTrack(track: Pick<PlayerTrack, 'source'> | null | undefined): boolean {
  return track?.source === 'cloud' || track?.source === 'cloud_candidate';
}

export function hasLyricText(lyric: string | null | undefined): boolean {
  return typeof lyric === 'string' && lyric.trim() !== '';
}

/**
 * The candidate an online track is prepared from: its own, else one made of what it carries
 * (its address, or the address of its service id). Null for a local track or one with neither.
 */
export function candidateOf(track: PlayerTrack): CloudSongCandidate | null {
  if (track.resolveCandidate) return track.resolveCandidate;
  if (!isOnlineTrack(track)) return null;
  const audioUrl = track.audioUrl || (track.remoteId ? songIdAudioUrl(track.remoteId) : null);
  if (!audioUrl) return null;
  return {
    id: track.remoteId ? String(track.remoteId) : null,
    name: track.title,
    artistName: track.artistName ?? null,
    album: track.album ?? null,
    duration: typeof track.duration === 'number' && Number.isFinite(track.duration) ? Math.round(track.duration) : null,
    coverUrl: track.coverUrl ?? null,
    audioUrl,
  };
}

/**
 * What a prepared answer adds to a track that plays from its own address: its lyrics and the
 * details the page did not know. The address, the file and the heart stay, so nothing that plays
 * is disturbed.
 */
export function withPreparedDetails(track: PlayerTrack, prepared: MusicTrack | PlayerTrack): PlayerTrack {
  const remoteId = track.remoteId ?? prepared.remoteId;
  return {
    ...track,
    source: track.source === 'cloud_candidate' && remoteId ? 'cloud' : track.source,
    remoteId,
    artistName: track.artistName ?? prepared.artistName,
    album: track.album ?? prepared.album,
    duration: track.duration ?? prepared.duration,
    coverUrl: track.coverUrl ?? prepared.coverUrl,
    lyric: hasLyricText(track.lyric) ? track.lyric : prepared.lyric,
    lyricUrl: track.lyricUrl ?? prepared.lyricUrl,
    isFavorited: track.isFavorited || prepared.isFavorited,
    createdAt: track.createdAt || prepared.createdAt,
    updatedAt: prepared.updatedAt || track.updatedAt,
    resolveCandidate: null,
  };
}

/** The prepared answer merged into the track: in full when it had no address, else its details. */
export function mergePrepared(track: PlayerTrack, prepared: MusicTrack | PlayerTrack): PlayerTrack {
  return track.localPath || track.audioUrl ? withPreparedDetails(track, prepared) : applyPreparedTrack(track, prepared);
}

const PAGE_MADE_ID = 'cloud-candidate:';

/**
 * An online queue entry as the back end stores it, so that the saved queue restores it: a song
 * the page made up an id for keeps the address it is prepared from.
 */
export function toStoredTrack(track: PlayerTrack): StoreCloudTrackInput {
  const candidate = track.resolveCandidate;
  const pageMade = track.id.startsWith(PAGE_MADE_ID);
  const remoteId = track.remoteId ?? (pageMade ? (candidate?.id ?? null) : null);
  return {
    id: track.id,
    remoteId: remoteId === null || remoteId === '' ? null : String(remoteId),
    title: track.title,
    artistName: track.artistName ?? null,
    album: track.album ?? null,
    duration: typeof track.duration === 'number' && Number.isFinite(track.duration) ? Math.round(track.duration) : null,
    coverUrl: track.coverUrl ?? null,
    lyric: track.lyric ?? null,
    lyricUrl: track.lyricUrl ?? null,
    audioUrl: track.audioUrl || (pageMade ? (candidate?.audioUrl ?? null) : null),
  };
}

/**
 * A track of the restored queue as the player takes it. An online song without a file that the
 * page used to prepare before playing is prepared again: a page-made id from the address it was
 * stored with, a song without an address from its service id.
 */
export function restoredTrack(track: PlayerTrack): PlayerTrack {
  if (track.source !== 'cloud' || track.localPath || track.resolveCandidate) return track;
  const pageMade = track.id.startsWith(PAGE_MADE_ID);
  if (!pageMade && track.audioUrl) return track;
  const candidate = candidateOf({ ...track, audioUrl: pageMade ? track.audioUrl : null });
  return candidate ? { ...track, audioUrl: null, resolveCandidate: candidate } : track;
}

/** The fields a page leaves empty when it builds a track from what a list gives it. */
export function blankTrack(): Omit<PlayerTrack, 'id' | 'source' | 'title'> {
  return {
    remoteId: null,
    libraryId: null,
    artistName: null,
    album: null,
    duration: null,
    coverUrl: null,
    lyric: null,
    lyricUrl: null,
    audioUrl: null,
    localPath: null,
    fileHash: null,
    isAvailable: true,
    isFavorited: false,
    createdAt: '',
    updatedAt: '',
    resolveCandidate: null,
  };
}
