import type { InvokeArgs } from './bridge';
import { PLUGIN_GRANTS } from './generated/backendTables';
import type { PluginCalls } from './generated/contract';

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

/**
 * The argument object and the answer of each plugin command the page calls come from the back
 * end's descriptors beside its plugins (`PluginCalls` of the generated contract, whose generator
 * refuses a command no window is granted); a granted command not described there takes any
 * arguments and answers `unknown`, which its caller has to look at before use.
 */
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
