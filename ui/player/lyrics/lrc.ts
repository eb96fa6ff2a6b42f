// Timed lyrics in the LRC form: "[mm:ss.xx]text" lines and a few metadata tags. Shared by the
// main page and the desktop-lyrics page.

export interface LyricLine {
  /** Seconds from the start of the song. */
  time: number;
  text: string;
}

export interface LyricMeta {
  title?: string;
  artist?: string;
  album?: string;
  offset?: number;
}

export interface ParsedLyrics {
  meta: LyricMeta;
  lines: LyricLine[];
}

const META_LINE = /^\[(ti|ar|al|by|offset):(.+)\]$/i;
const TIME_TAG = /\[(\d{1,3}):(\d{2})(?:[.:](\d{1,3}))?\]/g;

function parseOffset(value: string): number {
  const match = /^[+-]?\d+/.exec(value);
  return match ? Number.parseInt(match[0], 10) : 0;
}

export function parseLrc(text: string | null | undefined): ParsedLyrics {
  const meta: LyricMeta = {};
  const lines: LyricLine[] = [];
  if (!text || text.trim() === '') return { meta, lines };

  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (line === '') continue;

    const tag = META_LINE.exec(line);
    if (tag) {
      const value = tag[2].trim();
      switch (tag[1].toLowerCase()) {
        case 'ti':
          meta.title = value;
          break;
        case 'ar':
          meta.artist = value;
          break;
        case 'al':
          meta.album = value;
          break;
        case 'offset':
          meta.offset = parseOffset(value);
          break;
        default:
          break; // "by": the file's author, not shown
      }
      continue;
    }

    const times: number[] = [];
    for (const m of line.matchAll(TIME_TAG)) {
      const millis = m[3] ? Number.parseInt(m[3].padEnd(3, '0'), 10) : 0;
      times.push(Number.parseInt(m[1], 10) * 60 + Number.parseInt(m[2], 10) + millis / 1000);
    }
    const body = line.replace(TIME_TAG, '').trim();
    if (times.length > 0) {
      for (const time of times) lines.push({ time, text: body });
    } else if (body !== '') {
      lines.push({ time: 0, text: body });
    }
  }

  // Array.prototype.sort is stable: equal times keep the order they were written in.
  lines.sort((a, b) => a.time - b.time);
  return { meta, lines };
}

/** The index of the line sung at `position` seconds: the last line that has started; -1 before the first. */
export function findCurrentLine(lines: readonly LyricLine[], position: number): number {
  let current = -1;
  for (let i = 0; i < lines.length; i++) {
    if (lines[i].time <= position) current = i;
    else break;
  }
  return current;
}
