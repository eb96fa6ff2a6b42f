import { blankTrack, candidateTrackId, cloudTrackId, type CloudSongCandidate, type PlayerTrack } from '../api';
import { clockText } from '../shared';

/** How a list hands its candidates to the player. */
export type CandidateMapping = 'home' | 'search' | 'rank';

const AUDIO_FILE = /^https?:\/\/.+\.(mp3|m4a|flac|wav|aac|ogg)/i;

/** Whether the player can read the address as it stands, without the back end preparing it. */
export function isDirectlyPlayable(url: string | null | undefined): boolean {
  return typeof url === 'string' && AUDIO_FILE.test(url);
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/**
 * The track a service song becomes in the home page, the search page or the rank dialog: what the
 * song gives, over the fields every page leaves empty.
 */
export function candidateToTrack(candidate: CloudSongCandidate, mapping: CandidateMapping = 'home'): PlayerTrack {
  const songId = candidate.id == null || String(candidate.id) === '' ? null : String(candidate.id);
  const audio = text(candidate.audioUrl);
  const byId = mapping !== 'rank' && songId !== null;
  const audioUrl = mapping === 'search' ? (isDirectlyPlayable(audio) ? audio : null) : audio;
  const resolve = mapping === 'rank' ? true : mapping === 'search' ? audioUrl === null : audio === null;
  return {
    ...blankTrack(),
    id: byId
      ? cloudTrackId(songId)
      : mapping === 'rank'
        ? `cloud-candidate:${candidate.audioUrl ?? ''}:${candidate.name}`
        : candidateTrackId(audio, candidate.name),
    source: byId ? 'cloud' : 'cloud_candidate',
    remoteId: mapping === 'rank' ? null : songId,
    title: candidate.name,
    artistName: candidate.artistName ?? null,
    album: candidate.album ?? null,
    duration: candidate.duration ?? null,
    coverUrl: candidate.coverUrl ?? null,
    audioUrl,
    resolveCandidate: resolve ? candidate : null,
  };
}

/** The clock text of a duration in seconds ("m:ss", "h:mm:ss" from an hour on); "-" when absent or not positive. */
export function durationText(seconds: number | null | undefined): string {
  if (seconds == null || !Number.isFinite(seconds) || seconds <= 0) return '-';
  return clockText(seconds);
}
