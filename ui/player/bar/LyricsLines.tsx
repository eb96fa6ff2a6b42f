import { useEffect, useMemo, useRef } from 'react';
import { findCurrentLine, parseLrc } from '../lyrics/lrc';

interface LyricsLinesProps {
  lyric: string | null | undefined;
  currentTime: number;
  autoScroll: boolean;
  /** Changes of this scroll the current line to the middle again (the drawer's opening). */
  scrollKey?: unknown;
  className?: string;
}

/** Timed lyrics with the current line highlighted and kept in the middle. */
export function LyricsLines({ lyric, currentTime, autoScroll, scrollKey, className }: LyricsLinesProps) {
  const lines = useMemo(() => parseLrc(lyric).lines, [lyric]);
  const current = findCurrentLine(lines, currentTime);
  const rows = useRef<Array<HTMLDivElement | null>>([]);

  useEffect(() => {
    if (!autoScroll || current < 0) return;
    rows.current[current]?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
  }, [current, autoScroll, scrollKey]);

  if (lines.length === 0) return null;
  return (
    <div className={className}>
      <div className="lyrics-pad" />
      {lines.map((line, i) => (
        <div
          key={i}
          ref={(el) => {
            rows.current[i] = el;
          }}
          className="lyrics-line"
          data-state={i === current ? 'current' : i < current ? 'past' : 'future'}
        >
          {line.text || '\u00a0'}
        </div>
      ))}
      <div className="lyrics-pad" />
    </div>
  );
}

export function hasLyrics(lyric: string | null | undefined): boolean {
  return parseLrc(lyric).lines.length > 0;
}
