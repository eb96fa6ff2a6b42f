import type { InvokeArgs } from './bridge';
import { PLUGIN_GRANTS } from './generated/backendTables';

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

/** Binds `invokePlugin` to one bridge's `invoke`. */
export function makeInvokePlugin(invoke: InvokeFn) {
  // The answer's type is given by the caller, e.g. `const rid: number = await invokePlugin(...)`.
  return function invokePlugin<P extends PluginName>(
    plugin: P,
    command: PluginCommandName<P>,
    args?: InvokeArgs,
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
  ): Promise<any> {
    return invoke(pluginCommand(plugin, command), args);
  };
}

export type InvokePluginFn = ReturnType<typeof makeInvokePlugin>;
