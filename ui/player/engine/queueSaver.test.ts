import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { blankTrack, type PlayerTrack, type StoreCloudTrackInput } from '../../api';
import { QueueSaver, type SavePayload, type SaverView } from './queueSaver';

const payload = (o: Partial<SavePayload['snapshot']> = {}, ids = ['a', 'b']): SavePayload => ({
  queueTrackIds: ids,
  snapshot: { currentTrackId: 'a', currentIndex: 0, playMode: 'sequence', volume: 0.8, currentTime: 0, ...o },
});

const entries = (ids: readonly string[]): PlayerTrack[] =>
  ids.map((id) => ({ ...blankTrack(), id, source: 'local', title: id, localPath: `/m/${id}.wav` }));

/** One array for each list of ids, as the state keeps its queue while it does not change. */
const queues = new Map<string, PlayerTrack[]>();
const queueOf = (ids: readonly string[]): PlayerTrack[] => {
  const key = ids.join('\n');
  if (!queues.has(key)) queues.set(key, entries(ids));
  return queues.get(key)!;
};

const view = (p: SavePayload, hydrated = true, queue = queueOf(p.queueTrackIds)): SaverView => ({
  hydrated,
  hasCurrentTrack: p.snapshot.currentTrackId !== null,
  debounceKey: [p.snapshot.currentTrackId, queue, p.snapshot.currentIndex, p.snapshot.playMode, p.snapshot.volume],
  snapshot: p.snapshot,
  queue,
});

describe('QueueSaver', () => {
  let saved: SavePayload[];
  let saver: QueueSaver;
  beforeEach(() => {
    vi.useFakeTimers();
    saved = [];
    saver = new QueueSaver(async (p) => {
      saved.push(p);
    });
  });
  afterEach(() => {
    saver.dispose();
    vi.useRealTimers();
  });

  it('saves once, 800 ms after the last of a burst of volume changes, with the latest payload', () => {
    saver.update(view(payload()));
    for (const volume of [0.7, 0.6, 0.5, 0.4]) {
      saver.update(view(payload({ volume })));
      vi.advanceTimersByTime(300);
    }
    expect(saved).toHaveLength(0);
    vi.advanceTimersByTime(500);
    expect(saved.map((p) => p.snapshot.volume)).toEqual([0.4]);
  });

  it('does not restart the debounce for position changes, but saves them every 5 s', () => {
    saver.update(view(payload()));
    saver.restartProgress(true);
    for (let t = 1; t <= 10; t++) {
      saver.update(view(payload({ currentTime: t })));
      vi.advanceTimersByTime(1000);
    }
    expect(saved.map((p) => p.snapshot.currentTime)).toEqual([5, 10]);
  });

  it('saves nothing before the queue was restored', () => {
    saver.update(view(payload(), false));
    saver.update(view(payload({ volume: 0.1 }), false));
    saver.restartProgress(true);
    vi.advanceTimersByTime(20_000);
    expect(saved).toHaveLength(0);
  });

  it('keeps no progress save without a current track, and stops all on dispose', () => {
    saver.update(view(payload()));
    saver.restartProgress(true);
    saver.update(view(payload({ currentTrackId: null, currentIndex: -1 }, [])));
    vi.advanceTimersByTime(799);
    saver.dispose();
    vi.advanceTimersByTime(20_000);
    expect(saved).toHaveLength(0);
  });

  it('logs a failed save and keeps saving later changes', async () => {
    const log = vi.fn();
    let fail = true;
    const s = new QueueSaver(async (p) => {
      if (fail) throw new Error('disk full');
      saved.push(p);
    }, log);
    s.update(view(payload()));
    s.update(view(payload({ playMode: 'shuffle' })));
    await vi.advanceTimersByTimeAsync(800);
    expect(log).toHaveBeenCalledWith('save music play queue failed', expect.any(Error));
    fail = false;
    s.update(view(payload({ playMode: 'repeat_one' })));
    await vi.advanceTimersByTimeAsync(800);
    expect(saved.map((p) => p.snapshot.playMode)).toEqual(['repeat_one']);
    s.dispose();
  });

  describe('with a save of the snapshot alone', () => {
    /** What each save sent: "queue a,b @5" or "snapshot @5" (the position). */
    let sent: string[];
    let failQueue: boolean;
    let s: QueueSaver;
    beforeEach(() => {
      sent = [];
      failQueue = false;
      s = new QueueSaver(
        async (p) => {
          sent.push(`queue ${p.queueTrackIds.join(',')} @${p.snapshot.currentTime}`);
          if (failQueue) throw new Error('disk full');
        },
        () => {},
        null,
        () => null,
        async (snapshot) => {
          sent.push(`snapshot @${snapshot.currentTime}`);
        },
      );
    });
    afterEach(() => s.dispose());

    // Each step: the queue the state now holds ("same" keeps the array, "copy" is a new array of
    // the same entries, as when a prepared song replaces its entry) and the position, then 5 s.
    // A new array restarts the debounced save, which goes out 800 ms later; the 5-second save
    // follows.
    type Step = { queue: 'same' | 'copy' | string[]; at: number; failQueue?: boolean };
    const cases: Array<[string, Step[], string[]]> = [
      [
        'sends the queue with the first save of the run, then the snapshot alone',
        [
          { queue: ['a', 'b'], at: 5 },
          { queue: 'same', at: 10 },
          { queue: 'same', at: 15 },
        ],
        ['queue a,b @5', 'snapshot @10', 'snapshot @15'],
      ],
      [
        'sends the queue with the first save after it changed, and only then',
        [
          { queue: ['a', 'b'], at: 5 },
          { queue: ['b', 'a', 'c'], at: 10 },
          { queue: 'same', at: 15 },
          { queue: ['b', 'a'], at: 20 },
          { queue: 'same', at: 25 },
        ],
        [
          'queue a,b @5',
          'queue b,a,c @10',
          'snapshot @10',
          'snapshot @15',
          'queue b,a @20',
          'snapshot @20',
          'snapshot @25',
        ],
      ],
      [
        'takes a new array of the same entries for the queue it has saved',
        [
          { queue: ['a', 'b'], at: 5 },
          { queue: 'copy', at: 10 },
          { queue: 'copy', at: 15 },
        ],
        ['queue a,b @5', 'snapshot @10', 'snapshot @10', 'snapshot @15', 'snapshot @15'],
      ],
      [
        'sends the queue again after a save of it failed, until one succeeds',
        [
          { queue: ['a', 'b'], at: 5 },
          { queue: ['c'], at: 10, failQueue: true },
          { queue: 'same', at: 15, failQueue: true },
          { queue: 'same', at: 20 },
          { queue: 'same', at: 25 },
        ],
        ['queue a,b @5', 'queue c @10', 'queue c @10', 'queue c @15', 'queue c @20', 'snapshot @25'],
      ],
    ];
    it.each(cases)('%s', async (_name, steps, expected) => {
      let queue: PlayerTrack[] = [];
      for (const [i, step] of steps.entries()) {
        if (step.queue === 'copy') queue = queue.map((entry) => ({ ...entry }));
        else if (step.queue !== 'same') queue = entries(step.queue);
        failQueue = !!step.failQueue;
        s.update(
          view(
            payload(
              { currentTime: step.at },
              queue.map((entry) => entry.id),
            ),
            true,
            queue,
          ),
        );
        if (i === 0) s.restartProgress(true);
        await vi.advanceTimersByTimeAsync(5_000);
      }
      expect(sent).toEqual(expected);
    });

    it('sends the changed queue with the debounced save, and the volume alone without it', async () => {
      const queue = entries(['a', 'b']);
      s.update(view(payload({}, ['a', 'b']), true, queue));
      s.update(view(payload({ volume: 0.5 }, ['a', 'b']), true, queue));
      await vi.advanceTimersByTimeAsync(800);
      s.update(view(payload({ volume: 0.4 }, ['a', 'b']), true, queue));
      await vi.advanceTimersByTimeAsync(800);
      const longer = entries(['a', 'b', 'c']);
      s.update(view(payload({ volume: 0.4, currentTime: 3 }, ['a', 'b', 'c']), true, longer));
      await vi.advanceTimersByTimeAsync(800);
      expect(sent).toEqual(['queue a,b @0', 'snapshot @0', 'queue a,b,c @3']);
    });
  });

  describe('with the online songs of the queue', () => {
    const song = (id: string): PlayerTrack => ({
      ...blankTrack(),
      id,
      source: 'cloud',
      title: id,
      audioUrl: `http://s/${id}`,
    });
    const local: PlayerTrack = {
      ...blankTrack(),
      id: 'local:/a.wav',
      source: 'local',
      title: 'a',
      localPath: '/a.wav',
    };
    const withQueue = (p: SavePayload, queue: PlayerTrack[]): SaverView => ({ ...view(p), queue });

    it('stores them before the save, again after a failed store, and keeps the saves in order', async () => {
      const log = vi.fn();
      const events: string[] = [];
      let failStore = true;
      let release!: () => void;
      const s = new QueueSaver(
        async (p) => {
          events.push(`save ${p.snapshot.playMode}`);
        },
        log,
        async (tracks: StoreCloudTrackInput[]) => {
          if (failStore) throw new Error('busy');
          await new Promise<void>((done) => (release = done));
          events.push(`store ${tracks.map((t) => t.id).join(',')}`);
        },
      );
      const queue = [song('cloud:1'), local, song('cloud:1'), song('cloud-candidate:none:x')];
      s.update(withQueue(payload(), queue));
      s.update(withQueue(payload({ playMode: 'shuffle' }), queue));
      await vi.advanceTimersByTimeAsync(800);
      expect(log).toHaveBeenCalledWith('store queued online songs failed', expect.any(Error));
      expect(events).toEqual(['save shuffle']);

      failStore = false;
      s.update(withQueue(payload({ playMode: 'repeat_one' }), queue));
      await vi.advanceTimersByTimeAsync(800);
      s.update(withQueue(payload({ playMode: 'repeat_all' }), queue));
      await vi.advanceTimersByTimeAsync(800); // this save waits for the store before it
      expect(events).toEqual(['save shuffle']);
      release();
      await vi.advanceTimersByTimeAsync(0);
      expect(events).toEqual([
        'save shuffle',
        'store cloud:1,cloud-candidate:none:x',
        'save repeat_all',
        'save repeat_all',
      ]);
      s.dispose();
    });

    it('sends nothing for songs the back end restored', async () => {
      const stores: string[][] = [];
      const s = new QueueSaver(
        async (p) => {
          saved.push(p);
        },
        () => {},
        async (tracks) => {
          stores.push(tracks.map((t) => t.id));
        },
      );
      s.markStored(['cloud:1']);
      s.update(withQueue(payload(), [song('cloud:1')]));
      s.update(withQueue(payload({ volume: 0.2 }), [song('cloud:1')]));
      vi.advanceTimersByTime(800);
      expect(saved).toHaveLength(1);
      expect(stores).toEqual([]);
      s.dispose();
    });
  });
});
