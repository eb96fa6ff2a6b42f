import { getHost } from '../platform';

/** Placeholder of the desktop-lyrics page until the lyrics view exists. */
export function DesktopLyricsPage() {
  return (
    <main className="flex h-full items-center justify-center" data-host={getHost()}>
      <p className="text-2xl">桌面歌词</p>
    </main>
  );
}
