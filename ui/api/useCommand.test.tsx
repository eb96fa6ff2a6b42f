import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { createFakeClient, mount, settle } from '../testing';
import { ClientProvider } from './context';
import { useCommand, useLoad, type CommandState, type LoadState } from './useCommand';

// Each search's answer waits until the test settles it, so the order of the answers is the test's.
function searches() {
  const pending = new Map<string, { resolve(v: unknown): void; reject(e: unknown): void }>();
  const fake = createFakeClient({
    search_local_tracks: ({ keyword }) =>
      new Promise((resolve, reject) => pending.set(String(keyword), { resolve, reject })),
  });
  return { fake, pending };
}

const track = (title: string) => ({ id: `local:/${title}`, title });

async function withHook(fake: ReturnType<typeof createFakeClient>) {
  const seen: { state: CommandState<'search_local_tracks'> | null; errors: unknown[] } = { state: null, errors: [] };
  function Probe() {
    seen.state = useCommand('search_local_tracks', { onError: (e) => seen.errors.push(e) });
    return null;
  }
  const view = await mount(
    <ClientProvider client={fake.client}>
      <Probe />
    </ClientProvider>,
  );
  return { seen, unmount: view.unmount, run: (k: string) => act(() => void seen.state!.run({ keyword: k })) };
}

type Step = ['run', string] | ['answer', string] | ['fail', string] | ['reset'];

// steps, then what the page holds: answer titles (null: none), loading, error, errors reported
const cases: [string, Step[], string[] | null, boolean, unknown, unknown[]][] = [
  [
    'one answer',
    [
      ['run', 'a'],
      ['answer', 'a'],
    ],
    ['a'],
    false,
    null,
    [],
  ],
  ['under way', [['run', 'a']], null, true, null, []],
  [
    'a later call wins over an earlier answer',
    [
      ['run', 'a'],
      ['run', 'b'],
      ['answer', 'b'],
      ['answer', 'a'],
    ],
    ['b'],
    false,
    null,
    [],
  ],
  [
    'an earlier answer waits for the later',
    [
      ['run', 'a'],
      ['run', 'b'],
      ['answer', 'a'],
    ],
    null,
    true,
    null,
    [],
  ],
  [
    'the answer stays while loading again',
    [
      ['run', 'a'],
      ['answer', 'a'],
      ['run', 'b'],
    ],
    ['a'],
    true,
    null,
    [],
  ],
  [
    'a failure forgets the answer',
    [
      ['run', 'a'],
      ['answer', 'a'],
      ['run', 'b'],
      ['fail', 'b'],
    ],
    null,
    false,
    'no b',
    ['no b'],
  ],
  [
    'a superseded failure is dropped',
    [
      ['run', 'a'],
      ['run', 'b'],
      ['fail', 'a'],
      ['answer', 'b'],
    ],
    ['b'],
    false,
    null,
    [],
  ],
  [
    'a new call clears the error',
    [
      ['run', 'a'],
      ['fail', 'a'],
      ['run', 'b'],
    ],
    null,
    true,
    null,
    ['no a'],
  ],
  ['reset drops what is to come', [['run', 'a'], ['reset'], ['answer', 'a']], null, false, null, []],
  ['reset forgets the answer', [['run', 'a'], ['answer', 'a'], ['reset']], null, false, null, []],
];

describe('useCommand', () => {
  it.each(cases)('%s', async (_label, steps, titles, loading, error, errors) => {
    const { fake, pending } = searches();
    const { seen, run } = await withHook(fake);
    for (const step of steps) {
      if (step[0] === 'run') await run(step[1]);
      else if (step[0] === 'reset') await act(() => seen.state!.reset());
      else if (step[0] === 'answer') pending.get(step[1])!.resolve([track(step[1])]);
      else pending.get(step[1])!.reject(`no ${step[1]}`);
      await settle();
    }
    expect(seen.state!.data?.map((t) => t.title) ?? null).toEqual(titles);
    expect(seen.state!.loading).toBe(loading);
    expect(seen.state!.error).toBe(error);
    expect(seen.errors).toEqual(errors);
    expect(fake.calls.map((c) => c.args)).toEqual(steps.filter((s) => s[0] === 'run').map((s) => ({ keyword: s[1] })));
  });

  it('drops an outcome that arrives after the page is gone', async () => {
    const { fake, pending } = searches();
    const { seen, run, unmount } = await withHook(fake);
    await run('a');
    const last = seen.state;
    unmount();
    pending.get('a')!.reject('late');
    await settle();
    expect(seen.errors).toEqual([]);
    expect(seen.state).toBe(last);
  });
});

describe('useLoad', () => {
  async function withLoad(options: { keepOnError?: boolean } = {}) {
    const seen: { state: LoadState<string[]> | null; errors: unknown[] } = { state: null, errors: [] };
    function Probe() {
      seen.state = useLoad<string[]>({ ...options, onError: (e) => seen.errors.push(e) });
      return null;
    }
    await mount(<Probe />);
    return seen;
  }

  // A load of several calls: each page joined to the pages before it, as a list's "more" does.
  it('keeps the latest of loads that join their answers', async () => {
    const seen = await withLoad();
    const pages = new Map<number, (v: string[]) => void>();
    const page = (n: number) => new Promise<string[]>((resolve) => pages.set(n, resolve));
    await act(() => void seen.state!.run(() => page(1)));
    pages.get(1)!(['a']);
    await settle();
    const first = seen.state!.data!;
    await act(() => void seen.state!.run(async () => [...first, ...(await page(2))]));
    await act(() => void seen.state!.run(async () => [...first, ...(await page(3))]));
    pages.get(3)!(['c']);
    pages.get(2)!(['b']);
    await settle();
    expect(seen.state!.data).toEqual(['a', 'c']);
    expect(seen.state!.loading).toBe(false);
  });

  it('takes a load that throws before it starts as a failed one', async () => {
    const seen = await withLoad();
    await act(() =>
      seen.state!.run(() => {
        throw new Error('no client');
      }),
    );
    await settle();
    expect(seen.state!.data).toBeUndefined();
    expect(seen.state!.loading).toBe(false);
    expect(String(seen.state!.error)).toBe('Error: no client');
    expect(seen.errors).toHaveLength(1);
  });

  it.each<[string, boolean, string[] | null]>([
    ['forgets the answer shown', false, null],
    ['keeps the answer shown when asked to', true, ['a']],
  ])('a failed reload %s', async (_, keepOnError, shown) => {
    const seen = await withLoad({ keepOnError });
    await act(() => seen.state!.run(() => Promise.resolve(['a'])));
    let failed: (e: unknown) => void = () => {};
    await act(() => void seen.state!.run(() => new Promise((_, reject) => (failed = reject))));
    // While the reload runs the rows stay, either way.
    expect([seen.state!.data, seen.state!.loading]).toEqual([['a'], true]);
    await act(async () => failed('down'));
    expect(seen.state!.data ?? null).toEqual(shown);
    expect([seen.state!.loading, seen.state!.error, seen.errors]).toEqual([false, 'down', ['down']]);
  });

  // A page waits for a reload before it tells the user that what caused it is done.
  it('settles a load once it is over, also when a later load dropped it', async () => {
    const seen = await withLoad();
    const answers: ((v: string[]) => void)[] = [];
    const over: string[] = [];
    await act(() => {
      for (const name of ['first', 'second'])
        void seen.state!.run(() => new Promise((resolve) => answers.push(resolve))).then(() => over.push(name));
    });
    await act(async () => answers[0](['dropped']));
    expect(over).toEqual(['first']);
    expect(seen.state!.loading).toBe(true);
    await act(async () => answers[1](['b']));
    expect(over).toEqual(['first', 'second']);
    expect([seen.state!.data, seen.state!.loading]).toEqual([['b'], false]);
  });
});
