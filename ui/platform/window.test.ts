import { expect, it } from 'vitest';
import type { EventHandler } from './bridge';
import { BACKEND_EVENTS } from './generated/contract';
import { makeAppWindow } from './window';

const { resize, windowState } = BACKEND_EVENTS;

it('tells of a new window state as well as a new size, and stops telling once asked', async () => {
  const handlers = new Map<string, Set<EventHandler>>();
  const listen = async (event: string, handler: EventHandler) => {
    const set = handlers.get(event) ?? new Set<EventHandler>();
    handlers.set(event, set);
    set.add(handler);
    return () => set.delete(handler);
  };
  const win = makeAppWindow(async () => undefined as never, listen);
  let told = 0;
  const stop = await win.onResized(() => told++);
  // The desktop reports a maximised window's size before its state.
  for (const event of [resize, windowState]) handlers.get(event)?.forEach((h) => h({ event, payload: {} } as never));
  expect(told).toBe(2);
  stop();
  handlers.get(windowState)?.forEach((h) => h({ event: windowState, payload: {} } as never));
  expect(told).toBe(2);
});
