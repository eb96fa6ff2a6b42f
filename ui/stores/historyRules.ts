import type { PlayerTrack } from '../api';

/** The local play history keeps this many records, newest first. */
export const HISTORY_LIMIT = 500;

export interface LocalHistoryRecord {
  id: string;
  songId?: string;
  songName: string;
  artistName?: string | null;
  coverUrl?: string | null;
  audioUrl?: string | null;
  localPath?: string | null;
  source: string;
  playTime: number;
  playDuration?: number;
  /** The play was already reported to the service while signed in; not uploaded again. */
  reported?: boolean;
}

type TrackKeys = Pick<PlayerTrack, 'remoteId' | 'title' | 'artistName'>;

/**
 * One song, one record: by service id when both sides have one, otherwise by
 * title and artist (an absent artist counting as empty text).
 */
export function recordMatches(track: TrackKeys, record: LocalHistoryRecord): boolean {
  const remoteId = track.remoteId == null ? '' : String(track.remoteId);
  if (remoteId !== '' && record.songId != null && record.songId !== '') return remoteId === record.songId;
  return track.title === record.songName && (track.artistName ?? '') === (record.artistName ?? '');
}

export function newRecordId(now: number, random: () => number = Math.random): string {
  return `${now}-${random().toString(36).slice(2, 8).padEnd(6, '0')}`;
}

export interface AddOptions {
  now: number;
  duration?: number;
  reported?: boolean;
  random?: () => number;
}

/**
 * The list after a play of `track`: the new record first, the record it
 * replaces dropped (its id and duration kept), cut to the limit.
 */
export function addPlay(records: LocalHistoryRecord[], track: PlayerTrack, options: AddOptions): LocalHistoryRecord[] {
  const matched = records.find((r) => recordMatches(track, r));
  const playDuration = options.duration ?? matched?.playDuration;
  const record: LocalHistoryRecord = {
    id: matched?.id ?? newRecordId(options.now, options.random),
    ...(track.remoteId != null && String(track.remoteId) !== '' ? { songId: String(track.remoteId) } : {}),
    songName: track.title,
    artistName: track.artistName,
    coverUrl: track.coverUrl,
    audioUrl: track.audioUrl,
    localPath: track.localPath,
    source: track.source,
    playTime: options.now,
    ...(playDuration !== undefined ? { playDuration } : {}),
    ...(options.reported ? { reported: true } : {}),
  };
  return [record, ...records.filter((r) => r !== matched)].slice(0, HISTORY_LIMIT);
}

/** Records to upload after a login: those with a song id that the service has not been told of. */
export function pendingUploads(records: LocalHistoryRecord[]): LocalHistoryRecord[] {
  return records.filter((r) => r.songId != null && r.songId !== '' && !r.reported);
}

/** Records the service was told of already, when they were played: uploaded as good as the others. */
export function alreadyReported(records: LocalHistoryRecord[]): LocalHistoryRecord[] {
  return records.filter((r) => r.songId != null && r.songId !== '' && r.reported === true);
}

/** The seconds reported for a record: its duration, or 1 when it has none or 0. */
export function uploadDuration(record: LocalHistoryRecord): number {
  return record.playDuration ? record.playDuration : 1;
}

/**
 * Merges the result of an upload into the list as it is now: the uploaded
 * records leave it, unless they were played again since (a new play time),
 * and every record added meanwhile stays.
 */
export function removeUploaded(current: LocalHistoryRecord[], uploaded: LocalHistoryRecord[]): LocalHistoryRecord[] {
  const sent = new Map(uploaded.map((r) => [r.id, r.playTime]));
  return current.filter((r) => !(sent.has(r.id) && sent.get(r.id) === r.playTime));
}

/**
 * Combines records read from the file with those added before the read
 * finished: the added ones first, each replacing the file's record of its
 * song, cut to the limit.
 */
export function mergeLoaded(loaded: LocalHistoryRecord[], addedMeanwhile: LocalHistoryRecord[]): LocalHistoryRecord[] {
  const ids = new Set(addedMeanwhile.map((r) => r.id));
  const keys = addedMeanwhile.map((r) => ({
    remoteId: r.songId ?? null,
    title: r.songName,
    artistName: r.artistName ?? null,
  }));
  const rest = loaded.filter((r) => !ids.has(r.id) && !keys.some((k) => recordMatches(k, r)));
  return [...addedMeanwhile, ...rest].slice(0, HISTORY_LIMIT);
}
