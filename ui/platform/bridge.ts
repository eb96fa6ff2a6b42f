import { desktopFileSrc, fetchKeptReply } from './desktopRoutes';
import type { BackendEventName, EventPayloads } from './generated/contract';
import { readHostDescriptor, type BridgeWindow, type HostDescriptor, type HostKind } from './host';

/** Arguments of a command: one object whose keys the back end reads by name. */
export type InvokeArgs = Record<string, unknown>;

/** What a listener receives: the event's name and its payload, of the type the contract gives it. */
export interface BridgeEvent<E extends BackendEventName = BackendEventName> {
  event: E;
  payload: EventPayloads[E];
}

export type EventHandler<E extends BackendEventName = BackendEventName> = (event: BridgeEvent<E>) => void;
export type UnlistenFn = () => void;
/** Subscribes to one event of the contract; the handler gets that event's payload type. */
export type ListenFn = <E extends BackendEventName>(event: E, handler: EventHandler<E>) => Promise<UnlistenFn>;

export interface EventSourceLike {
  addEventListener(type: 'message', listener: (message: { data: unknown }) => void): void;
  close(): void;
}
export type EventSourceFactory = new (url: string) => EventSourceLike;
export type FetchLike = (input: string, init: RequestInit) => Promise<Response>;

export interface BridgeEnvironment {
  window: BridgeWindow;
  fetch?: FetchLike;
  EventSource?: EventSourceFactory;
  /**
   * Receives exceptions thrown by event handlers. One failing handler must
   * not keep the others from seeing the event, so the error is handed on
   * instead of escaping the dispatch loop.
   */
  reportError?: (error: unknown) => void;
}

export interface Bridge {
  /** The validated host descriptor, or null when the page runs without a host. */
  readonly descriptor: HostDescriptor | null;
  invoke<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T>;
  listen: ListenFn;
  convertFileSrc(path: string): string;
  getHost(): HostKind | 'none';
}

/** Rejection text when the page was not served by a Quillora host. */
export const NO_HOST_MESSAGE = 'Quillora host not available';

/** A handler as the hub keeps it, whatever its event: it dispatches by name. */
type AnyHandler = (event: { event: string; payload: unknown }) => void;

interface Registration {
  handler: AnyHandler;
}

/**
 * Keeps the handlers of each event name in registration order. Removing a
 * handler takes effect at once, even in the middle of a dispatch, so a
 * handler that unlistens another one prevents its next call.
 */
class EventHub {
  private readonly handlers = new Map<string, Registration[]>();

  constructor(private readonly reportError: (error: unknown) => void) {}

  add(event: string, handler: AnyHandler): UnlistenFn {
    const registration: Registration = { handler };
    const list = this.handlers.get(event) ?? [];
    list.push(registration);
    this.handlers.set(event, list);
    return () => {
      const current = this.handlers.get(event);
      if (!current) return;
      const index = current.indexOf(registration);
      if (index < 0) return;
      current.splice(index, 1);
      if (current.length === 0) this.handlers.delete(event);
    };
  }

  dispatch(event: string, payload: unknown): void {
    const list = this.handlers.get(event);
    if (!list) return;
    for (const registration of [...list]) {
      if (!list.includes(registration)) continue;
      try {
        registration.handler({ event, payload });
      } catch (error) {
        this.reportError(error);
      }
    }
  }
}

function isJsonContentType(value: string | null): boolean {
  return (value ?? '').split(';')[0].trim().toLowerCase() === 'application/json';
}

function malformedReply(cmd: string): string {
  return `Malformed reply to command ${cmd}`;
}

/**
 * Browser host: commands are POSTed to /ipc. A 2xx answer carries the JSON
 * value; a 400 answer with a JSON body carries the command's error payload;
 * every other failure is a plain-text refusal of the IPC layer, which the
 * caller receives as the bare string.
 */
async function invokeOverHttp(
  fetchFn: FetchLike,
  key: string,
  cmd: string,
  args: InvokeArgs | undefined,
): Promise<unknown> {
  const response = await fetchFn('/ipc', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'Quillora-Invoke-Key': key },
    body: JSON.stringify({ cmd, args: args ?? {} }),
  });
  const body = await response.text();

  if (response.ok) {
    if (body.trim() === '') return null;
    try {
      return JSON.parse(body) as unknown;
    } catch {
      throw malformedReply(cmd);
    }
  }

  if (response.status === 400 && isJsonContentType(response.headers.get('content-type'))) {
    let payload: unknown;
    try {
      payload = JSON.parse(body);
    } catch {
      throw body;
    }
    throw payload;
  }

  throw body !== '' ? body : `${response.status} ${response.statusText}`.trim();
}

interface ReplyEnvelope {
  status?: unknown;
  value?: unknown;
}

/**
 * Desktop host: the WebKit message handler "ipc" answers each message with a
 * JSON text {status, value}. "ok" carries the value, "error" the command's
 * error payload and "refused" the IPC layer's plain-text refusal.
 */
async function invokeOverWebkit(
  win: BridgeWindow,
  fetchKept: ((address: string) => Promise<string>) | null,
  key: string,
  cmd: string,
  args: InvokeArgs | undefined,
): Promise<unknown> {
  const channel = win.webkit?.messageHandlers?.ipc;
  if (!channel) throw NO_HOST_MESSAGE;
  let reply = await channel.postMessage(JSON.stringify({ cmd, args: args ?? {}, key }));
  // A large answer waits on the host's loopback server, to be fetched once.
  if (typeof reply === 'string' && reply.startsWith('{"status":"fetch"')) {
    const address = (JSON.parse(reply) as ReplyEnvelope).value;
    if (typeof address !== 'string' || !fetchKept) throw malformedReply(cmd);
    reply = await fetchKept(address);
  }

  let envelope: ReplyEnvelope;
  try {
    envelope = (typeof reply === 'string' ? JSON.parse(reply) : reply) as ReplyEnvelope;
  } catch {
    throw malformedReply(cmd);
  }
  if (typeof envelope !== 'object' || envelope === null) throw malformedReply(cmd);

  switch (envelope.status) {
    case 'ok':
      return envelope.value ?? null;
    case 'error':
      throw envelope.value;
    case 'refused':
      throw typeof envelope.value === 'string' ? envelope.value : String(envelope.value);
    default:
      throw malformedReply(cmd);
  }
}

function defaultReportError(error: unknown): void {
  queueMicrotask(() => {
    throw error;
  });
}

/**
 * Builds the one bridge between the page and the back end for the host that
 * injected its descriptor into `env.window`.
 */
export function createBridge(env: BridgeEnvironment): Bridge {
  const win = env.window;
  const descriptor = readHostDescriptor(win.__QUILLORA__);
  const hub = new EventHub(env.reportError ?? defaultReportError);
  let eventSource: EventSourceLike | null = null;

  // The desktop host pushes events by calling this function; it must exist
  // before the first event, which may come before any page code listens.
  if (descriptor?.host === 'desktop') {
    win.__QUILLORA_EVENT__ = (event: string, payload: unknown) => hub.dispatch(event, payload);
  }

  function openEventStream(key: string): void {
    if (eventSource) return;
    const Source = env.EventSource;
    if (!Source) throw NO_HOST_MESSAGE;
    eventSource = new Source('/events?key=' + encodeURIComponent(key));
    eventSource.addEventListener('message', (message) => {
      if (typeof message.data !== 'string') return;
      let parsed: unknown;
      try {
        parsed = JSON.parse(message.data);
      } catch {
        return;
      }
      if (typeof parsed !== 'object' || parsed === null) return;
      const { event, payload } = parsed as { event?: unknown; payload?: unknown };
      if (typeof event !== 'string') return;
      hub.dispatch(event, payload ?? null);
    });
  }

  // Large answers are fetched one after the other, in the order their replies came: two at once
  // would share WebKit's transfer, which is what takes their time, and the first would arrive
  // hardly sooner than the second (a page that shows the first list meanwhile waits for both).
  let keptFetches: Promise<unknown> = Promise.resolve();
  const fetchKept = env.fetch
    ? (address: string) => {
        const fetchFn = env.fetch!;
        const text = keptFetches.then(() => fetchKeptReply(fetchFn, address, descriptor!.key));
        keptFetches = text.catch(() => undefined);
        return text;
      }
    : null;

  const bridge: Bridge = {
    descriptor,

    getHost() {
      return descriptor?.host ?? 'none';
    },

    invoke<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> {
      if (!descriptor) return Promise.reject(NO_HOST_MESSAGE);
      if (descriptor.host === 'desktop') {
        return invokeOverWebkit(win, fetchKept, descriptor.key, cmd, args) as Promise<T>;
      }
      const fetchFn = env.fetch;
      if (!fetchFn) return Promise.reject(NO_HOST_MESSAGE);
      return invokeOverHttp(fetchFn, descriptor.key, cmd, args) as Promise<T>;
    },

    listen(event, handler) {
      if (!descriptor) return Promise.reject(NO_HOST_MESSAGE);
      try {
        if (descriptor.host === 'browser') openEventStream(descriptor.key);
      } catch (error) {
        return Promise.reject(error);
      }
      // The hosts send each event of the contract with the payload its record writes (a page's
      // own event only as its record reads), so the payload is taken as the contract types it.
      return Promise.resolve(hub.add(event, handler as AnyHandler));
    },

    convertFileSrc(path: string): string {
      if (!descriptor) return path;
      if (descriptor.host === 'desktop') return desktopFileSrc(descriptor.loopback, descriptor.key, path);
      return `/asset?key=${encodeURIComponent(descriptor.key)}&path=${encodeURIComponent(path)}`;
    },
  };

  // End-to-end tests drive the production bundle through this handle. Only a
  // host started with its test hooks sets `test`, so a normal page
  // never exposes the bridge on the window.
  if (descriptor?.test) {
    win.quilloraBridge = {
      invoke: bridge.invoke,
      listen: bridge.listen,
      convertFileSrc: bridge.convertFileSrc,
    };
  }

  return bridge;
}
