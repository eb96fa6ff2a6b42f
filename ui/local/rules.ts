import type {
  CloudSongCandidate,
  MusicCacheProgress,
  MusicFavorite,
  MusicTrack,
  MusicPlaylistSong,
  MusicScanProgress,
  PlayerTrack,
} from '../api';
import { blankTrack, cloudTrackId, songIdAudioUrl } from '../api';

/** The last component of a stored path, split at either separator; "-" without a path. */
export function fileNameOf(path: string | null | undefined): string {
  if (!path) return '-';
  const parts = path.split(/[/\\]/);
  return parts[parts.length - 1] || '-';
}

/**
 * `rows` with what the local list found of each scanned file: the local list checks every file as
 * it is read, and a list read beside it (the downloaded one) may hold the flag from before. Its
 * cost follows the local list's length only by a pass over its flags; ids are looked up only for
 * the files it found gone and for the rows marked gone, so the rows of one page of a large
 * library cost next to nothing.
 */
export function withLocalAvailability<T extends Pick<MusicTrack, 'id' | 'isAvailable'>>(rows: T[], local: T[]): T[] {
  const gone = new Set<string>();
  for (const t of local) if (!t.isAvailable) gone.add(t.id);
  const markedGone = new Set<string>();
  for (const t of rows) if (!t.isAvailable) markedGone.add(t.id);
  const back = new Set<string>();
  if (markedGone.size > 0) for (const t of local) if (t.isAvailable && markedGone.has(t.id)) back.add(t.id);
  if (gone.size === 0 && back.size === 0) return rows;
  return rows.map((t) => {
    const known = t.isAvailable ? !gone.has(t.id) : back.has(t.id);
    return known === t.isAvailable ? t : { ...t, isAvailable: known };
  });
}

/** One running download, as the storage page lists it. */
export interface RunningDownload {
  trackId: string;
  progress: number;
  /** Set when the download ended without a file. */
  error?: string;
}

/**
 * The running downloads after one "music-cache-progress" payload. A download
 * that failed stays listed with its error until the user dismisses it, so it
 * neither runs for ever nor vanishes unexplained.
 */
export function applyCacheProgress(list: RunningDownload[], event: MusicCacheProgress): RunningDownload[] {
  const rest = list.filter((d) => d.trackId !== event.trackId);
  switch (event.phase) {
    case 'downloading': {
      const entry = { trackId: event.trackId, progress: Number(event.progress) || 0 };
      const at = list.findIndex((d) => d.trackId === event.trackId);
      if (at < 0) return [...list, entry];
      return list.map((d, i) => (i === at ? entry : d));
    }
    case 'done':
      return rest;
    case 'failed':
      return [
        ...rest,
        { trackId: event.trackId, progress: Number(event.progress) || 0, error: event.error || '下载失败' },
      ];
    default:
      return list;
  }
}

/** Downloads still under way (a failed one is only kept to show its error). */
export const activeDownloads = (list: RunningDownload[]) => list.filter((d) => d.error === undefined);

/** The bar of a folder's scan: current × 100 / max(total, 1), rounded. */
export function scanPercent(progress: Pick<MusicScanProgress, 'current' | 'total'>): number {
  return Math.round((progress.current * 100) / Math.max(progress.total, 1));
}

/** A duration text as seconds: a number, or "m:ss"; anything else is null. */
export function parseDurationText(value: unknown): number | null {
  if (value === null || value === undefined) return null;
  const text = String(value).trim();
  if (text === '') return null;
  const whole = Number(text);
  if (!Number.isNaN(whole)) return whole;
  const parts = text.split(':');
  if (parts.length === 2 && /^\d/.test(parts[0]) && /^\d/.test(parts[1])) {
    return parseInt(parts[0], 10) * 60 + parseInt(parts[1], 10);
  }
  return null;
}

/** The key that names a candidate row and its busy state. */
export const candidateKey = (c: Pick<CloudSongCandidate, 'audioUrl' | 'name'>) => `${c.audioUrl ?? ''}:${c.name}`;

export function candidateToTrack(c: CloudSongCandidate): PlayerTrack {
  return {
    ...blankTrack(),
    id: `cloud-candidate:${candidateKey(c)}`,
    source: 'cloud',
    title: c.name || '未知歌曲',
    artistName: c.artistName ?? null,
    album: c.album ?? null,
    duration: c.duration ?? null,
    coverUrl: c.coverUrl ?? null,
    resolveCandidate: c,
  };
}

export function favoriteToTrack(f: MusicFavorite): PlayerTrack {
  const title = f.songName || '未知歌曲';
  return {
    ...blankTrack(),
    id: cloudTrackId(f.songId),
    source: 'cloud',
    remoteId: String(f.songId),
    isFavorited: true,
    title,
    artistName: f.artistName ?? null,
    album: null,
    duration: null,
    coverUrl: f.songCoverUrl ?? null,
    resolveCandidate: {
      id: null,
      name: title,
      artistName: f.artistName ?? null,
      album: null,
      duration: null,
      coverUrl: f.songCoverUrl ?? null,
      audioUrl: songIdAudioUrl(f.songId),
    },
  };
}

export function playlistSongToTrack(s: MusicPlaylistSong): PlayerTrack {
  const songId = s.songId ?? s.id;
  const title = s.songName || '未知歌曲';
  const duration = parseDurationText(s.duration);
  const base: PlayerTrack = {
    ...blankTrack(),
    id: cloudTrackId(songId),
    source: 'cloud',
    remoteId: String(songId),
    title,
    artistName: s.artistName ?? null,
    album: null,
    duration,
    coverUrl: s.coverUrl ?? null,
  };
  if (s.audioUrl) return { ...base, audioUrl: s.audioUrl, resolveCandidate: null };
  return {
    ...base,
    resolveCandidate: {
      id: null,
      name: title,
      artistName: s.artistName ?? null,
      album: null,
      duration,
      coverUrl: s.coverUrl ?? null,
      audioUrl: songIdAudioUrl(songId),
    },
  };
}

/** Whether a failed online load means the session ended rather than a fault to show. */
export const isLoginFailure = (message: string) => ['请先登录', '401', '认证'].some((m) => message.includes(m));
