// Keeps the play queue on disk through the back end: a debounced save after changes of the
// queue, the current track, the index, the mode or the volume, and a save of the position
// every five seconds while a track is current. Nothing is saved before the saved queue has
// been restored, so a start that failed to restore never overwrites what is on disk.

import type { SavePlayQueueInput } from '../api';

export const SAVE_DEBOUNCE_MS = 800;
export const PROGRESS_SAVE_MS = 5_000;

/** What the back end keeps of the queue. */
export type SavePayload = SavePlayQueueInput;

export type SaveQueue = (payload: SavePayload) => Promise<unknown>;
export type LogFailure = (message: string, error: unknown) => void;

/** The parts of the player's state that decide what is saved and when. */
export interface SaverView {
  hydrated: boolean;
  hasCurrentTrack: boolean;
  /** Changes of these restart the debounced save. */
  debounceKey: readonly unknown[];
  payload: SavePayload;
}

function sameKey(a: readonly unknown[] | null, b: readonly unknown[]): boolean {
  return !!a && a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}

export class QueueSaver {
  private latest: SavePayload | null = null;
  private lastKey: readonly unknown[] | null = null;
  private debounce: ReturnType<typeof setTimeout> | null = null;
  private progress: ReturnType<typeof setInterval> | null = null;

  constructor(
    private readonly save: SaveQueue,
    private readonly log: LogFailure = (m, e) => console.error(m, e),
  ) {}

  /** Called after every change of the player's state. */
  update(view: SaverView): void {
    if (!view.hydrated) return;
    this.latest = view.payload;
    if (!sameKey(this.lastKey, view.debounceKey)) {
      const first = this.lastKey === null;
      this.lastKey = view.debounceKey;
      if (!first) this.schedule();
    }
    if (!view.hasCurrentTrack) this.stopProgress();
  }

  /** The current track was replaced (another one, or an updated copy): restart the 5-second save. */
  restartProgress(hasCurrentTrack: boolean): void {
    this.stopProgress();
    if (!hasCurrentTrack || this.latest === null) return;
    this.progress = setInterval(() => this.send('save music play progress failed'), PROGRESS_SAVE_MS);
  }

  dispose(): void {
    if (this.debounce !== null) clearTimeout(this.debounce);
    this.debounce = null;
    this.stopProgress();
  }

  private schedule(): void {
    if (this.debounce !== null) clearTimeout(this.debounce);
    this.debounce = setTimeout(() => {
      this.debounce = null;
      this.send('save music play queue failed');
    }, SAVE_DEBOUNCE_MS);
  }

  private stopProgress(): void {
    if (this.progress !== null) clearInterval(this.progress);
    this.progress = null;
  }

  private send(failure: string): void {
    if (this.latest === null) return;
    this.save(this.latest).catch((error) => this.log(failure, error));
  }
}
