/**
 * The only module of the page that talks to the back end. Everything else
 * calls these functions and never reaches for fetch, EventSource or the WebKit
 * message handlers itself, so the two hosts (a browser talking HTTP to the
 * local service, or the desktop web view) stay interchangeable.
 */
import { createBridge } from './bridge';
import type { BridgeWindow } from './host';
import { makeInvokePlugin } from './plugins';
import { makeMediaControls } from './hostServices';
import { makeAppWindow } from './window';

export type { Bridge, BridgeEnvironment, BridgeEvent, EventHandler, InvokeArgs, ListenFn, UnlistenFn } from './bridge';
export { createBridge, NO_HOST_MESSAGE } from './bridge';
export type { HostDescriptor, HostKind } from './host';
export { getErrorMessage, parseCommandError, type ErrorPayload } from './errors';
export {
  makeInvokePlugin,
  PLUGIN_COMMANDS,
  PLUGIN_GRANTS,
  pluginCommand,
  type InvokeFn,
  type InvokePluginFn,
  type PluginCommandName,
  type PluginName,
} from './plugins';
export { OWN_COMMANDS } from './generated/backendTables';
/** The back end's contract: its records, each command's arguments and answer, and its events. */
export { BACKEND_EVENTS } from './generated/contract';
export type * from './generated/contract';
export { openStoreFile, type StoreFile } from './store';
export { makeAppWindow, type AppWindow } from './window';

const pageWindow = (typeof window !== 'undefined' ? window : globalThis) as unknown as BridgeWindow;

const bridge = createBridge({
  window: pageWindow,
  // Looked up on each call rather than captured, so the page always uses the
  // environment's current implementation.
  fetch: (input, init) => globalThis.fetch(input, init),
  EventSource: typeof EventSource !== 'undefined' ? EventSource : undefined,
});

export const invoke = bridge.invoke;
export const listen = bridge.listen;
export const convertFileSrc = bridge.convertFileSrc;
export const getHost = bridge.getHost;
/** The host's descriptor (window label, host kind), or null without a host. */
export const hostDescriptor = bridge.descriptor;
export const invokePlugin = makeInvokePlugin(invoke);
/** The page's own window; null when the page runs without a host. */
export const appWindow = bridge.descriptor ? makeAppWindow(invokePlugin, listen) : null;
/** The desktop's media controls (MPRIS); null outside the desktop host. */
export const mediaControls =
  bridge.descriptor?.host === 'desktop'
    ? makeMediaControls(pageWindow.webkit?.messageHandlers?.mediaControls, listen)
    : null;
export {
  makeGlobalShortcuts,
  makeMediaControls,
  makeNotifications,
  type GlobalShortcuts,
  type MediaControls,
  type Notifications,
} from './hostServices';
