import type { InvokeArgs } from './bridge';

/**
 * Commands of the framework's core areas and plugins that some window of the
 * program is granted. A command outside this table is refused by the host
 * with "Command {} not allowed by ACL", so typing the names here turns such
 * a mistake into a compile error. Which of them a given window may call is
 * decided by the host, not by this table.
 */
export const PLUGIN_COMMANDS = {
  app: ['bundle_type', 'identifier', 'name', 'register_listener', 'remove_listener', 'version'],
  event: ['emit', 'emit_to', 'listen', 'unlisten'],
  image: ['from_bytes', 'from_path', 'new', 'rgba', 'size'],
  menu: [
    'append', 'create_default', 'get', 'insert', 'is_checked', 'is_enabled', 'items', 'new',
    'popup', 'prepend', 'remove', 'remove_at', 'set_accelerator', 'set_as_app_menu',
    'set_as_help_menu_for_nsapp', 'set_as_window_menu', 'set_as_windows_menu_for_nsapp',
    'set_checked', 'set_enabled', 'set_icon', 'set_text', 'text',
  ],
  path: [
    'basename', 'dirname', 'extname', 'is_absolute', 'join', 'normalize', 'resolve',
    'resolve_directory',
  ],
  resources: ['close'],
  tray: [
    'get_by_id', 'new', 'remove_by_id', 'set_icon', 'set_icon_as_template', 'set_menu',
    'set_show_menu_on_left_click', 'set_temp_dir_path', 'set_title', 'set_tooltip', 'set_visible',
  ],
  webview: ['get_all_webviews', 'internal_toggle_devtools', 'webview_position', 'webview_size'],
  window: [
    'available_monitors', 'current_monitor', 'cursor_position', 'get_all_windows',
    'inner_position', 'inner_size', 'internal_toggle_maximize', 'is_always_on_top',
    'is_closable', 'is_decorated', 'is_enabled', 'is_focused', 'is_fullscreen',
    'is_maximizable', 'is_maximized', 'is_minimizable', 'is_minimized', 'is_resizable',
    'is_visible', 'monitor_from_point', 'outer_position', 'outer_size', 'primary_monitor',
    'scale_factor', 'theme', 'title',
    'close', 'start_dragging', 'hide', 'maximize', 'minimize', 'toggle_maximize',
    'set_always_on_top', 'show',
  ],
  log: ['log'],
  dialog: ['message', 'open', 'save'],
  notification: [
    'batch', 'cancel', 'check_permissions', 'create_channel', 'delete_channel', 'get_active',
    'get_pending', 'is_permission_granted', 'list_channels', 'notify', 'permission_state',
    'register_action_types', 'register_listener', 'remove_active', 'request_permission', 'show',
  ],
  opener: ['open_url', 'reveal_item_in_dir'],
  process: ['exit', 'restart'],
  store: [
    'clear', 'delete', 'entries', 'get', 'get_store', 'has', 'keys', 'length', 'load', 'reload',
    'reset', 'save', 'set', 'values',
  ],
  updater: ['check', 'download', 'download_and_install', 'install'],
  'global-shortcut': ['is_registered', 'register', 'unregister'],
} as const;

export type PluginName = keyof typeof PLUGIN_COMMANDS;
export type PluginCommandName<P extends PluginName> = (typeof PLUGIN_COMMANDS)[P][number];

/** The IPC key of a plugin command, e.g. "plugin:store|get". */
export function pluginCommand<P extends PluginName>(plugin: P, command: PluginCommandName<P>): string {
  return `plugin:${plugin}|${command}`;
}

export type InvokeFn = <T = unknown>(cmd: string, args?: InvokeArgs) => Promise<T>;

/** Binds `invokePlugin` to one bridge's `invoke`. */
export function makeInvokePlugin(invoke: InvokeFn) {
  return function invokePlugin<T = unknown, P extends PluginName = PluginName>(
    plugin: P,
    command: PluginCommandName<P>,
    args?: InvokeArgs,
  ): Promise<T> {
    return invoke<T>(pluginCommand(plugin, command), args);
  };
}
