/**
 * A length or a position as a clock shows it: "m:ss", and "h:mm:ss" from an hour on (a two-hour
 * recording reads "2:00:00", not "120:00"). Whole seconds; `seconds` is finite and not negative.
 */
export function clockText(seconds: number): string {
  const whole = Math.floor(seconds);
  const ss = String(whole % 60).padStart(2, '0');
  const minutes = Math.floor(whole / 60);
  if (minutes < 60) return `${minutes}:${ss}`;
  return `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')}:${ss}`;
}

/** The clock text of a duration in seconds; "--:--" when unknown. */
export function formatDuration(seconds: number | null | undefined): string {
  if (seconds == null || !Number.isFinite(seconds) || seconds < 0) return '--:--';
  return clockText(seconds);
}

/** The first character of a name in upper case, or of the fallback when the name is empty. */
export function initialOf(name: string | null | undefined, fallback: string): string {
  const text = (name ?? '').trim() || fallback;
  return Array.from(text)[0]?.toUpperCase() ?? '';
}
