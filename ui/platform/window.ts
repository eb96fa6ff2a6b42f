import type { ListenFn, UnlistenFn } from './bridge';
import { BACKEND_EVENTS } from './generated/contract';
import type { InvokePluginFn } from './plugins';

/** The page's own window. Every call acts on the window the page runs in. */
export interface AppWindow {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  startDragging(): Promise<void>;
  isMaximized(): Promise<boolean>;
  /** Called after the window changed size or state, and after the page's own maximise or restore. */
  onResized(handler: () => void): Promise<UnlistenFn>;
}

export function makeAppWindow(invokePlugin: InvokePluginFn, listen: ListenFn): AppWindow {
  // A host may change the size without telling (the browser host has no real
  // window), so the page's own toggles notify the same handlers.
  const local = new Set<() => void>();
  return {
    async minimize() {
      await invokePlugin('window', 'minimize');
    },
    async toggleMaximize() {
      await invokePlugin('window', 'toggle_maximize');
      for (const handler of [...local]) handler();
    },
    async close() {
      await invokePlugin('window', 'close');
    },
    async startDragging() {
      await invokePlugin('window', 'start_dragging');
    },
    isMaximized: () => invokePlugin('window', 'is_maximized'),
    async onResized(handler) {
      local.add(handler);
      const stops: UnlistenFn[] = [];
      for (const event of [BACKEND_EVENTS.resize, BACKEND_EVENTS.windowState]) {
        try {
          stops.push(await listen(event, () => handler()));
        } catch {
          // A host without the event: the others still tell.
        }
      }
      return () => {
        local.delete(handler);
        for (const stop of stops) stop();
      };
    },
  };
}
