import type { ListenFn, UnlistenFn } from './bridge';
import {
  BACKEND_EVENTS,
  type MediaControlRequest,
  type MediaControlsState,
  type NotificationOptions,
  type ShortcutEvent,
} from './generated/contract';
import type { InvokePluginFn } from './plugins';

/** The global-shortcut plugin: one host event carries every press, dispatched here by key. */
export function makeGlobalShortcuts(invokePlugin: InvokePluginFn, listen: ListenFn) {
  const handlers = new Map<string, (event: ShortcutEvent) => void>();
  let subscription: Promise<UnlistenFn> | null = null;
  const subscribe = () => {
    subscription ??= listen(BACKEND_EVENTS.globalShortcut, ({ payload }) => {
      handlers.get(payload.shortcut)?.(payload);
    }).catch((error: unknown) => {
      subscription = null;
      throw error;
    });
    return subscription;
  };
  return {
    isRegistered: (shortcut: string) => invokePlugin('global-shortcut', 'is_registered', { shortcut }),
    async register(shortcut: string, handler: (event: ShortcutEvent) => void) {
      await subscribe();
      await invokePlugin('global-shortcut', 'register', { shortcuts: [shortcut] });
      handlers.set(shortcut, handler);
    },
    async unregister(shortcut: string) {
      handlers.delete(shortcut);
      await invokePlugin('global-shortcut', 'unregister', { shortcuts: [shortcut] });
    },
  };
}
export type GlobalShortcuts = ReturnType<typeof makeGlobalShortcuts>;

/** The notification plugin. */
export function makeNotifications(invokePlugin: InvokePluginFn) {
  return {
    isPermissionGranted: () => invokePlugin('notification', 'is_permission_granted'),
    requestPermission: () => invokePlugin('notification', 'request_permission'),
    async sendNotification(options: NotificationOptions) {
      await invokePlugin('notification', 'notify', { options });
    },
  };
}
export type Notifications = ReturnType<typeof makeNotifications>;

export interface MediaControls {
  publish(state: MediaControlsState): void;
  onRequest(handler: (request: MediaControlRequest) => void): Promise<UnlistenFn>;
}

/**
 * The desktop host's media controls: one media player on the session bus for the whole run,
 * fed by the page through the message handler "mediaControls"; null in other hosts.
 */
export function makeMediaControls(
  handler: { postMessage(message: string): unknown } | undefined,
  listen: ListenFn,
): MediaControls | null {
  if (!handler) return null;
  return {
    publish(state) {
      try {
        void handler.postMessage(JSON.stringify(state));
      } catch {
        // The view is going away; the controls go with it.
      }
    },
    onRequest: (handle) => listen(BACKEND_EVENTS.mediaControl, ({ payload }) => handle(payload)),
  };
}
