import type { InvokeArgs } from './bridge';
import { PLUGIN_GRANTS } from './generated/backendTables';
import type { UpdateInfo } from './generated/contract';

export { PLUGIN_GRANTS };

export type PluginName = keyof typeof PLUGIN_GRANTS;
export type PluginCommandName<P extends PluginName> = keyof (typeof PLUGIN_GRANTS)[P] & string;

/**
 * Commands of the framework's core areas and plugins that some window of the
 * program is granted, by area. The table is generated from the back end's
 * resolved grants, so a command the host would refuse with "Command {} not
 * allowed by ACL" is a compile error here. Which window may call which
 * command is still decided by the host.
 */
export const PLUGIN_COMMANDS = Object.fromEntries(
  Object.entries(PLUGIN_GRANTS).map(([area, commands]) => [area, Object.keys(commands)]),
) as { [P in PluginName]: PluginCommandName<P>[] };

/** The IPC key of a plugin command, e.g. "plugin:store|get". */
export function pluginCommand<P extends PluginName>(plugin: P, command: PluginCommandName<P>): string {
  return `plugin:${plugin}|${command}`;
}

export type InvokeFn = <T = unknown>(cmd: string, args?: InvokeArgs) => Promise<T>;

/** The options of the dialog plugin's file and folder chooser. */
export interface OpenDialogOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
}

/**
 * The argument object and the answer of each plugin command the page calls, as the host's
 * plugins read and write them. Every name here must be granted to some window (checked below
 * against the generated grants); a granted command not listed takes any arguments and answers
 * `unknown`, which its caller has to look at before use.
 */
interface PluginCalls {
  app: { version: [undefined, string] };
  dialog: { open: [{ options: OpenDialogOptions }, string | string[] | null] };
  'global-shortcut': {
    is_registered: [{ shortcut: string }, boolean];
    register: [{ shortcuts: string[] }, null];
    unregister: [{ shortcuts: string[] }, null];
  };
  notification: {
    is_permission_granted: [undefined, boolean];
    request_permission: [undefined, string];
    notify: [{ options: { title: string; body: string } }, null];
  };
  opener: { open_url: [{ url: string }, null] };
  process: { exit: [{ code: number }, null]; restart: [undefined, null] };
  store: {
    load: [{ path: string }, number];
    get: [{ rid: number; key: string }, [unknown, boolean]];
    set: [{ rid: number; key: string; value: unknown }, null];
    save: [{ rid: number }, null];
  };
  updater: { check: [undefined, UpdateInfo | null]; download_and_install: [{ rid: number }, null] };
  window: {
    minimize: [undefined, null];
    toggle_maximize: [undefined, null];
    close: [undefined, null];
    start_dragging: [undefined, null];
    show: [undefined, null];
    is_maximized: [undefined, boolean];
  };
}

// A name in PluginCalls that no window is granted fails here, by name.
type Ungranted = {
  [P in keyof PluginCalls]: P extends PluginName ? Exclude<keyof PluginCalls[P], PluginCommandName<P>> : P;
}[keyof PluginCalls];
const everyCallGranted: [Ungranted] extends [never] ? true : Ungranted = true;
void everyCallGranted;

type Call<P extends PluginName, C extends PluginCommandName<P>> = P extends keyof PluginCalls
  ? C extends keyof PluginCalls[P]
    ? PluginCalls[P][C]
    : [InvokeArgs | undefined, unknown]
  : [InvokeArgs | undefined, unknown];
/** The argument object of a plugin command (none for those that take none). */
export type PluginArgs<P extends PluginName, C extends PluginCommandName<P>> = Call<P, C>[0];
/** What a plugin command answers. */
export type PluginAnswer<P extends PluginName, C extends PluginCommandName<P>> = Call<P, C>[1];
type PluginCallArgs<P extends PluginName, C extends PluginCommandName<P>> = [PluginArgs<P, C>] extends [undefined]
  ? []
  : undefined extends PluginArgs<P, C>
    ? [args?: PluginArgs<P, C>]
    : [args: PluginArgs<P, C>];

/** Binds `invokePlugin` to one bridge's `invoke`. */
export function makeInvokePlugin(invoke: InvokeFn) {
  return function invokePlugin<P extends PluginName, C extends PluginCommandName<P>>(
    plugin: P,
    command: C,
    ...args: PluginCallArgs<P, C>
  ): Promise<PluginAnswer<P, C>> {
    return invoke<PluginAnswer<P, C>>(pluginCommand(plugin, command), args[0] as InvokeArgs | undefined);
  };
}

export type InvokePluginFn = ReturnType<typeof makeInvokePlugin>;
