import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MusicWorkbenchPage } from './MusicWorkbenchPage';
import type { MusicScanProgress } from '../../api';
import { bodyText, click, renderPage, settle, settleUntil, type } from '../../testing';

afterEach(() => {
  vi.useRealTimers();
});

const base = {
  list_music_libraries: () => [{ id: 'lib1', path: '/home/u/Music', name: '', lastScanAt: null, trackCount: 0 }],
  list_local_tracks: () => [],
  list_favorite_tracks: () => [],
  list_hot_cloud_tracks: () => [],
  get_music_account_state: () => ({ loggedIn: false }),
};

const tab = (name: string) => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === name)!;

const progressCell = () => document.querySelector('[data-testid="scan-progress"]')?.textContent ?? null;

describe('music workbench', () => {
  it('keeps the last progress for 2 seconds after a scan ends, and a new scan cancels that clearing', async () => {
    const page = await renderPage(<MusicWorkbenchPage />, { handlers: base });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
    const scan = (phase: MusicScanProgress['phase'], current: number, total: number) =>
      page.emit('music-scan-progress', { libraryId: 'lib1', phase, current, total, message: '' });

    await scan('importing', 1, 3);
    expect(progressCell()).toBe('1/3');
    await scan('done', 3, 3);
    expect(progressCell()).toBe('1/3');
    await advance(1000);
    // A second scan starts before the first one's progress is cleared.
    await scan('scanning', 0, 0);
    await scan('importing', 2, 5);
    await advance(1500);
    expect(progressCell()).toBe('2/5');
    await scan('done', 5, 5);
    await advance(1999);
    expect(progressCell()).toBe('2/5');
    await advance(1);
    expect(progressCell()).toBeNull();
  });

  it('shows only the latest of overlapping online searches', async () => {
    const answers: Record<string, (v: unknown) => void> = {};
    await renderPage(<MusicWorkbenchPage />, {
      handlers: {
        ...base,
        search_cloud_tracks: ({ keyword }) => new Promise((resolve) => (answers[String(keyword)] = resolve)),
      },
    });
    await click([...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === '在线音乐')!);
    const input = document.querySelector<HTMLInputElement>('[data-testid="online-search"] input')!;
    await type(input, 'slow');
    await settleUntil(() => 'slow' in answers, 'the search for slow');
    await type(input, 'fast');
    await settleUntil(() => 'fast' in answers, 'the search for fast');
    expect(Object.keys(answers)).toEqual(['slow', 'fast']);
    const song = (name: string) => [
      { id: null, name, artistName: null, album: null, duration: null, coverUrl: null, audioUrl: `/a/${name}` },
    ];
    await act(async () => answers.fast(song('新答案')));
    await act(async () => answers.slow(song('旧答案')));
    await settle();
    const results = document.querySelector('[data-testid="online-results"]')!.textContent;
    expect(results).toContain('新答案');
    expect(results).not.toContain('旧答案');
  });

  it('searches local tracks with the trimmed text, and lists them all when the text is empty', async () => {
    const page = await renderPage(<MusicWorkbenchPage />, { handlers: { ...base, search_local_tracks: () => [] } });
    const input = document.querySelector<HTMLInputElement>('[data-testid="local-search"] input')!;
    await type(input, '  周  ');
    await act(async () =>
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 13, bubbles: true })),
    );
    await settle();
    await type(input, '');
    await settle();
    const local = page.fake.calls.filter((c) => c.cmd === 'search_local_tracks' || c.cmd === 'list_local_tracks');
    expect(local.map((c) => [c.cmd, c.args])).toEqual([
      ['list_local_tracks', {}],
      ['search_local_tracks', { keyword: '周' }],
      ['list_local_tracks', {}],
    ]);
    expect(bodyText()).toContain('例如 /home/user/Music'.slice(3));
  });

  it('sends one online search for Enter, and the clear mark only empties the results', async () => {
    const song = { id: null, name: '春日序曲', artistName: null, album: null, duration: null, coverUrl: null };
    const page = await renderPage(<MusicWorkbenchPage />, {
      handlers: {
        ...base,
        search_cloud_tracks: () => [{ ...song, audioUrl: '/a/1' }],
      },
    });
    await click([...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === '在线音乐')!);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
    const searches = () => page.fake.calls.filter((c) => c.cmd === 'search_cloud_tracks').map((c) => c.args);
    const input = document.querySelector<HTMLInputElement>('[data-testid="online-search"] input')!;
    await type(input, ' 春日 ');
    await act(async () =>
      input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 13, bubbles: true })),
    );
    await advance(1000);
    expect(searches()).toEqual([{ keyword: '春日' }]);
    const results = () => document.querySelector('[data-testid="online-results"]')!.textContent;
    expect(results()).toContain('春日序曲');

    await act(async () =>
      document.querySelector<HTMLElement>('[data-testid="online-search"] .ant-input-clear-icon')!.click(),
    );
    await advance(1000);
    expect(input.value).toBe('');
    expect(bodyText()).not.toContain('请输入在线搜索关键词');
    expect(results()).not.toContain('春日序曲');
    expect(results()).toContain('输入关键词后点击搜索或按 Enter');
    expect(searches()).toHaveLength(1);
  });

  it('lists the local tracks once when the search is cleared with its mark', async () => {
    const page = await renderPage(<MusicWorkbenchPage />, { handlers: { ...base, search_local_tracks: () => [] } });
    const input = document.querySelector<HTMLInputElement>('[data-testid="local-search"] input')!;
    await type(input, '周');
    await settle();
    const before = page.fake.calls.length;
    await act(async () =>
      document.querySelector<HTMLElement>('[data-testid="local-search"] .ant-input-clear-icon')!.click(),
    );
    await settle();
    expect(page.fake.calls.slice(before).map((c) => c.cmd)).toEqual(['list_local_tracks']);
  });

  it('shows the error of a service that is down once, though both online lists fail', async () => {
    const down = () => {
      throw { code: 'HTTP_ERROR', message: 'HTTP 错误: Connection refused' };
    };
    const page = await renderPage(<MusicWorkbenchPage />, {
      handlers: {
        ...base,
        list_music_favorites: down,
        list_music_playlists: down,
      },
    });
    await act(async () => page.stores.auth.setState({ accountState: { loggedIn: true, userName: 'demo' } }));
    await settleUntil(() => document.querySelector('.ant-message-notice') !== null, 'the notice');
    expect(page.fake.names()).toEqual(expect.arrayContaining(['list_music_favorites', 'list_music_playlists']));
    const notices = [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent);
    expect(notices).toEqual(['HTTP 错误: Connection refused']);
  });

  it('loads what its tabs share when it opens, before any of them is shown', async () => {
    const page = await renderPage(<MusicWorkbenchPage />, {
      signedIn: true,
      handlers: { ...base, list_music_favorites: () => [], list_music_playlists: () => [] },
    });
    expect(page.fake.names().filter((n) => n !== 'get_music_account_state')).toEqual([
      'list_music_libraries',
      'list_local_tracks',
      'list_favorite_tracks',
      'list_hot_cloud_tracks',
      'list_music_favorites',
      'list_music_playlists',
    ]);
  });

  it('keeps a favourite marked in one tab in step with the other', async () => {
    let favored = false;
    const track = () => ({
      id: 't1',
      title: '晚风',
      artistName: null,
      localPath: '/m/晚风.mp3',
      isAvailable: true,
      isFavorited: favored,
    });
    const page = await renderPage(<MusicWorkbenchPage />, {
      handlers: {
        ...base,
        list_local_tracks: () => [track()],
        list_favorite_tracks: () => (favored ? [track()] : []),
        toggle_track_favorite: () => (favored = !favored),
      },
    });
    await click(tab('我的收藏'));
    const favorites = () => document.querySelector('[data-testid="workbench-local-favorites"]')!.textContent;
    expect(favorites()).not.toContain('晚风');
    await click(document.querySelector('[data-testid="workbench-tracks"] button[aria-label="收藏"]')!);
    expect(favorites()).toContain('晚风');
    await click(document.querySelector('[data-testid="workbench-local-favorites"] button[aria-label="取消收藏"]')!);
    expect(favorites()).not.toContain('晚风');
    expect(document.querySelector('[data-testid="workbench-tracks"] button[aria-label="收藏"]')).not.toBeNull();
    expect(page.fake.names().filter((n) => n === 'list_local_tracks')).toHaveLength(3);
  });

  it('closes the playlist that was open when the account signs out', async () => {
    const page = await renderPage(<MusicWorkbenchPage />, {
      signedIn: true,
      handlers: {
        ...base,
        list_music_favorites: () => [],
        list_music_playlists: () => [{ id: 7, name: '通勤路上', songCount: 1, createTime: '' }],
        list_music_playlist_songs: () => [{ id: 1, songId: 1001, songName: '春日序曲', artistName: null }],
      },
    });
    await click(tab('我的歌单'));
    await click([...document.querySelectorAll('button')].find((b) => b.textContent === '查看歌曲')!);
    expect(bodyText()).toContain('歌单歌曲 · 通勤路上');
    expect(bodyText()).toContain('春日序曲');
    await act(async () => page.stores.auth.setState({ accountState: { loggedIn: false } }));
    await settle();
    expect(bodyText()).toContain('请先登录后查看歌单');
    await act(async () => page.stores.auth.setState({ accountState: { loggedIn: true, userName: 'demo' } }));
    await settle();
    expect(bodyText()).not.toContain('歌单歌曲 · 通勤路上');
    expect(bodyText()).toContain('查看歌曲');
  });
});
