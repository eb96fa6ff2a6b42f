// What the player does beside the audio element: the now-playing notification, the media keys
// as global shortcuts, and the keys of the window.

export interface NotifiableTrack {
  title?: string | null;
  artistName?: string | null;
  album?: string | null;
}

export const NOW_PLAYING_TITLE = '正在播放';

/** Who a track is by, as the player bar's second line shows it. */
export function trackByline(track: NotifiableTrack): string {
  return track.artistName || track.album || '本地音乐';
}

export function nowPlayingBody(track: NotifiableTrack): string {
  return `${trackByline(track)} - ${track.title || '未知歌曲'}`;
}

/** The notification plugin as the engine uses it. */
export interface Notifier {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<string>;
  sendNotification(options: { title: string; body: string }): void | Promise<void>;
}

/** Shows the now-playing notification, asking for permission first when needed. Never throws. */
export async function notifyNowPlaying(notifier: Notifier, track: NotifiableTrack): Promise<void> {
  try {
    let granted = await notifier.isPermissionGranted();
    if (!granted) granted = (await notifier.requestPermission()) === 'granted';
    if (granted) await notifier.sendNotification({ title: NOW_PLAYING_TITLE, body: nowPlayingBody(track) });
  } catch {
    // A desktop without a notification service: nothing to show.
  }
}

/** The global-shortcut plugin as the engine uses it. */
export interface ShortcutHost {
  isRegistered(shortcut: string): Promise<boolean>;
  register(shortcut: string, handler: (event: { shortcut: string; state: string }) => void): Promise<void>;
  unregister(shortcut: string): Promise<void>;
}

export const MEDIA_KEYS = ['MediaPlayPause', 'MediaNextTrack', 'MediaPreviousTrack'] as const;
export type MediaKey = (typeof MEDIA_KEYS)[number];

/**
 * Registers the media keys that nobody holds yet. The handlers act on presses only and only
 * until the returned function is called, which also releases the keys.
 */
export async function registerMediaKeys(
  host: ShortcutHost,
  actions: Record<MediaKey, () => void>,
): Promise<() => Promise<void>> {
  let active = true;
  for (const key of MEDIA_KEYS) {
    let taken: boolean;
    try {
      taken = await host.isRegistered(key);
    } catch {
      break; // the plugin cannot be asked: leave the remaining keys alone
    }
    if (taken) continue;
    try {
      await host.register(key, (event) => {
        if (active && event.state === 'Pressed') actions[key]();
      });
    } catch {
      // held by another program, or not a key this desktop knows
    }
  }
  return async () => {
    active = false;
    await Promise.all(MEDIA_KEYS.map((key) => host.unregister(key).catch(() => undefined)));
  };
}

export type WindowKeyAction = 'toggle' | 'previous' | 'next';

interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

function isTextTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as HTMLElement).tagName !== 'string') return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable === true;
}

/** What a key press in the window does to the player, or null when it is not the player's. */
export function windowKeyAction(event: KeyLike, hasCurrentTrack: boolean): WindowKeyAction | null {
  if (!hasCurrentTrack || isTextTarget(event.target)) return null;
  if (event.key === ' ' || event.code === 'Space') return event.ctrlKey || event.metaKey ? null : 'toggle';
  if (event.ctrlKey || event.metaKey) {
    if (event.key === 'ArrowLeft') return 'previous';
    if (event.key === 'ArrowRight') return 'next';
  }
  return null;
}
