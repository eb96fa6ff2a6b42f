import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '../../testing';
import { applyLyricsSync, DesktopLyricsView, type DesktopLyricsDeps } from './DesktopLyricsView';
import type { LyricsSync } from '../../api';

describe('applyLyricsSync', () => {
  const empty = { lyric: null, currentTime: 0, title: '', artist: '', connected: false };
  it.each<[string, LyricsSync, object]>([
    ['an empty lyric replaces the text', { lyric: '' }, { lyric: '', connected: true }],
    ['no lyric keeps the text', { currentTime: 3 }, { lyric: null, currentTime: 3 }],
    ['a title brings its artist, empty when absent', { trackTitle: 'T' }, { title: 'T', artist: '' }],
    ['an empty title changes nothing', { trackTitle: '', artistName: 'A' }, { title: '', artist: '' }],
  ])('%s', (_name, payload, expected) => {
    expect(applyLyricsSync(empty, payload)).toMatchObject(expected);
  });
});

let container: HTMLElement;
const render = async (node: React.ReactNode) => {
  ({ container } = await mount(node));
};
const byText = (text: string): HTMLElement | null =>
  [...container.querySelectorAll<HTMLElement>('*')].find((el) => el.children.length === 0 && el.textContent === text) ??
  null;
const screen = {
  getByText: (text: string) => {
    const el = byText(text);
    if (!el) throw new Error(`no element with the text ${text}: ${container.innerHTML}`);
    return el;
  },
  queryByText: byText,
};

describe('DesktopLyricsView', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('retries a failed subscription every 2 s, then follows the events', async () => {
    let handler: ((p: LyricsSync) => void) | null = null;
    let attempts = 0;
    const deps: DesktopLyricsDeps = {
      listen: async (_e, h) => {
        attempts++;
        if (attempts < 3) throw new Error('not yet');
        handler = h;
        return () => undefined;
      },
      showWindow: vi.fn(async () => undefined),
    };
    await render(<DesktopLyricsView deps={deps} />);
    expect(screen.getByText('等待连接...')).toBeTruthy();
    expect(screen.getByText('暂无歌词')).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5000);
    });
    expect(attempts).toBe(3);
    expect(deps.showWindow).toHaveBeenCalledTimes(3);
    act(() =>
      handler!({ lyric: '[00:01.00]one\n[00:05.00]two', currentTime: 5.2, trackTitle: 'Song', artistName: 'Singer' }),
    );
    expect(screen.queryByText('等待连接...')).toBeNull();
    expect(screen.getByText('Song')).toBeTruthy();
    expect(screen.getByText('two').className).toContain('is-current');
    expect(screen.getByText('one').className).toContain('is-past');
    act(() => handler!({ lyric: 'no tags at all\n', currentTime: 0 }));
    expect(screen.getByText('no tags at all').className).toContain('is-current');
  });

  it('shows that a text without lines was received, and renders service text as text', async () => {
    let handler: ((p: LyricsSync) => void) | null = null;
    await render(
      <DesktopLyricsView
        deps={{ listen: async (_e, h) => ((handler = h), () => undefined), showWindow: async () => undefined }}
      />,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    act(() => handler!({ lyric: '   ', trackTitle: '<b>bold</b>' }));
    expect(screen.getByText('歌词解析中...')).toBeTruthy();
    expect(screen.getByText('<b>bold</b>')).toBeTruthy();
  });
});
