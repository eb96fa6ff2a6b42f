import { createClient, type BackendEventName, type Client, type EventPayloads } from '../api';
import type { ListenFn } from '../platform';

/** A listener as the fake keeps it, whatever its event: events are handed on by name. */
type Delivery = (event: { event: string; payload: unknown }) => void;

export type FakeHandler = (args: Record<string, unknown>) => unknown;

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
}

/**
 * A client whose commands are answered by the given handlers, for tests of
 * stores and components. A handler's throw or rejected promise becomes the
 * command's rejection; a command without a handler is refused the way the
 * IPC layer refuses an unknown name. Store-plugin files live in memory, and
 * the test sends the back end's events itself (`emit`).
 */
export function createFakeClient(handlers: Record<string, FakeHandler> = {}) {
  const calls: FakeCall[] = [];
  const files = new Map<string, Record<string, unknown>>();
  const rids: string[] = [];
  const storeHandlers: Record<string, FakeHandler> = {
    'plugin:store|load': ({ path }) => {
      const p = String(path);
      if (!files.has(p)) files.set(p, {});
      if (!rids.includes(p)) rids.push(p);
      return rids.indexOf(p);
    },
    'plugin:store|get': ({ rid, key }) => {
      const data = files.get(rids[Number(rid)])!;
      return [data[String(key)] ?? null, String(key) in data];
    },
    'plugin:store|set': ({ rid, key, value }) => {
      files.get(rids[Number(rid)])![String(key)] = value;
      return null;
    },
    'plugin:store|save': () => null,
  };
  const all = { ...storeHandlers, ...handlers };
  const invoke = async <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    const clean = JSON.parse(JSON.stringify(args)) as Record<string, unknown>;
    calls.push({ cmd, args: clean });
    const handler = all[cmd];
    if (!handler) throw `Command ${cmd} not found`;
    return (await handler(clean)) as T;
  };
  const listeners = new Map<string, Set<Delivery>>();
  const listen: ListenFn = async (name, handler) => {
    const deliver = handler as Delivery;
    const set = listeners.get(name) ?? new Set<Delivery>();
    listeners.set(name, set);
    set.add(deliver);
    return () => void set.delete(deliver);
  };
  const client: Client = createClient(invoke, listen);
  return {
    client,
    calls,
    /** The commands called so far, by name. */
    names: () => calls.map((c) => c.cmd),
    files,
    /** Hands a back-end event to the listeners the client holds for it. */
    emit: <E extends BackendEventName>(name: E, payload: EventPayloads[E]) =>
      listeners.get(name)?.forEach((h) => h({ event: name, payload })),
    /** How many listeners the client holds for an event. */
    listening: (name: string) => listeners.get(name)?.size ?? 0,
  };
}
