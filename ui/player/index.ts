export { DesktopLyricsPage } from './DesktopLyricsPage';
export { PlayerBar } from './bar/PlayerBar';
export { usePlayerKeys } from './engine/usePlayerKeys';
export { findCurrentLine, parseLrc, type LyricLine, type ParsedLyrics } from './lyrics/lrc';
export { pressedToPlay } from './engine/loadAhead';
