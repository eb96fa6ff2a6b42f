import type { HostDescriptor } from './generated/contract';

/**
 * What the back end tells the page about itself. The host writes this object
 * inline into every HTML page it serves, ahead of all other scripts, so it is
 * in place before any module of the page runs.
 */
export type { HostDescriptor };
export type HostKind = HostDescriptor['host'];

/** Handler of the WebKit script message channel named "ipc". */
export interface WebkitIpcHandler {
  postMessage(message: string): Promise<unknown>;
}

export interface BridgeWindow {
  __QUILLORA__?: unknown;
  __QUILLORA_EVENT__?: (event: string, payload: unknown) => void;
  webkit?: { messageHandlers?: { ipc?: WebkitIpcHandler; mediaControls?: { postMessage(message: string): unknown } } };
  quilloraBridge?: unknown;
}

/**
 * Validates the injected descriptor. Anything malformed counts as "no host":
 * a page opened from the development server or from a stray file then fails
 * every call cleanly instead of sending requests without a key.
 */
export function readHostDescriptor(value: unknown): HostDescriptor | null {
  if (typeof value !== 'object' || value === null) return null;
  const { host, key, window: label, test, serviceBase, loopback } = value as Record<string, unknown>;
  if (host !== 'browser' && host !== 'desktop') return null;
  if (typeof key !== 'string' || key === '') return null;
  return {
    host,
    key,
    window: typeof label === 'string' ? label : 'main',
    test: test === true,
    ...(typeof serviceBase === 'string' && serviceBase !== '' ? { serviceBase } : {}),
    ...(host === 'desktop' && typeof loopback === 'string' && /^http:\/\/127\.0\.0\.1:\d+$/.test(loopback)
      ? { loopback }
      : {}),
  };
}
