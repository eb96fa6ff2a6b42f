import { clockText } from '../../shared';

/** "m:ss", "h:mm:ss" from an hour on; anything that is not a finite number above 0 shows "0:00". */
export function formatTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '0:00';
  return clockText(seconds);
}

/** The second line under a title: the artist, else the album, else the given fallback. */
export function subtitleOf(
  track: { artistName?: string | null; album?: string | null } | null,
  fallback: string,
): string {
  return track?.artistName || track?.album || fallback;
}
