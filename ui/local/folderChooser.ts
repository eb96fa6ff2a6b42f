import type { Client } from '../api';

/**
 * The native folder chooser: one folder, or null when the user cancelled. It is titled `title`
 * and opens in `current`, the folder the field names now (the home folder without one).
 */
export async function chooseFolder(client: Client, title: string, current: string): Promise<string | null> {
  const defaultPath = current.trim();
  const answer: unknown = await client.plugins.invokePlugin('dialog', 'open', {
    options: { title, directory: true, multiple: false, ...(defaultPath ? { defaultPath } : {}) },
  });
  if (typeof answer === 'string') return answer;
  if (Array.isArray(answer) && typeof answer[0] === 'string') return answer[0];
  return null;
}
