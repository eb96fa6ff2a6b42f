import { invokePlugin, listen } from '../platform';
import { DesktopLyricsView, type DesktopLyricsDeps } from './lyrics/DesktopLyricsView';
import './lyrics/desktopLyrics.css';

const deps: DesktopLyricsDeps = {
  listen: (event, handler) => listen(event, (e) => handler(e.payload)),
  // Window commands act on the calling window: this asks for the page's own window.
  showWindow: () => invokePlugin('window', 'show'),
};

/** The desktop-lyrics page: lyrics of the main window's track, fed by "lyrics-sync". */
export function DesktopLyricsPage() {
  return <DesktopLyricsView deps={deps} />;
}
