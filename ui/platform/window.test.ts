import { expect, it } from 'vitest';
import type { EventHandler } from './bridge';
import { makeAppWindow, WINDOW_RESIZED_EVENT, WINDOW_STATE_EVENT } from './window';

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
  for (const event of [WINDOW_RESIZED_EVENT, WINDOW_STATE_EVENT])
    handlers.get(event)?.forEach((h) => h({ event, payload: {} } as never));
  expect(told).toBe(2);
  stop();
  handlers.get(WINDOW_STATE_EVENT)?.forEach((h) => h({ event: WINDOW_STATE_EVENT, payload: {} } as never));
  expect(told).toBe(2);
});
