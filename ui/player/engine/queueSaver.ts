// Keeps the play queue on disk through the back end: a debounced save after changes of the
// queue, the current track, the index, the mode or the volume, and a save of the position
// every five seconds while a track is current. Nothing is saved before the saved queue has
// been restored, so a start that failed to restore never overwrites what is on disk.
//
// The back end restores only the entries it has a track for, and the online songs of the home,
// search and playlist pages reach the queue without one. Before a save, every online entry the
// back end does not know yet is stored as a track, so that each saved entry comes back.

import {
  isOnlineTrack,
  toStoredTrack,
  type PlayerTrack,
  type SavePlayQueueInput,
  type StoreCloudTrackInput,
} from '../../api';

export const SAVE_DEBOUNCE_MS = 800;
export const PROGRESS_SAVE_MS = 5_000;

/** What the back end keeps of the queue. */
export type SavePayload = SavePlayQueueInput;

export type SaveQueue = (payload: SavePayload) => Promise<unknown>;
export type StoreTracks = (tracks: StoreCloudTrackInput[]) => Promise<unknown>;
export type LogFailure = (message: string, error: unknown) => void;

/** The parts of the player's state that decide what is saved and when. */
export interface SaverView {
  hydrated: boolean;
  hasCurrentTrack: boolean;
  /** Changes of these restart the debounced save. */
  debounceKey: readonly unknown[];
  payload: SavePayload;
  /** The queue's entries, whose online songs are stored before a save names them. */
  queue?: readonly PlayerTrack[];
}

function sameKey(a: readonly unknown[] | null, b: readonly unknown[]): boolean {
  return !!a && a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}

export class QueueSaver {
  private latest: SavePayload | null = null;
  private lastKey: readonly unknown[] | null = null;
  private debounce: ReturnType<typeof setTimeout> | null = null;
  private progress: ReturnType<typeof setInterval> | null = null;
  private queue: readonly PlayerTrack[] = [];
  /** Ids the back end has a track for: restored or stored by this saver. */
  private readonly known = new Set<string>();
  /** The save under way while online songs are stored first; later saves wait for it. */
  private pending: Promise<void> | null = null;

  constructor(
    private readonly save: SaveQueue,
    private readonly log: LogFailure = (m, e) => console.error(m, e),
    private readonly storeTracks: StoreTracks | null = null,
    /** The position to save when it is newer than the state's (null: the state's is current). */
    private readonly position: () => number | null = () => null,
  ) {}

  /** The back end has tracks of these ids (the restored queue). */
  markStored(ids: Iterable<string>): void {
    for (const id of ids) this.known.add(id);
  }

  /** Called after every change of the player's state. */
  update(view: SaverView): void {
    if (!view.hydrated) return;
    this.latest = view.payload;
    if (view.queue) this.queue = view.queue;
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

  private unstored(): PlayerTrack[] {
    if (!this.storeTracks) return [];
    const fresh = new Map<string, PlayerTrack>();
    for (const track of this.queue) {
      if (isOnlineTrack(track) && !this.known.has(track.id) && !fresh.has(track.id)) fresh.set(track.id, track);
    }
    return [...fresh.values()];
  }

  /** What a save sends now: the latest payload, at the newest position. */
  private payload(): SavePayload | null {
    const latest = this.latest;
    const position = this.position();
    if (latest === null || position === null) return latest;
    return { ...latest, snapshot: { ...latest.snapshot, currentTime: position } };
  }

  private send(failure: string): void {
    const payload = this.payload();
    if (payload === null) return;
    if (this.pending === null && this.unstored().length === 0) {
      this.save(payload).catch((error) => this.log(failure, error));
      return;
    }
    // Saves go out in order, each with the latest payload, after the songs it names are stored.
    const run = (this.pending ?? Promise.resolve()).then(async () => {
      const fresh = this.unstored();
      if (fresh.length > 0) {
        try {
          await this.storeTracks!(fresh.map(toStoredTrack));
          for (const track of fresh) this.known.add(track.id);
        } catch (error) {
          this.log('store queued online songs failed', error);
        }
      }
      const latest = this.payload();
      if (latest !== null) await this.save(latest).catch((error) => this.log(failure, error));
    });
    this.pending = run;
    void run.then(() => {
      if (this.pending === run) this.pending = null;
    });
  }
}
