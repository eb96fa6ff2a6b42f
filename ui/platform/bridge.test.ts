import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBridge, NO_HOST_MESSAGE, type EventSourceLike, type FetchLike } from './bridge';
import { BACKEND_EVENTS } from './generated/contract';
import type { BridgeWindow } from './host';

const KEY = 'k3y+/=&?abcdEFGH1234';
// The hub keeps handlers by name whatever the payload: any two events of the contract will do.
const { resize, windowState } = BACKEND_EVENTS;

interface FakeReply {
  status: number;
  contentType?: string;
  body: string;
  statusText?: string;
}

/** A fetch that answers every call with one canned reply and records the requests. */
function fakeFetch(reply: FakeReply) {
  const calls: { input: string; init: RequestInit }[] = [];
  const fn: FetchLike = async (input, init) => {
    calls.push({ input, init });
    const headers = new Headers();
    if (reply.contentType) headers.set('Content-Type', reply.contentType);
    return {
      ok: reply.status >= 200 && reply.status < 300,
      status: reply.status,
      statusText: reply.statusText ?? '',
      headers,
      text: async () => reply.body,
    } as Response;
  };
  return { fn, calls };
}

class FakeEventSource implements EventSourceLike {
  static instances: FakeEventSource[] = [];
  private listeners: ((message: { data: unknown }) => void)[] = [];
  closed = false;

  constructor(readonly url: string) {
    FakeEventSource.instances.push(this);
  }

  addEventListener(_type: 'message', listener: (message: { data: unknown }) => void): void {
    this.listeners.push(listener);
  }

  close(): void {
    this.closed = true;
  }

  emit(data: unknown): void {
    for (const listener of this.listeners) listener({ data });
  }
}

function browserWindow(extra: Record<string, unknown> = {}): BridgeWindow {
  return { __QUILLORA__: { host: 'browser', key: KEY, window: 'main', ...extra } };
}

function desktopWindow(reply: unknown, extra: Record<string, unknown> = {}) {
  const messages: string[] = [];
  const win: BridgeWindow = {
    __QUILLORA__: { host: 'desktop', key: KEY, window: 'main', ...extra },
    webkit: {
      messageHandlers: {
        ipc: {
          postMessage: async (message: string) => {
            messages.push(message);
            return reply;
          },
        },
      },
    },
  };
  return { win, messages };
}

/** Settles a promise into a comparable record, keeping the rejection value as is. */
async function settle(promise: Promise<unknown>) {
  try {
    return { resolved: await promise };
  } catch (error) {
    return { rejected: error };
  }
}

afterEach(() => {
  FakeEventSource.instances = [];
});

describe('browser host invoke', () => {
  it.each<[string, FakeReply, { resolved: unknown } | { rejected: unknown }]>([
    [
      'a text value',
      { status: 200, contentType: 'application/json', body: '"Hello, Ada! "' },
      { resolved: 'Hello, Ada! ' },
    ],
    [
      'an object value',
      { status: 200, contentType: 'application/json', body: '{"app_version":"0.2.2"}' },
      { resolved: { app_version: '0.2.2' } },
    ],
    [
      'null for a command without a value',
      { status: 200, contentType: 'application/json', body: 'null' },
      { resolved: null },
    ],
    ['null for an empty body', { status: 200, body: '' }, { resolved: null }],
    [
      'a malformed value',
      { status: 200, contentType: 'application/json', body: '{oops' },
      { rejected: 'Malformed reply to command greet' },
    ],
    [
      'an error payload',
      { status: 400, contentType: 'application/json', body: '{"code":"INVALID_INPUT","message":"名称不能为空"}' },
      { rejected: { code: 'INVALID_INPUT', message: '名称不能为空' } },
    ],
    [
      'an error payload with a charset parameter',
      { status: 400, contentType: 'application/json; charset=utf-8', body: '{"code":"A","message":"b"}' },
      { rejected: { code: 'A', message: 'b' } },
    ],
    [
      'a refused argument as plain text',
      {
        status: 400,
        contentType: 'text/plain; charset=utf-8',
        body: 'invalid args `name` for command `greet`: missing field `name`',
      },
      { rejected: 'invalid args `name` for command `greet`: missing field `name`' },
    ],
    [
      'an unknown command',
      { status: 404, contentType: 'text/plain', body: 'Command nope not found' },
      { rejected: 'Command nope not found' },
    ],
    [
      'a permission refusal',
      { status: 403, contentType: 'text/plain', body: 'Command plugin:window|show not allowed by ACL' },
      { rejected: 'Command plugin:window|show not allowed by ACL' },
    ],
    [
      'a JSON body on another failure status, which stays text',
      { status: 500, contentType: 'application/json', body: '{"code":"A","message":"b"}' },
      { rejected: '{"code":"A","message":"b"}' },
    ],
    ['an empty failure body', { status: 502, body: '', statusText: 'Bad Gateway' }, { rejected: '502 Bad Gateway' }],
  ])('settles %s', async (_name, reply, expected) => {
    const { fn } = fakeFetch(reply);
    const bridge = createBridge({ window: browserWindow(), fetch: fn });
    expect(await settle(bridge.invoke('greet', { name: 'Ada' }))).toStrictEqual(expected);
  });

  it('posts the command with its key and drops undefined arguments', async () => {
    const { fn, calls } = fakeFetch({ status: 200, body: 'null' });
    const bridge = createBridge({ window: browserWindow(), fetch: fn });

    await bridge.invoke('update_playlist', { id: 7, name: 'x', coverUrl: undefined });
    await bridge.invoke('list_ranks');

    expect(calls.map((c) => c.input)).toEqual(['/ipc', '/ipc']);
    expect(calls[0].init.method).toBe('POST');
    expect(calls[0].init.headers).toEqual({ 'Content-Type': 'application/json', 'Quillora-Invoke-Key': KEY });
    expect(JSON.parse(String(calls[0].init.body))).toStrictEqual({
      cmd: 'update_playlist',
      args: { id: 7, name: 'x' },
    });
    expect(JSON.parse(String(calls[1].init.body))).toStrictEqual({ cmd: 'list_ranks', args: {} });
  });

  it('passes a transport failure through unchanged', async () => {
    const failure = new TypeError('Failed to fetch');
    const bridge = createBridge({ window: browserWindow(), fetch: () => Promise.reject(failure) });
    expect(await settle(bridge.invoke('greet'))).toStrictEqual({ rejected: failure });
  });
});

describe('desktop host invoke', () => {
  it.each<[string, unknown, { resolved: unknown } | { rejected: unknown }]>([
    ['a value', '{"status":"ok","value":"Hello, Ada! "}', { resolved: 'Hello, Ada! ' }],
    ['an object value', '{"status":"ok","value":{"os":"windows"}}', { resolved: { os: 'windows' } }],
    ['null for a command without a value', '{"status":"ok","value":null}', { resolved: null }],
    ['null when the value is left out', '{"status":"ok"}', { resolved: null }],
    [
      'an error payload',
      '{"status":"error","value":{"code":"INVALID_INPUT","message":"名称不能为空"}}',
      { rejected: { code: 'INVALID_INPUT', message: '名称不能为空' } },
    ],
    [
      'a refusal as plain text',
      '{"status":"refused","value":"Command nope not found"}',
      { rejected: 'Command nope not found' },
    ],
    ['a reply handed over as an object', { status: 'ok', value: 3 }, { resolved: 3 }],
    ['a reply that is not JSON', 'not json', { rejected: 'Malformed reply to command greet' }],
    [
      'a reply with an unknown status',
      '{"status":"maybe","value":1}',
      { rejected: 'Malformed reply to command greet' },
    ],
    ['a reply that is JSON null', 'null', { rejected: 'Malformed reply to command greet' }],
  ])('settles %s', async (_name, reply, expected) => {
    const { win } = desktopWindow(reply);
    const bridge = createBridge({ window: win });
    expect(await settle(bridge.invoke('greet', { name: 'Ada' }))).toStrictEqual(expected);
  });

  it('posts the command, its arguments and the key as one JSON text', async () => {
    const { win, messages } = desktopWindow('{"status":"ok","value":null}');
    const bridge = createBridge({ window: win });

    await bridge.invoke('plugin:store|get', { rid: 1, key: 'agreement', unused: undefined });
    await bridge.invoke('list_ranks');

    expect(messages.map((m) => JSON.parse(m))).toStrictEqual([
      { cmd: 'plugin:store|get', args: { rid: 1, key: 'agreement' }, key: KEY },
      { cmd: 'list_ranks', args: {}, key: KEY },
    ]);
  });

  it.each<[string, FakeReply, { resolved: unknown } | { rejected: unknown }]>([
    ['a kept value', { status: 200, body: '{"status":"ok","value":[1,2,3]}' }, { resolved: [1, 2, 3] }],
    [
      'a kept error payload',
      { status: 200, body: '{"status":"error","value":{"code":"IO_ERROR","message":"IO 错误: x"}}' },
      { rejected: { code: 'IO_ERROR', message: 'IO 错误: x' } },
    ],
    [
      'a refused fetch',
      { status: 404, statusText: 'Not Found', body: 'no such answer' },
      { rejected: '404 Not Found' },
    ],
  ])('fetches a large answer the host kept: %s', async (_name, kept, expected) => {
    const address = 'http://127.0.0.1:4321/reply/0123456789abcdef0123456789abcdef';
    const { win } = desktopWindow(JSON.stringify({ status: 'fetch', value: address }));
    const { fn, calls } = fakeFetch(kept);
    const bridge = createBridge({ window: win, fetch: fn });
    expect(await settle(bridge.invoke('list_local_tracks'))).toStrictEqual(expected);
    expect(calls.map((c) => c.input)).toStrictEqual([`${address}?key=${encodeURIComponent(KEY)}`]);
  });

  it('fetches large answers one after the other, in the order their replies came', async () => {
    const address = (n: number) => `http://127.0.0.1:4321/reply/${String(n).repeat(32)}`;
    let replies = 0;
    const win: BridgeWindow = {
      __QUILLORA__: { host: 'desktop', key: KEY, window: 'main' },
      webkit: {
        messageHandlers: {
          ipc: { postMessage: async () => JSON.stringify({ status: 'fetch', value: address(++replies) }) },
        },
      },
    };
    const started: string[] = [];
    const finish: Array<() => void> = [];
    const fn: FetchLike = (input) => {
      started.push(input.slice(0, input.indexOf('?')));
      const n = started.length;
      return new Promise((done) =>
        finish.push(() =>
          done({ ok: true, status: 200, text: async () => `{"status":"ok","value":${n}}` } as Response),
        ),
      );
    };
    const bridge = createBridge({ window: win, fetch: fn });
    const first = bridge.invoke('list_downloaded_tracks');
    const second = bridge.invoke('list_local_tracks');
    await new Promise((r) => setTimeout(r, 10));
    expect(started).toStrictEqual([address(1)]);
    finish[0]();
    expect(await first).toBe(1);
    await new Promise((r) => setTimeout(r, 10));
    expect(started).toStrictEqual([address(1), address(2)]);
    finish[1]();
    expect(await second).toBe(2);
  });

  it('rejects when the message handler is missing', async () => {
    const bridge = createBridge({ window: { __QUILLORA__: { host: 'desktop', key: KEY } } });
    expect(await settle(bridge.invoke('greet'))).toStrictEqual({ rejected: NO_HOST_MESSAGE });
  });
});

describe('host detection', () => {
  it.each<[string, unknown, string]>([
    ['browser', { host: 'browser', key: KEY, window: 'main' }, 'browser'],
    ['desktop', { host: 'desktop', key: KEY, window: 'main' }, 'desktop'],
    ['missing descriptor', undefined, 'none'],
    ['unknown host kind', { host: 'electron', key: KEY }, 'none'],
    ['missing key', { host: 'browser' }, 'none'],
    ['empty key', { host: 'browser', key: '' }, 'none'],
  ])('%s', async (_name, descriptor, expected) => {
    const { fn, calls } = fakeFetch({ status: 200, body: 'null' });
    const bridge = createBridge({ window: { __QUILLORA__: descriptor }, fetch: fn });
    expect(bridge.getHost()).toBe(expected);
    if (expected === 'none') {
      expect(await settle(bridge.invoke('greet'))).toStrictEqual({ rejected: NO_HOST_MESSAGE });
      expect(await settle(bridge.listen(resize, () => {}))).toStrictEqual({ rejected: NO_HOST_MESSAGE });
      expect(calls).toHaveLength(0);
    }
  });

  it.each<[string, BridgeWindow, boolean]>([
    ['browser host with test hooks', browserWindow({ test: true }), true],
    ['browser host without test hooks', browserWindow(), false],
    ['browser host with a truthy non-boolean test flag', browserWindow({ test: 'yes' }), false],
    ['desktop host with test hooks', desktopWindow(null, { test: true }).win, true],
    ['desktop host without test hooks', desktopWindow(null).win, false],
  ])('exposes the test handle only for a %s', (_name, win, exposed) => {
    createBridge({ window: win, fetch: fakeFetch({ status: 200, body: 'null' }).fn });
    expect(win.quilloraBridge !== undefined).toBe(exposed);
  });
});

describe('convertFileSrc', () => {
  const path = '/home/ada/Music/新歌 #1&2.mp3';

  it.each<[string, BridgeWindow, string]>([
    [
      'browser',
      browserWindow(),
      `/asset?key=${encodeURIComponent(KEY)}&path=%2Fhome%2Fada%2FMusic%2F%E6%96%B0%E6%AD%8C%20%231%262.mp3`,
    ],
    ['desktop', desktopWindow(null).win, 'asset://localhost/%2Fhome%2Fada%2FMusic%2F%E6%96%B0%E6%AD%8C%20%231%262.mp3'],
    [
      'desktop with its loopback server',
      desktopWindow(null, { loopback: 'http://127.0.0.1:4321' }).win,
      `http://127.0.0.1:4321/asset?key=${encodeURIComponent(KEY)}&path=%2Fhome%2Fada%2FMusic%2F%E6%96%B0%E6%AD%8C%20%231%262.mp3`,
    ],
    [
      'desktop told of a server that is not on loopback',
      desktopWindow(null, { loopback: 'http://example.com:4321' }).win,
      'asset://localhost/%2Fhome%2Fada%2FMusic%2F%E6%96%B0%E6%AD%8C%20%231%262.mp3',
    ],
  ])('addresses a local file for the %s host', (_name, win, expected) => {
    expect(createBridge({ window: win }).convertFileSrc(path)).toBe(expected);
  });

  it('round-trips the path through the browser address', () => {
    const address = createBridge({ window: browserWindow() }).convertFileSrc(path);
    const query = new URL(address, 'http://127.0.0.1/').searchParams;
    expect(query.get('key')).toBe(KEY);
    expect(query.get('path')).toBe(path);
  });
});

describe('browser host events', () => {
  function browserBridge(reportError: (error: unknown) => void = () => {}) {
    return createBridge({ window: browserWindow(), EventSource: FakeEventSource, reportError });
  }

  function message(event: string, payload: unknown) {
    return JSON.stringify({ event, payload });
  }

  it('opens one stream, lazily, on the first listen', async () => {
    const bridge = browserBridge();
    expect(FakeEventSource.instances).toHaveLength(0);

    await bridge.listen(resize, () => {});
    await bridge.listen(windowState, () => {});

    expect(FakeEventSource.instances.map((s) => s.url)).toEqual(['/events?key=' + encodeURIComponent(KEY)]);
  });

  it('dispatches to the handlers of the event name, in registration order', async () => {
    const bridge = browserBridge();
    const seen: string[] = [];
    await bridge.listen('music-scan-progress', (e) => seen.push(`first:${JSON.stringify(e)}`));
    await bridge.listen('music-cache-progress', () => seen.push('other'));
    await bridge.listen('music-scan-progress', (e) => seen.push(`second:${JSON.stringify(e.payload)}`));

    FakeEventSource.instances[0].emit(message('music-scan-progress', { scanned: 3 }));

    expect(seen).toEqual(['first:{"event":"music-scan-progress","payload":{"scanned":3}}', 'second:{"scanned":3}']);
  });

  it("hands each handler its event's payload as the contract types it, and takes no other name", async () => {
    const bridge = browserBridge();
    const widths: number[] = [];
    await bridge.listen(resize, ({ payload }) => widths.push(payload.width));
    // @ts-expect-error a name outside the contract: no payload type, so no listener
    await bridge.listen('no-such-event', () => {});

    FakeEventSource.instances[0].emit(message(resize, { width: 1330, height: 830 }));

    expect(widths).toEqual([1330]);
  });

  it('stops calling a handler after its unlisten, and unlisten twice is harmless', async () => {
    const bridge = browserBridge();
    const seen: string[] = [];
    const same = () => seen.push('shared');
    const unlistenFirst = await bridge.listen(resize, same);
    await bridge.listen(resize, same);
    const source = FakeEventSource.instances[0];

    source.emit(message(resize, 1));
    unlistenFirst();
    unlistenFirst();
    source.emit(message(resize, 2));

    expect(seen).toEqual(['shared', 'shared', 'shared']);
  });

  it('skips a handler that an earlier handler removed during the same dispatch', async () => {
    const bridge = browserBridge();
    const seen: string[] = [];
    let unlistenSecond: () => void = () => {};
    await bridge.listen(resize, () => {
      seen.push('first');
      unlistenSecond();
    });
    unlistenSecond = await bridge.listen(resize, () => seen.push('second'));

    FakeEventSource.instances[0].emit(message(resize, null));

    expect(seen).toEqual(['first']);
  });

  it('keeps dispatching when a handler throws, and reports the error', async () => {
    const reported: unknown[] = [];
    const bridge = browserBridge((error) => reported.push(error));
    const seen: string[] = [];
    const failure = new Error('handler failed');
    await bridge.listen(resize, () => {
      throw failure;
    });
    await bridge.listen(resize, () => seen.push('after'));

    FakeEventSource.instances[0].emit(message(resize, null));

    expect(seen).toEqual(['after']);
    expect(reported).toEqual([failure]);
  });

  it.each<[string, unknown]>([
    ['text that is not JSON', 'not json'],
    ['JSON without an event name', '{"payload":1}'],
    ['JSON that is not an object', '"e"'],
    ['data that is not text', { event: 'e' }],
  ])('ignores a message of %s', async (_name, data) => {
    const bridge = browserBridge();
    const handler = vi.fn();
    await bridge.listen(resize, handler);

    FakeEventSource.instances[0].emit(data);

    expect(handler).not.toHaveBeenCalled();
  });
});

describe('desktop host events', () => {
  it('installs the host callback before any listen and dispatches through it', async () => {
    const { win } = desktopWindow(null);
    const bridge = createBridge({ window: win, EventSource: FakeEventSource });
    expect(typeof win.__QUILLORA_EVENT__).toBe('function');

    // An event before any listener is dropped without an error.
    win.__QUILLORA_EVENT__!('music-cache-progress', { percent: 1 });

    const seen: unknown[] = [];
    const unlisten = await bridge.listen('music-cache-progress', (e) => seen.push(e));
    await bridge.listen('music-cache-progress', (e) => seen.push(e.payload));
    win.__QUILLORA_EVENT__!('music-cache-progress', { percent: 50 });
    unlisten();
    win.__QUILLORA_EVENT__!('music-cache-progress', { percent: 100 });

    expect(seen).toEqual([
      { event: 'music-cache-progress', payload: { percent: 50 } },
      { percent: 50 },
      { percent: 100 },
    ]);
    expect(FakeEventSource.instances).toHaveLength(0);
  });

  it('does not install the host callback for the browser host', () => {
    const win = browserWindow();
    createBridge({ window: win, EventSource: FakeEventSource });
    expect(win.__QUILLORA_EVENT__).toBeUndefined();
  });
});
