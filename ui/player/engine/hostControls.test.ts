import { describe, expect, it, vi } from 'vitest';
import {
  nowPlayingBody,
  notifyNowPlaying,
  registerMediaKeys,
  type ShortcutHost,
  windowKeyAction,
} from './hostControls';

describe('now playing', () => {
  it.each([
    [{ title: 'Song', artistName: 'Singer', album: 'Album' }, 'Singer - Song'],
    [{ title: 'Song', album: 'Album' }, 'Album - Song'],
    [{ title: 'Song' }, '本地音乐 - Song'],
    [{ artistName: '', title: '' }, '本地音乐 - 未知歌曲'],
  ])('%j reads %s', (track, body) => {
    expect(nowPlayingBody(track)).toBe(body);
  });

  it('asks for permission once and shows nothing when refused; never throws', async () => {
    const send = vi.fn();
    await notifyNowPlaying(
      { isPermissionGranted: async () => false, requestPermission: async () => 'denied', sendNotification: send },
      { title: 'x' },
    );
    expect(send).not.toHaveBeenCalled();
    await notifyNowPlaying(
      { isPermissionGranted: async () => false, requestPermission: async () => 'granted', sendNotification: send },
      { title: 'x' },
    );
    expect(send).toHaveBeenCalledWith({ title: '正在播放', body: '本地音乐 - x' });
    await expect(
      notifyNowPlaying(
        {
          isPermissionGranted: async () => {
            throw new Error('no service');
          },
          requestPermission: async () => 'granted',
          sendNotification: send,
        },
        {},
      ),
    ).resolves.toBeUndefined();
  });
});

describe('media keys', () => {
  function host(taken: string[] = [], failQuery = '') {
    const handlers = new Map<string, (e: { shortcut: string; state: string }) => void>();
    const h: ShortcutHost & { handlers: typeof handlers; released: string[] } = {
      handlers,
      released: [],
      isRegistered: async (k) => {
        if (k === failQuery) throw new Error('query failed');
        return taken.includes(k);
      },
      register: async (k, handler) => void handlers.set(k, handler),
      unregister: async (k) => void h.released.push(k),
    };
    return h;
  }
  const actions = () => ({ MediaPlayPause: vi.fn(), MediaNextTrack: vi.fn(), MediaPreviousTrack: vi.fn() });

  it('registers the free keys, acts on presses only, and stops acting once released', async () => {
    const h = host(['MediaNextTrack']);
    const a = actions();
    const release = await registerMediaKeys(h, a);
    expect([...h.handlers.keys()]).toEqual(['MediaPlayPause', 'MediaPreviousTrack']);
    h.handlers.get('MediaPlayPause')!({ shortcut: 'MediaPlayPause', state: 'Released' });
    h.handlers.get('MediaPlayPause')!({ shortcut: 'MediaPlayPause', state: 'Pressed' });
    expect(a.MediaPlayPause).toHaveBeenCalledTimes(1);
    await release();
    h.handlers.get('MediaPreviousTrack')!({ shortcut: 'MediaPreviousTrack', state: 'Pressed' });
    expect(a.MediaPreviousTrack).not.toHaveBeenCalled();
    expect(h.released).toEqual(['MediaPlayPause', 'MediaNextTrack', 'MediaPreviousTrack']);
  });

  it('stops registering at a failed query', async () => {
    const h = host([], 'MediaNextTrack');
    await registerMediaKeys(h, actions());
    expect([...h.handlers.keys()]).toEqual(['MediaPlayPause']);
  });
});

describe('window keys', () => {
  const input = document.createElement('input');
  const div = document.createElement('div');
  const editable = document.createElement('div');
  editable.contentEditable = 'true';
  Object.defineProperty(editable, 'isContentEditable', { value: true });
  const key = (k: string, o: Partial<{ ctrlKey: boolean; metaKey: boolean; target: EventTarget }> = {}) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    target: div as EventTarget,
    ...o,
  });
  it.each([
    ['space', key(' '), true, 'toggle'],
    ['space without a track', key(' '), false, null],
    ['space in a text field', key(' ', { target: input }), true, null],
    ['space in an editable element', key(' ', { target: editable }), true, null],
    ['ctrl+left', key('ArrowLeft', { ctrlKey: true }), true, 'previous'],
    ['command+right', key('ArrowRight', { metaKey: true }), true, 'next'],
    ['plain right', key('ArrowRight'), true, null],
  ])('%s', (_name, event, hasTrack, action) => {
    expect(windowKeyAction(event, hasTrack as boolean)).toBe(action);
  });
});
