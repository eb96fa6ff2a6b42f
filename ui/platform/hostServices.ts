import type { EventHandler, UnlistenFn } from './bridge';
import type { InvokePluginFn } from './plugins';

/** Event the host sends when a registered global shortcut is pressed or released. */
export const GLOBAL_SHORTCUT_EVENT = 'quillora://global-shortcut';

export interface ShortcutEvent {
  shortcut: string;
  state: 'Pressed' | 'Released' | string;
}

type ListenFn = (event: string, handler: EventHandler) => Promise<UnlistenFn>;

/** The global-shortcut plugin: one host event carries every press, dispatched here by key. */
export function makeGlobalShortcuts(invokePlugin: InvokePluginFn, listen: ListenFn) {
  const handlers = new Map<string, (event: ShortcutEvent) => void>();
  let subscription: Promise<UnlistenFn> | null = null;
  const subscribe = () => {
    subscription ??= listen(GLOBAL_SHORTCUT_EVENT, (e) => {
      const payload = e.payload as ShortcutEvent | null;
      if (payload && typeof payload.shortcut === 'string') handlers.get(payload.shortcut)?.(payload);
    }).catch((error: unknown) => {
      subscription = null;
      throw error;
    });
    return subscription;
  };
  return {
    isRegistered: async (shortcut: string) =>
      (await invokePlugin('global-shortcut', 'is_registered', { shortcut })) === true,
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
    isPermissionGranted: async () => (await invokePlugin('notification', 'is_permission_granted')) === true,
    requestPermission: async () => String(await invokePlugin('notification', 'request_permission')),
    sendNotification: (options: { title: string; body: string }) =>
      invokePlugin('notification', 'notify', { options }) as Promise<void>,
  };
}
export type Notifications = ReturnType<typeof makeNotifications>;
