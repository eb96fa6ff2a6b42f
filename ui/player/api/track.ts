import type { CloudSongCandidate, MusicTrack } from './types';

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

/** Merges the back end's prepared track into the page's track, keeping the page's id. */
export function applyPreparedTrack(track: PlayerTrack, prepared: MusicTrack): PlayerTrack {
  return { ...prepared, id: track.id, resolveCandidate: null };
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
