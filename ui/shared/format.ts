/** "m:ss" of a duration in seconds; "--:--" when unknown. */
export function formatDuration(seconds: number | null | undefined): string {
  if (seconds == null || !Number.isFinite(seconds) || seconds < 0) return '--:--';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

/** The first character of a name in upper case, or of the fallback when the name is empty. */
export function initialOf(name: string | null | undefined, fallback: string): string {
  const text = (name ?? '').trim() || fallback;
  return Array.from(text)[0]?.toUpperCase() ?? '';
}
