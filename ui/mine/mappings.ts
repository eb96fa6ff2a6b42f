import {
  blankTrack,
  cloudTrackId,
  songIdAudioUrl,
  type MusicFavorite,
  type MusicPlayHistory,
  type MusicPlaylistSong,
  type PlayerTrack,
} from '../api';
import type { LocalHistoryRecord } from '../stores';

const UNKNOWN_SONG = '未知歌曲';

function nonEmpty(value: unknown): string | null {
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return typeof value === 'string' && value !== '' ? value : null;
}

/** A song known only by its service id: the back end resolves "/music/{id}" when it is played. */
function songById(songId: string, name: string, artistName: string | null, coverUrl: string | null): PlayerTrack {
  return {
    ...blankTrack(),
    id: cloudTrackId(songId),
    source: 'cloud_candidate',
    remoteId: songId,
    title: name,
    artistName,
    coverUrl,
    resolveCandidate: {
      id: null,
      name,
      artistName,
      album: null,
      duration: null,
      coverUrl,
      audioUrl: songIdAudioUrl(songId),
    },
  };
}

export function playlistSongToTrack(song: MusicPlaylistSong): PlayerTrack | null {
  const songId = nonEmpty(song.songId);
  if (songId === null) return null;
  const name = nonEmpty(song.songName) ?? UNKNOWN_SONG;
  const audio = nonEmpty(song.audioUrl);
  const base = songById(songId, name, song.artistName ?? null, song.coverUrl ?? null);
  return audio === null ? base : { ...base, source: 'cloud', audioUrl: audio, resolveCandidate: null };
}

export function favoriteToTrack(favorite: MusicFavorite): PlayerTrack {
  const name = nonEmpty(favorite.songName) ?? UNKNOWN_SONG;
  return {
    ...songById(String(favorite.songId), name, favorite.artistName ?? null, favorite.songCoverUrl ?? null),
    source: 'cloud',
    isFavorited: true,
  };
}

/**
 * The track a history record plays as, or null when it names neither a local
 * file nor a service song. A local file keeps the id the back end gave it, so
 * favourites and the saved queue reach the same track.
 */
export function historyRecordToTrack(record: LocalHistoryRecord): PlayerTrack | null {
  const localPath = nonEmpty(record.localPath);
  if (record.source === 'local' && localPath !== null) {
    return {
      ...blankTrack(),
      id: `local:${localPath}`,
      source: 'local',
      title: record.songName,
      artistName: record.artistName ?? null,
      coverUrl: record.coverUrl ?? null,
      audioUrl: nonEmpty(record.audioUrl),
      localPath,
    };
  }
  const songId = nonEmpty(record.songId);
  if (songId === null) return null;
  const audio = nonEmpty(record.audioUrl);
  if (audio !== null) {
    return {
      ...blankTrack(),
      id: cloudTrackId(songId),
      source: 'cloud',
      remoteId: songId,
      title: record.songName,
      artistName: record.artistName ?? null,
      coverUrl: record.coverUrl ?? null,
      audioUrl: audio,
      localPath,
    };
  }
  return songById(songId, record.songName, record.artistName ?? null, record.coverUrl ?? null);
}

/** Reads the service's "yyyy-MM-dd HH:mm:ss" as local time; NaN when unreadable. */
export function parseServiceTime(text: string): number {
  const m = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?$/.exec(text.trim());
  if (!m) return Number.NaN;
  const [, y, mo, d, h = '0', mi = '0', s = '0'] = m;
  return new Date(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s)).getTime();
}

/** A service history entry in the shape of a local record (such records have no audio address). */
export function cloudHistoryToRecord(entry: MusicPlayHistory, now: number): LocalHistoryRecord & { playTime: number } {
  // Without a time the entry is taken as played now; a time given but empty or unreadable is no time.
  const createTime = entry.createTime == null ? null : String(entry.createTime);
  const duration = typeof entry.playDuration === 'number' ? entry.playDuration : undefined;
  return {
    id: nonEmpty(entry.id) ?? '',
    songId: nonEmpty(entry.songId) ?? undefined,
    songName: nonEmpty(entry.songName) ?? UNKNOWN_SONG,
    artistName: nonEmpty(entry.artistName),
    coverUrl: null,
    source: 'cloud',
    playTime: createTime === null ? now : parseServiceTime(createTime),
    playDuration: duration,
  };
}

/** How long ago a play was: "刚刚", minutes, hours, days, then the month and day. */
export function relativeTime(playTime: number | null | undefined, now: number): string {
  if (playTime == null || !Number.isFinite(playTime)) return '-';
  const seconds = Math.floor((now - playTime) / 1000);
  if (seconds < 60) return '刚刚';
  if (seconds < 3600) return `${Math.floor(seconds / 60)} 分钟前`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)} 小时前`;
  if (seconds < 7 * 86400) return `${Math.floor(seconds / 86400)} 天前`;
  const date = new Date(playTime);
  return `${date.getMonth() + 1}-${date.getDate()}`;
}

export interface ImportItem {
  artist: string;
  name: string;
}

const IMPORT_DASHES = new Set(['-', '－', '—']);

/**
 * One line (trimmed, not blank) as an import item. Scanned by hand rather than with a pattern, as
 * backtracking over long lines of blanks or brackets took quadratic time and froze the page.
 */
function parseImportLine(line: string): ImportItem {
  // "歌手《歌名》": the first "《" after at least one character, up to the "》" that ends the line.
  const open = line.indexOf('《', 1);
  if (line.endsWith('》') && open !== -1 && open < line.length - 2) {
    const name = line.slice(open + 1, -1).trim();
    // Blank brackets would search for the artist alone and import some song of theirs.
    if (name !== '') return { artist: line.slice(0, open).trim(), name };
  }
  // "歌手 - 歌名": the first dash after at least one character with one more after it.
  for (let i = 1; i < line.length - 1; i++) {
    if (IMPORT_DASHES.has(line[i])) return { artist: line.slice(0, i).trim(), name: line.slice(i + 1).trim() };
  }
  return { artist: '', name: line };
}

/** One song a line: "歌手《歌名》", "歌手 - 歌名" (also full-width hyphen or em dash), or the name alone. */
export function parseImportText(text: string): ImportItem[] {
  return text
    .trim()
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line !== '')
    .map(parseImportLine);
}
