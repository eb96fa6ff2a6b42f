import type { Client } from '../player/api';

/** The native folder chooser: one folder, or null when the user cancelled. */
export async function chooseFolder(client: Client): Promise<string | null> {
  const answer: unknown = await client.plugins.invokePlugin('dialog', 'open', {
    options: { directory: true, multiple: false },
  });
  if (typeof answer === 'string') return answer;
  if (Array.isArray(answer) && typeof answer[0] === 'string') return answer[0];
  return null;
}
