import { describe, expect, it } from 'vitest';
import { deferred } from '../testing';
import { createLatestGate } from './latest';

describe('latest-answer gate', () => {
  it('applies only the answer of the latest run, whatever the order they arrive in', async () => {
    const gate = createLatestGate();
    const first = deferred<string>();
    const second = deferred<string>();
    const applied: string[] = [];
    const runs = [
      gate.run(
        () => first.promise,
        (v) => applied.push(v),
      ),
      gate.run(
        () => second.promise,
        (v) => applied.push(v),
      ),
    ];
    second.resolve('second');
    first.resolve('first');
    await Promise.all(runs);
    expect(applied).toEqual(['second']);
  });

  it('drops answers and failures after cancel', async () => {
    const gate = createLatestGate();
    const seen: string[] = [];
    const runs = [
      gate.run(
        () => Promise.reject('x'),
        () => seen.push('ok'),
        () => seen.push('failed'),
      ),
      gate.run(
        () => Promise.resolve(1),
        () => seen.push('ok'),
      ),
    ];
    gate.cancel();
    await Promise.all(runs);
    expect(seen).toEqual([]);
  });

  // What waits for a run (a notice after a reload) goes on once its outcome is in, whether that
  // was applied, dropped for a later run, or a failure: a run that never settled would leave it
  // waiting for good.
  it.each<[string, 'answer' | 'fail', boolean, string[]]>([
    ['an applied answer', 'answer', false, ['applied a', 'a over']],
    ['a failure', 'fail', false, ['failed a', 'a over']],
    ['an answer dropped for a later run', 'answer', true, ['a over']],
    ['a failure dropped for a later run', 'fail', true, ['a over']],
  ])('settles after %s', async (_, outcome, superseded, expected) => {
    const gate = createLatestGate();
    const a = deferred<string>();
    const seen: string[] = [];
    const run = gate.run(
      () => a.promise,
      (v) => seen.push(`applied ${v}`),
      () => seen.push('failed a'),
    );
    void run.then(() => seen.push('a over'));
    if (superseded)
      void gate.run(
        () => new Promise<string>(() => {}),
        () => {},
      );
    if (outcome === 'answer') a.resolve('a');
    else a.reject('no a');
    await expect(run).resolves.toBeUndefined();
    expect(seen).toEqual(expected);
  });

  it('settles a run whose task throws before it starts, as a failure', async () => {
    const gate = createLatestGate();
    const seen: unknown[] = [];
    await gate.run(
      () => {
        throw new Error('no client');
      },
      () => seen.push('applied'),
      (error) => seen.push(String(error)),
    );
    expect(seen).toEqual(['Error: no client']);
  });
});
