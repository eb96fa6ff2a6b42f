// Keeps the play queue on disk through the back end: a debounced save after changes of the
// queue, the current track, the index, the mode or the volume, and a save of the position
// every five seconds while a track is current. Nothing is saved before the saved queue has
// been restored, so a start that failed to restore never overwrites what is on disk.
//
// A save sends the queue only when it is not the one the back end holds: the first save of a
// run, the first after the queue changed, and the first after a save of the queue failed. Every
// other save (the position every five seconds, the volume, the mode) sends the snapshot alone,
// which the back end writes as one row: a queue of 50,000 entries is not written again every
// five seconds while a song plays.
//
// The back end restores only the entries it has a track for, and the online songs of the home,
// search and playlist pages reach the queue without one. Before a save of the queue, every
// online entry the back end does not know yet is stored as a track, so that each saved entry
// comes back.

import {
  isOnlineTrack,
  toStoredTrack,
  type MusicPlayerSnapshotInput,
  type PlayerTrack,
  type SavePlayQueueInput,
  type StoreCloudTrackInput,
} from '../../api';

export const SAVE_DEBOUNCE_MS = 800;
export const PROGRESS_SAVE_MS = 5_000;

/** What the back end keeps of the queue. */
export type SavePayload = SavePlayQueueInput;

export type SnapshotPayload = MusicPlayerSnapshotInput;
export type SaveQueue = (payload: SavePayload) => Promise<unknown>;
export type SaveSnapshot = (snapshot: SnapshotPayload) => Promise<unknown>;
export type StoreTracks = (tracks: StoreCloudTrackInput[]) => Promise<unknown>;
export type LogFailure = (message: string, error: unknown) => void;

/** The parts of the player's state that decide what is saved and when. */
export interface SaverView {
  hydrated: boolean;
  hasCurrentTrack: boolean;
  /** Changes of these restart the debounced save. */
  debounceKey: readonly unknown[];
  snapshot: SnapshotPayload;
  /**
   * The queue's entries, in order: their ids are what is saved, and their online songs are stored
   * before a save names them. A new array is taken as a change (its ids are compared then).
   */
  queue: readonly PlayerTrack[];
}

function sameIds(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, i) => id === b[i]);
}

function sameKey(a: readonly unknown[] | null, b: readonly unknown[]): boolean {
  return !!a && a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
}

export class QueueSaver {
  private latest: SnapshotPayload | null = null;
  private lastKey: readonly unknown[] | null = null;
  private debounce: ReturnType<typeof setTimeout> | null = null;
  private progress: ReturnType<typeof setInterval> | null = null;
  private queue: SaverView['queue'] = [];
  /**
   * The queue the back end holds as far as this saver knows: the array last sent (or found to
   * have the same ids) and its ids. None until the first save of the queue in this run.
   */
  private saved: { queue: SaverView['queue']; ids: readonly string[] } | null = null;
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
    /** Saves the snapshot alone; without it every save sends the queue as well. */
    private readonly saveSnapshot: SaveSnapshot | null = null,
  ) {}

  /** The back end has tracks of these ids (the restored queue). */
  markStored(ids: Iterable<string>): void {
    for (const id of ids) this.known.add(id);
  }

  /** Called after every change of the player's state. */
  update(view: SaverView): void {
    if (!view.hydrated) return;
    this.latest = view.snapshot;
    this.queue = view.queue;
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

  /** The latest snapshot, at the newest position. */
  private snapshot(): SnapshotPayload | null {
    const latest = this.latest;
    const position = this.position();
    if (latest === null || position === null) return latest;
    return { ...latest, currentTime: position };
  }

  /** The ids of the queue when the back end does not hold them yet, else null. */
  private changedIds(): string[] | null {
    const queue = this.queue;
    if (this.saveSnapshot && this.saved?.queue === queue) return null;
    const ids = queue.map((entry) => entry.id);
    if (this.saveSnapshot && this.saved && sameIds(ids, this.saved.ids)) {
      this.saved = { queue, ids: this.saved.ids };
      return null;
    }
    return ids;
  }

  /** Whether the next save sends the queue (and so stores its online songs first). */
  private queueDue(): boolean {
    return !this.saveSnapshot || this.saved?.queue !== this.queue;
  }

  /** Sends the latest snapshot, with the queue when the back end does not hold it. */
  private dispatch(failure: string): Promise<void> {
    const snapshot = this.snapshot();
    if (snapshot === null) return Promise.resolve();
    const ids = this.changedIds();
    if (ids === null) {
      return this.saveSnapshot!(snapshot).then(
        () => undefined,
        (error) => this.log(failure, error),
      );
    }
    const sent = { queue: this.queue, ids };
    this.saved = sent;
    return this.save({ queueTrackIds: ids, snapshot }).then(
      () => undefined,
      (error) => {
        this.log(failure, error);
        // The back end kept what it had: the next save sends the queue again.
        this.saved = null;
      },
    );
  }

  private send(failure: string): void {
    if (this.latest === null) return;
    if (this.pending === null && (!this.queueDue() || this.unstored().length === 0)) {
      void this.dispatch(failure);
      return;
    }
    // Saves go out in order, each with the latest payload, after the songs it names are stored.
    const run = (this.pending ?? Promise.resolve()).then(async () => {
      const fresh = this.queueDue() ? this.unstored() : [];
      let storeFailed = false;
      if (fresh.length > 0) {
        try {
          await this.storeTracks!(fresh.map(toStoredTrack));
          for (const track of fresh) this.known.add(track.id);
        } catch (error) {
          this.log('store queued online songs failed', error);
          storeFailed = true;
        }
      }
      await this.dispatch(failure);
      // Songs that could not be stored would not come back: the next save tries them again.
      if (storeFailed) this.saved = null;
    });
    this.pending = run;
    void run.then(() => {
      if (this.pending === run) this.pending = null;
    });
  }
}
