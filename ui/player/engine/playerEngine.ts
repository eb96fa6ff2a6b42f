// The player engine: ties one audio element to the player's state. It picks each track's
// audio source, prepares online songs that have no address yet, turns the state's wishes
// (play, pause, seek, volume) into element calls and the element's events into state updates,
// moves through the queue at the end of a track, keeps the queue on disk and reports plays.
//
// Only one element ever plays: on a track change the previous element is paused, its
// listeners removed and its source released before the next one is created, and events of a
// released element never reach the state.
//
// A track the listener is about to choose (the pointer pressed on its play button) may start
// loading ahead in an element of its own: WebKit begins an element's load only once the task
// that set its source is over, and the click that makes the track current spends that task
// drawing the player first, while the pointer's press comes tens of milliseconds before the
// click. The element becomes the playing one when its track becomes current, and is released
// when another does or the choice does not come.
//
// While the page cannot be seen (its window hidden to the tray) the element's time updates do
// not reach the state: nothing would show them, and each one would run every subscriber and
// redraw the position. The position is kept beside the state for the saves, a jump (a repeat
// from the start, a seek) still reaches the state for the desktop's media controls, and the
// state catches up when the page is shown, paused or ended.

import {
  candidateOf,
  hasLyricText,
  isOnlineTrack,
  mergePrepared,
  restoredTrack,
  type CloudSongCandidate,
  type LoadPlayQueueResult,
  type PlayerTrack,
  type StoreCloudTrackInput,
} from '../../api';
import { toPersistSnapshot, type PlayerState, type PlayerStore } from '../../stores';
import { SEEK_SLACK_SECONDS } from './mediaControls';
import { PlayReporter, REPORT_CHECK_INTERVAL_MS } from './playReports';
import { QueueSaver, type SavePayload, type SnapshotPayload } from './queueSaver';

/** The part of an HTMLAudioElement the engine uses. */
export interface AudioLike {
  src: string;
  preload: string;
  autoplay: boolean;
  volume: number;
  currentTime: number;
  readonly duration: number;
  readonly paused: boolean;
  readonly ended: boolean;
  /** How much the element has loaded (0: nothing yet); absent counts as nothing. */
  readonly readyState?: number;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  removeAttribute(name: string): void;
  /** Takes the element out of the document, when it is in one. */
  remove?(): void;
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
}

/**
 * How long an element loaded ahead waits for its track to become current. A press that leads to
 * a click comes well within it; one that does not (the row dragged away) costs no more.
 */
export const AHEAD_LIFETIME_MS = 2000;

/** Whether the page can be seen, and its changes (the document's visibility in a browser). */
export interface PageVisibility {
  hidden(): boolean;
  /** Calls `listener` on each change until the returned function is called. */
  onChange(listener: () => void): () => void;
}

export interface EngineDeps {
  createAudio(): AudioLike;
  /** The address the element plays for a local file. */
  fileSource(path: string): string;
  /** The playable form of a track's audio address (relative ones are the service's). */
  remoteSource?(url: string): string | null;
  prepare(candidate: CloudSongCandidate): Promise<PlayerTrack>;
  loadQueue(): Promise<LoadPlayQueueResult>;
  saveQueue(payload: SavePayload): Promise<unknown>;
  /** Saves the snapshot alone, the stored queue unchanged; without it every save sends the queue. */
  saveSnapshot?(snapshot: SnapshotPayload): Promise<unknown>;
  /** Stores online songs of the queue that the back end has no track of, before a save names them. */
  storeTracks?(tracks: StoreCloudTrackInput[]): Promise<unknown>;
  report(songId: string, seconds: number): Promise<unknown>;
  /** A new track became current by the listener's choice (not by restoring the queue). */
  trackStarted(track: PlayerTrack): void;
  /**
   * The current track cannot be played (its file is gone or is no audio, its address fails, it
   * cannot be prepared) and the queue moves on past it; `nothingLeft` when no entry of the queue
   * could be played, and the player stops.
   */
  cannotPlay?(track: PlayerTrack, nothingLeft: boolean): void;
  /** Where the engine writes what it only logs. */
  log?(message: string, error: unknown): void;
  now?(): number;
  mediaSession?: MediaSessionLike | null;
  /**
   * Resumes a paused element that has loaded its data by a fresh element at the same position.
   * WebKitGTK's GStreamer pipeline on a PulseAudio sink, once paused with its data loaded, sounds
   * again only after as long as it sat paused: a restored song played a minute after the start
   * stayed silent for a minute, its clock standing still. A fresh element starts at once.
   */
  freshElementOnResume?: boolean;
  /** Whether the page is seen; without it the page counts as always seen. */
  visibility?: PageVisibility;
}

export interface MediaSessionLike {
  metadata: unknown;
  playbackState?: string;
  setActionHandler(action: string, handler: ((details?: { seekTime?: number }) => void) | null): void;
}

/** An element's readyState once it knows its length (HTMLMediaElement.HAVE_METADATA). */
const HAVE_METADATA = 1;
/** An element's readyState once it has data for where it stands (HTMLMediaElement.HAVE_CURRENT_DATA). */
const HAVE_CURRENT_DATA = 2;

/** Stops an element and lets go of its source and everything loaded for it. */
function release(audio: AudioLike): void {
  audio.pause();
  audio.removeAttribute('src');
  audio.load();
  audio.remove?.();
}

/** The element's length when it knows one, else 0. */
function knownDuration(audio: AudioLike | null): number {
  const d = audio?.duration;
  return typeof d === 'number' && Number.isFinite(d) && d > 0 ? d : 0;
}

export function audioSource(
  track: PlayerTrack | null,
  fileSource: (path: string) => string,
  remoteSource: (url: string) => string | null = (url) => url,
): string | null {
  if (!track) return null;
  if (track.localPath) return fileSource(track.localPath);
  if (track.audioUrl) return remoteSource(track.audioUrl);
  return null;
}

const ELEMENT_EVENTS = [
  'loadedmetadata',
  'durationchange',
  'canplay',
  'timeupdate',
  'play',
  'playing',
  'pause',
  'ended',
  'error',
] as const;

export class PlayerEngine {
  private audio: AudioLike | null = null;
  private listeners: Array<[string, () => void]> = [];
  private audioTrackId: string | null = null;
  private audioSrc: string | null = null;
  private preparingId: string | null = null;
  /** Online tracks already prepared (or tried) in this run for what the service adds: lyrics. */
  private readonly prepared = new Set<string>();
  /**
   * The position the element is to be moved to once it knows the new source of the same track
   * (a cached file taking over from the address); its time updates until then are not the
   * listener's position.
   */
  private pendingPosition: number | null = null;
  /** The source of the same element is being replaced: the pause this may signal is no wish. */
  private swapping = false;
  /** The element whose source failed, until a new source is tried. */
  private broken: AudioLike | null = null;
  /**
   * The ids of the entries found unplayable since something last played or the listener chose
   * another track: the queue moves on past them, and stops once they are all of it.
   */
  private readonly unplayable = new Set<string>();
  /** The engine itself is moving on from an unplayable entry. */
  private skipping = false;
  private readonly reporter: PlayReporter;
  private readonly saver: QueueSaver;
  private unsubscribe: (() => void) | null = null;
  private checkTimer: ReturnType<typeof setInterval> | null = null;
  /**
   * The element's position while the page is hidden, when the state has not had it (null: the
   * state's is current), and the last position the state had with the moment it had it.
   */
  private unstoredTime: number | null = null;
  private stored = { time: 0, at: 0 };
  private stopVisibility: (() => void) | null = null;
  /** The element loading ahead for a track that is not current yet, and what ends its wait. */
  private ahead: {
    audio: AudioLike;
    trackId: string;
    src: string;
    failed: boolean;
    onError: () => void;
    timer: ReturnType<typeof setTimeout>;
  } | null = null;
  private disposed = false;
  private readonly log: (message: string, error: unknown) => void;

  constructor(
    private readonly store: PlayerStore,
    private readonly deps: EngineDeps,
  ) {
    this.log = deps.log ?? ((m, e) => console.error(m, e));
    this.reporter = new PlayReporter((songId, seconds) => {
      deps.report(songId, seconds).catch(() => undefined);
    }, deps.now ?? Date.now);
    const saveSnapshot = deps.saveSnapshot;
    this.saver = new QueueSaver(
      (p) => deps.saveQueue(p),
      this.log,
      deps.storeTracks ?? null,
      () => this.unstoredTime,
      saveSnapshot ? (snapshot) => saveSnapshot(snapshot) : null,
    );
  }

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  /** Restores the saved queue and starts following the state. */
  start(): void {
    this.unsubscribe = this.store.subscribe((state, previous) => this.onState(state, previous));
    this.installMediaSession();
    this.stopVisibility =
      this.deps.visibility?.onChange(() => {
        if (!this.deps.visibility?.hidden()) this.catchUpPosition();
      }) ?? null;
    this.checkTimer = setInterval(() => {
      const s = this.store.getState();
      if (s.isPlaying) this.reporter.check(s.currentTrack);
    }, REPORT_CHECK_INTERVAL_MS);
    this.deps.loadQueue().then(
      (input) => {
        if (this.disposed) return;
        // Every restored entry has its track in the back end already.
        this.saver.markStored(input.queue.map((track) => track.id));
        this.store.getState().restoreFromSnapshot({ ...input, queue: input.queue.map(restoredTrack) });
      },
      (error) => this.log('load music play queue failed', error),
    );
  }

  dispose(): void {
    this.disposed = true;
    this.unsubscribe?.();
    this.unsubscribe = null;
    this.stopVisibility?.();
    this.stopVisibility = null;
    if (this.checkTimer !== null) clearInterval(this.checkTimer);
    this.checkTimer = null;
    this.saver.dispose();
    this.releaseAhead();
    this.releaseAudio();
    this.clearMediaSession();
  }

  /**
   * Starts loading `track` ahead of its becoming current (the listener has pressed its play
   * button). Nothing for the current track, nor for one that has no address yet.
   */
  loadAhead(track: PlayerTrack): void {
    if (this.disposed || track.id === this.store.getState().currentTrack?.id) return;
    const src = this.sourceOf(track);
    if (!src) return;
    if (this.ahead && this.ahead.trackId === track.id && this.ahead.src === src && !this.ahead.failed) return;
    this.releaseAhead();
    const audio = this.deps.createAudio();
    audio.preload = 'auto';
    audio.autoplay = false;
    audio.volume = this.store.getState().volume;
    const onError = () => {
      if (this.ahead?.audio === audio) this.ahead.failed = true;
    };
    audio.addEventListener('error', onError);
    audio.src = src;
    const timer = setTimeout(() => {
      if (this.ahead?.audio === audio) this.releaseAhead();
    }, AHEAD_LIFETIME_MS);
    this.ahead = { audio, trackId: track.id, src, failed: false, onError, timer };
  }

  /** The element loaded ahead for `trackId` from `src`, taken out of its wait; else null (any other released). */
  private takeAhead(trackId: string, src: string | null): AudioLike | null {
    const ahead = this.ahead;
    if (!ahead || ahead.trackId !== trackId || ahead.src !== src || ahead.failed) {
      this.releaseAhead();
      return null;
    }
    clearTimeout(ahead.timer);
    ahead.audio.removeEventListener('error', ahead.onError);
    this.ahead = null;
    return ahead.audio;
  }

  private releaseAhead(): void {
    const ahead = this.ahead;
    if (!ahead) return;
    this.ahead = null;
    clearTimeout(ahead.timer);
    ahead.audio.removeEventListener('error', ahead.onError);
    release(ahead.audio);
  }

  /** The element now playing, for tests and the seek of the progress bar. */
  get element(): AudioLike | null {
    return this.audio;
  }

  private onState(s: PlayerState, p: PlayerState): void {
    if (this.disposed) return;
    const restored = s.hydrated && !p.hydrated;
    const idChanged = (s.currentTrack?.id ?? null) !== (p.currentTrack?.id ?? null);
    if (s.currentTime !== p.currentTime || idChanged) {
      // The state's position is the current one again.
      this.unstoredTime = null;
      this.stored = { time: s.currentTime, at: this.now() };
    }

    if (idChanged) {
      if (!this.skipping) this.unplayable.clear();
      if (!restored) this.reporter.trackChanged(p.currentTrack, s.currentTrack);
      this.replaceAudio(s);
      if (s.currentTrack && !restored) this.deps.trackStarted(s.currentTrack);
      this.updateMediaMetadata(s.currentTrack);
    } else {
      const src = this.sourceOf(s.currentTrack);
      if (this.audio && src !== this.audioSrc) this.replaceSource(src);
    }
    if (s.currentTrack !== p.currentTrack) {
      this.prepareIfNeeded(s);
      this.saver.restartProgress(!!s.currentTrack);
    }
    if (this.audio && s.volume !== this.audio.volume) this.audio.volume = s.volume;
    if (this.audio && s.seekToken !== p.seekToken) {
      this.audio.currentTime = s.currentTime;
      if (this.pendingPosition !== null) this.pendingPosition = s.currentTime;
    }
    if (this.audio && s.isPlaying !== p.isPlaying && !idChanged) this.applyWish(s.isPlaying);
    this.setPlaybackState(s.isPlaying);

    this.saver.update({
      hydrated: s.hydrated,
      hasCurrentTrack: !!s.currentTrack,
      debounceKey: [s.currentTrack?.id ?? null, s.queue, s.currentIndex, s.playMode, s.volume],
      snapshot: toPersistSnapshot(s),
      queue: s.queue,
    });
    if (!idChanged) this.keepElementDuration(s);
  }

  /**
   * Choosing the track that is already current (its row again, "上一首" at the first entry)
   * makes the state take the track's stored duration, which many tracks lack; the element keeps
   * playing and knows its length, which stays the duration.
   */
  private keepElementDuration(s: PlayerState): void {
    const known = knownDuration(this.audio);
    if (known > 0 && s.currentTrack && s.duration !== known) s.setDuration(known);
  }

  private applyWish(playing: boolean): void {
    const audio = this.audio;
    if (!audio) return;
    if (!this.audioSrc) {
      // A song whose preparation failed is tried again when the listener asks for it to play.
      const track = this.store.getState().currentTrack;
      if (playing && track?.resolveCandidate && !track.localPath && !track.audioUrl && this.preparingId !== track.id)
        this.runPrepare(track, track.resolveCandidate, true);
      return;
    }
    if (playing && this.broken === audio) this.later(audio, () => this.cannotPlayCurrent());
    else if (playing && this.deps.freshElementOnResume && audio.paused && (audio.readyState ?? 0) > 0) {
      // The new element takes the position from the state once its metadata is there.
      this.catchUpPosition();
      this.replaceAudio(this.store.getState());
    } else if (playing) this.play(audio);
    else if (!audio.paused) audio.pause();
  }

  private play(audio: AudioLike): void {
    audio.play().catch((error: unknown) => {
      // A refused play (autoplay policy, an unplayable file) leaves the player paused, unless
      // the element was released meanwhile (its load was cut short by the next track).
      if (audio !== this.audio) return;
      if (error instanceof Error && error.name === 'AbortError') return;
      if (error instanceof Error && error.name === 'NotSupportedError') {
        this.sourceFailed(audio);
        return;
      }
      this.store.getState().setPlaying(false);
    });
  }

  private replaceAudio(s: PlayerState): void {
    this.releaseAudio();
    const track = s.currentTrack;
    const src = this.sourceOf(track);
    let ahead = track ? this.takeAhead(track.id, src) : (this.releaseAhead(), null);
    if (ahead && this.deps.freshElementOnResume && (ahead.readyState ?? 0) >= HAVE_CURRENT_DATA) {
      // It sat paused with its data loaded (a long press), which on the desktop's pipeline holds
      // back its sound as long again: a fresh element starts sooner.
      release(ahead);
      ahead = null;
    }
    if (!track) return;
    const audio = ahead ?? this.deps.createAudio();
    if (!ahead) {
      audio.preload = 'auto';
      audio.autoplay = false;
    }
    audio.volume = s.volume;
    this.audio = audio;
    this.audioTrackId = track.id;
    this.attach(audio);
    if (!ahead) {
      this.setSource(src);
      return;
    }
    // The element has its source and may have loaded its metadata already, unheard.
    this.audioSrc = src;
    if ((audio.readyState ?? 0) >= HAVE_METADATA) this.metadataLoaded(audio);
    if (s.isPlaying) this.play(audio);
  }

  /** A new source for the same track (a cached file, or the address its preparation found). */
  private replaceSource(src: string | null): void {
    const audio = this.audio;
    if (!audio) return;
    const elementAt = Number.isFinite(audio.currentTime) ? audio.currentTime : 0;
    const at = elementAt > 0 ? elementAt : this.store.getState().currentTime;
    this.pendingPosition = src && at > 0 && Number.isFinite(at) ? at : null;
    this.swapping = !!src && !!this.audioSrc;
    this.setSource(src);
  }

  private sourceOf(track: PlayerTrack | null): string | null {
    return audioSource(track, this.deps.fileSource, this.deps.remoteSource);
  }

  private setSource(src: string | null): void {
    const audio = this.audio;
    if (!audio) return;
    this.broken = null;
    this.audioSrc = src;
    if (src) {
      audio.src = src;
      if (this.store.getState().isPlaying) this.play(audio);
    } else {
      audio.removeAttribute('src');
    }
  }

  private releaseAudio(): void {
    const audio = this.audio;
    if (!audio) return;
    for (const [type, listener] of this.listeners) audio.removeEventListener(type, listener);
    this.listeners = [];
    this.audio = null;
    this.audioTrackId = null;
    this.audioSrc = null;
    this.pendingPosition = null;
    this.swapping = false;
    this.broken = null;
    this.unstoredTime = null;
    release(audio);
  }

  /** The element's length and the position it is to start from, once it knows its metadata. */
  private metadataLoaded(audio: AudioLike): void {
    const state = this.store.getState();
    // An element that cannot tell its length yet (a stream, an MP3 without a header that
    // names it) keeps the track's own; its durationchange brings the length later.
    const duration = knownDuration(audio);
    if (duration > 0) state.setDuration(duration);
    const at = this.pendingPosition ?? state.currentTime;
    this.pendingPosition = null;
    this.swapping = false;
    if (at > 0 && Number.isFinite(at)) audio.currentTime = duration > 0 ? Math.min(at, duration) : at;
  }

  private attach(audio: AudioLike): void {
    const handlers: Record<(typeof ELEMENT_EVENTS)[number], () => void> = {
      loadedmetadata: () => this.metadataLoaded(audio),
      durationchange: () => {
        const duration = knownDuration(audio);
        if (duration > 0 && this.store.getState().duration !== duration) this.store.getState().setDuration(duration);
      },
      canplay: () => {
        if (this.store.getState().isPlaying && audio.paused) this.play(audio);
      },
      timeupdate: () => {
        // A new source starts at 0 (and says so) before it can be moved to the position it takes.
        if (this.pendingPosition !== null) return;
        const time = audio.currentTime;
        if (this.deps.visibility?.hidden() && !this.jumped(time, audio.paused)) this.unstoredTime = time;
        else this.store.getState().setCurrentTime(time);
      },
      play: () => {
        this.catchUpPosition();
        // The element signals its play a moment after it was asked: a pause asked for meanwhile
        // (a song changed and at once paused) makes the signal stale, and it is no wish to play.
        if (audio.paused) return;
        this.store.getState().setPlaying(true);
      },
      playing: () => {
        this.unplayable.clear();
        this.reporter.playing(this.store.getState().currentTrack);
      },
      pause: () => {
        this.catchUpPosition();
        // The pause an element signals at its end is part of ending: the end handler decides
        // what plays next, and the stretch is reported, not dropped.
        // Likewise a pause signalled after the element was asked to play again.
        if (!audio.paused) return;
        this.reporter.paused(this.store.getState().currentTrack, audio.ended);
        if (!audio.ended && !this.swapping) this.store.getState().setPlaying(false);
      },
      ended: () => this.onEnded(audio),
      error: () => {
        this.pendingPosition = null;
        this.swapping = false;
        this.log('audio playback failed', this.audioSrc);
        this.sourceFailed(audio);
      },
    };
    for (const type of ELEMENT_EVENTS) {
      const listener = () => {
        if (audio === this.audio && !this.disposed) handlers[type]();
      };
      audio.addEventListener(type, listener);
      this.listeners.push([type, listener]);
    }
  }

  /**
   * The element's source cannot be played. While playing is wished the queue moves on at once;
   * a paused one (a restored queue) moves on when the listener asks for it to play.
   */
  private sourceFailed(audio: AudioLike): void {
    if (audio !== this.audio || this.broken === audio) return;
    this.broken = audio;
    if (this.store.getState().isPlaying) this.cannotPlayCurrent();
    else this.store.getState().setPlaying(false);
  }

  /** Runs `step` after the state change being handled, while `audio` is still the element. */
  private later(audio: AudioLike, step: () => void): void {
    queueMicrotask(() => {
      if (!this.disposed && audio === this.audio) step();
    });
  }

  /** Tells the listener the current track cannot be played and moves on in the mode's order. */
  private cannotPlayCurrent(): void {
    const s = this.store.getState();
    const track = s.currentTrack;
    if (!track) return;
    this.unplayable.add(track.id);
    const nothingLeft = s.queue.every((entry) => this.unplayable.has(entry.id));
    this.deps.cannotPlay?.(track, nothingLeft);
    this.skipping = true;
    try {
      s.skipUnplayable(this.unplayable);
    } finally {
      this.skipping = false;
    }
  }

  /** Whether the element's position is not where the last one the state had would have run to. */
  private jumped(time: number, paused: boolean): boolean {
    const ran = paused ? 0 : (this.now() - this.stored.at) / 1000;
    return Math.abs(time - (this.stored.time + ran)) > SEEK_SLACK_SECONDS;
  }

  /** Gives the state the position it has not had while the page was hidden. */
  private catchUpPosition(): void {
    if (this.unstoredTime === null || !this.audio) return;
    this.unstoredTime = null;
    this.store.getState().setCurrentTime(this.audio.currentTime);
  }

  private onEnded(audio: AudioLike): void {
    this.catchUpPosition();
    const state = this.store.getState();
    this.reporter.ended(state.currentTrack);
    if (state.playMode === 'repeat_one') {
      audio.currentTime = 0;
      audio.play().catch(() => {
        if (audio === this.audio) this.store.getState().setPlaying(false);
      });
      return;
    }
    state.playNext();
    // In a queue that wraps to the same track (repeat all or shuffle over one entry) nothing new
    // becomes current, so the element that ended plays again.
    const next = this.store.getState();
    if (audio === this.audio && next.isPlaying && next.currentTrack?.id === this.audioTrackId) {
      audio.currentTime = 0;
      this.play(audio);
    }
  }

  /**
   * A current track without an address is prepared before it can play. An online track that plays
   * from its own address is prepared once as well, beside playing, for what only the service's
   * song carries: its lyrics.
   */
  private prepareIfNeeded(s: PlayerState): void {
    const track = s.currentTrack;
    if (!track) return;
    if (!track.localPath && !track.audioUrl) {
      if (track.resolveCandidate && this.preparingId !== track.id) this.runPrepare(track, track.resolveCandidate, true);
      return;
    }
    if (!isOnlineTrack(track) || hasLyricText(track.lyric) || this.prepared.has(track.id)) return;
    const candidate = candidateOf(track);
    if (candidate) this.runPrepare(track, candidate, false);
  }

  private runPrepare(track: PlayerTrack, candidate: CloudSongCandidate, blocking: boolean): void {
    const id = track.id;
    this.prepared.add(id);
    if (blocking) this.preparingId = id;
    this.deps.prepare(candidate).then(
      (prepared) => {
        if (this.preparingId === id) this.preparingId = null;
        const now = this.store.getState();
        if (this.disposed || !now.currentTrack || now.currentTrack.id !== id) return;
        now.resolveCurrentTrack(mergePrepared(now.currentTrack, prepared));
      },
      (error) => {
        if (this.preparingId === id) this.preparingId = null;
        if (!blocking) {
          // The track plays on from its own address, without what the service would add.
          this.log('prepare cloud track details failed', error);
          return;
        }
        this.log('resolve cloud track failed', error);
        // A late failure never stops the track the listener has moved on to.
        const now = this.store.getState();
        if (this.disposed || now.currentTrack?.id !== id) return;
        if (now.isPlaying) this.cannotPlayCurrent();
        else now.setPlaying(false);
      },
    );
  }

  private installMediaSession(): void {
    const session = this.deps.mediaSession;
    if (!session) return;
    const on = (action: string, handler: (details?: { seekTime?: number }) => void) => {
      try {
        session.setActionHandler(action, handler);
      } catch {
        // An action this engine does not know.
      }
    };
    on('play', () => this.store.getState().setPlaying(true));
    on('pause', () => this.store.getState().setPlaying(false));
    on('nexttrack', () => this.store.getState().playNext());
    on('previoustrack', () => this.store.getState().playPrevious());
    on('seekto', (details) => {
      if (details && typeof details.seekTime === 'number') this.store.getState().seekTo(details.seekTime);
    });
  }

  private clearMediaSession(): void {
    const session = this.deps.mediaSession;
    if (!session) return;
    for (const action of ['play', 'pause', 'nexttrack', 'previoustrack', 'seekto']) {
      try {
        session.setActionHandler(action, null);
      } catch {
        // as above
      }
    }
    session.metadata = null;
  }

  private updateMediaMetadata(track: PlayerTrack | null): void {
    const session = this.deps.mediaSession;
    if (!session) return;
    if (!track || typeof MediaMetadata === 'undefined') {
      session.metadata = null;
      return;
    }
    const artwork = track.coverUrl ? [{ src: track.coverUrl }] : [];
    session.metadata = new MediaMetadata({
      title: track.title || '未知歌曲',
      artist: track.artistName || '',
      album: track.album || '',
      artwork,
    });
  }

  private setPlaybackState(playing: boolean): void {
    const session = this.deps.mediaSession;
    if (session && this.audio) session.playbackState = playing ? 'playing' : 'paused';
  }

  /** The id of the track the element belongs to (for tests). */
  get elementTrackId(): string | null {
    return this.audioTrackId;
  }
}
