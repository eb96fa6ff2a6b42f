import type { Client } from '../api';

/** What the native chooser is asked for: one file of the filter's kinds, or one folder. */
export interface ChooseOptions {
  title: string;
  /** A folder instead of a file. */
  directory?: boolean;
  /** The files offered, e.g. { name: '图片', extensions: ['png', 'jpg'] }; every file without one. */
  filter?: { name: string; extensions: string[] };
  /** Where it opens: the folder a field names now (the home folder without one). */
  current?: string;
}

/**
 * The native chooser for one file or one folder; null when the user cancelled. Hosts answer with
 * the path, a list of one path, or nothing.
 */
export async function chooseOne(
  client: Client,
  { title, directory = false, filter, current = '' }: ChooseOptions,
): Promise<string | null> {
  const defaultPath = current.trim();
  const answer: unknown = await client.plugins.invokePlugin('dialog', 'open', {
    options: {
      title,
      multiple: false,
      directory,
      ...(filter ? { filters: [filter] } : {}),
      ...(defaultPath ? { defaultPath } : {}),
    },
  });
  if (Array.isArray(answer)) return typeof answer[0] === 'string' ? answer[0] : null;
  return typeof answer === 'string' && answer !== '' ? answer : null;
}
