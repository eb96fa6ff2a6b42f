import type { ErrorPayload } from './generated/contract';

/**
 * The error form every page shows: a pair of texts. Own commands reject with
 * this object as the back end sends it; refusals of the IPC layer (unknown
 * command, bad arguments, permission denied) arrive as plain texts and are
 * given the code "UNKNOWN".
 */
export type { ErrorPayload };

const UNKNOWN = 'UNKNOWN';

function isText(value: unknown): value is string {
  return typeof value === 'string';
}

/**
 * Reads a text as a JSON error pair. Returns null unless the text is JSON
 * whose `code` and `message` are both present and non-empty, so that ordinary
 * texts (and JSON that only happens to parse, like "42") stay plain messages.
 */
function readJsonPayload(text: string): ErrorPayload | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null) return null;
  const { code, message } = parsed as { code?: unknown; message?: unknown };
  if (!code || !message) return null;
  return { code: String(code), message: String(message) };
}

/** Turns the rejection value of a command into its code and message. */
export function parseCommandError(err: unknown): ErrorPayload {
  if (typeof err === 'object' && err !== null) {
    const { code, message } = err as { code?: unknown; message?: unknown };
    if (isText(code) && isText(message)) return { code, message };
  }

  if (err instanceof Error && isText(err.message)) {
    return readJsonPayload(err.message) ?? { code: UNKNOWN, message: err.message };
  }

  const text = isText(err) ? err : String(err);
  return readJsonPayload(text) ?? { code: UNKNOWN, message: text };
}

/** The message that every page shows for a failed command. */
export function getErrorMessage(err: unknown): string {
  return parseCommandError(err).message;
}
