// Reports of online plays to the service. A report covers the last uninterrupted stretch of
// playing: it starts when the audio element really plays and ends at a pause. A stretch is
// reported when the listener leaves the track for another online track, when the track ends,
// and by the check every ten seconds once it has lasted thirty seconds (once per track).

export interface ReportableTrack {
  id: string;
  source?: string | null;
  remoteId?: string | number | null;
}

export type SendReport = (songId: string, seconds: number) => void;

export const REPORT_CHECK_INTERVAL_MS = 10_000;
export const REPORT_AFTER_MS = 30_000;

export function isReportable(track: ReportableTrack | null | undefined): track is ReportableTrack {
  return (
    !!track &&
    track.source === 'cloud' &&
    track.remoteId !== null &&
    track.remoteId !== undefined &&
    String(track.remoteId) !== ''
  );
}

export class PlayReporter {
  private stretchStart: number | null = null;
  private reportedId: string | null = null;

  constructor(
    private readonly send: SendReport,
    private readonly now: () => number = Date.now,
  ) {}

  /** The element has started or resumed playing `track`. */
  playing(track: ReportableTrack | null): void {
    this.stretchStart = isReportable(track) ? this.now() : null;
  }

  /**
   * The element paused. The pause it signals at the very end of a track counts as the end:
   * the stretch is reported before it is closed, so a song played to its end is never lost.
   */
  paused(track: ReportableTrack | null, atEnd: boolean): void {
    if (atEnd) this.report(track);
    this.stretchStart = null;
  }

  /** The element reached the end of `track`. */
  ended(track: ReportableTrack | null): void {
    this.report(track);
    this.stretchStart = null;
  }

  /** Another track became current; the new one's stretch begins when its element plays. */
  trackChanged(previous: ReportableTrack | null, next: ReportableTrack | null): void {
    if (isReportable(next)) {
      this.report(previous);
      this.reportedId = null;
    }
    this.stretchStart = null;
  }

  /** The ten-second check while an online track plays. */
  check(current: ReportableTrack | null): void {
    if (this.stretchStart === null || !isReportable(current)) return;
    if (this.now() - this.stretchStart < REPORT_AFTER_MS) return;
    if (current.id === this.reportedId) return;
    this.report(current);
  }

  get running(): boolean {
    return this.stretchStart !== null;
  }

  private report(track: ReportableTrack | null): void {
    if (!isReportable(track) || this.stretchStart === null) return;
    const seconds = Math.round((this.now() - this.stretchStart) / 1000);
    if (seconds < 1) return;
    this.reportedId = track.id;
    this.send(String(track.remoteId), seconds);
  }
}
