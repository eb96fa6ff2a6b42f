import { expect, it } from 'vitest';
import type { ListenFn } from './bridge';
import { BACKEND_EVENTS } from './generated/contract';
import { makeAppWindow } from './window';

const { resize, windowState } = BACKEND_EVENTS;

/** A listener as the fake keeps it, whatever its event. */
type Delivery = (event: { event: string; payload: unknown }) => void;

it('tells of a new window state as well as a new size, and stops telling once asked', async () => {
  const handlers = new Map<string, Set<Delivery>>();
  const listen: ListenFn = async (event, handler) => {
    const set = handlers.get(event) ?? new Set<Delivery>();
    handlers.set(event, set);
    set.add(handler as Delivery);
    return () => set.delete(handler as Delivery);
  };
  const win = makeAppWindow(async () => undefined as never, listen);
  let told = 0;
  const stop = await win.onResized(() => told++);
  // The desktop reports a maximised window's size before its state.
  for (const event of [resize, windowState]) handlers.get(event)?.forEach((h) => h({ event, payload: {} }));
  expect(told).toBe(2);
  stop();
  handlers.get(windowState)?.forEach((h) => h({ event: windowState, payload: {} }));
  expect(told).toBe(2);
});
