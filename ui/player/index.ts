export { DesktopLyricsPage } from './DesktopLyricsPage';
