/** "m:ss"; anything that is not a finite number above 0 shows "0:00". */
export function formatTime(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds <= 0) return '0:00';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** The second line under a title: the artist, else the album, else the given fallback. */
export function subtitleOf(
  track: { artistName?: string | null; album?: string | null } | null,
  fallback: string,
): string {
  return track?.artistName || track?.album || fallback;
}
