import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { QueueSaver, type SavePayload, type SaverView } from './queueSaver';

const payload = (o: Partial<SavePayload['snapshot']> = {}, ids = ['a', 'b']): SavePayload => ({
  queueTrackIds: ids,
  snapshot: { currentTrackId: 'a', currentIndex: 0, playMode: 'sequence', volume: 0.8, currentTime: 0, ...o },
});

const view = (p: SavePayload, hydrated = true): SaverView => ({
  hydrated,
  hasCurrentTrack: p.snapshot.currentTrackId !== null,
  debounceKey: [
    p.snapshot.currentTrackId,
    p.queueTrackIds.join('\n'),
    p.snapshot.currentIndex,
    p.snapshot.playMode,
    p.snapshot.volume,
  ],
  payload: p,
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
});
