import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { renderPage, settle, type FakeHandler } from '../../testing';
import { Sidebar } from './Sidebar';

const renderSidebar = (handlers: Record<string, FakeHandler>, signedIn: boolean, at = '/') =>
  renderPage(<Sidebar />, {
    handlers,
    at,
    auth: signedIn
      ? {
          accountState: { loggedIn: true, userName: 'ada' },
          userInfo: { userId: 100, userName: 'ada', nickName: null, avatar: null },
        }
      : undefined,
  });

const names = () =>
  [...document.querySelectorAll('[data-testid="sidebar-playlist"] .sidebar-playlist-name')].map((n) => n.textContent);

describe('sidebar', () => {
  it('signed out shows the tabs, no plus button, and asks to sign in', async () => {
    const { fake, stores } = await renderSidebar({}, false);
    expect(document.body.textContent).toContain('自建歌单');
    expect(document.body.textContent).toContain('未登录');
    expect(document.querySelector('[aria-label="新建歌单"]')).toBeNull();
    const empty = [...document.querySelectorAll('div')].filter((d) => d.textContent === '登录后查看歌单').at(-1)!;
    await act(async () => empty.click());
    expect(stores.auth.getState().authModalOpen).toBe(true);
    expect(fake.names()).not.toContain('list_music_playlists');
  });

  it('renders playlist names from the service as text', async () => {
    await renderSidebar(
      { list_music_playlists: () => [{ id: '1', name: '<img src=x onerror=alert(1)>', coverUrl: null, songCount: 2 }] },
      true,
    );
    expect(names()).toEqual(['<img src=x onerror=alert(1)>']);
    expect(document.querySelector('img[src="x"]')).toBeNull();
    expect(document.body.textContent).toContain('2 首');
  });

  it('opens a playlist with what its header shows and its owner, the signed-in user', async () => {
    const { router } = await renderSidebar(
      { list_music_playlists: () => [{ id: '3', name: '通勤', coverUrl: null, songCount: 2 }] },
      true,
    );
    await act(async () => document.querySelector<HTMLElement>('[data-testid="sidebar-playlist"]')!.click());
    expect(router.state.location.pathname).toBe('/playlist/3');
    expect(router.state.location.state).toEqual({ name: '通勤', coverUrl: null, songCount: 2, userId: 100 });
  });

  it('creates "新建歌单" with the user id each time and reloads', async () => {
    let count = 0;
    const { fake } = await renderSidebar(
      {
        list_music_playlists: () =>
          Array.from({ length: count }, (_, i) => ({ id: String(i), name: '新建歌单', coverUrl: null, songCount: 0 })),
        add_playlist: () => (count++, 1),
      },
      true,
    );
    const plus = document.querySelector('[aria-label="新建歌单"]') as HTMLButtonElement;
    await act(async () => plus.click());
    await settle();
    await act(async () => plus.click());
    await settle();
    expect(fake.calls.filter((c) => c.cmd === 'add_playlist').map((c) => c.args)).toEqual([
      { name: '新建歌单', userId: 100 },
      { name: '新建歌单', userId: 100 },
    ]);
    expect(names()).toEqual(['新建歌单', '新建歌单']);
  });

  it.each([
    ['/playlist/10', ['10']],
    ['/playlist/1', ['1']],
    ['/playlist/100', []],
    ['/favorites', []],
  ])('at %s marks the playlists %j active', async (at, active) => {
    const playlist = (id: string) => ({ id, name: `list ${id}`, coverUrl: null, songCount: 0 });
    await renderSidebar({ list_music_playlists: () => [playlist('1'), playlist('10')] }, true, at);
    const marked = [...document.querySelectorAll('[data-testid="sidebar-playlist"].active .sidebar-playlist-name')];
    expect(marked.map((n) => n.textContent)).toEqual(active.map((id) => `list ${id}`));
  });

  it('applies only the latest of overlapping loads', async () => {
    const answers: ((list: unknown) => void)[] = [];
    const { stores } = await renderSidebar({ list_music_playlists: () => new Promise((r) => answers.push(r)) }, true);
    await act(async () => stores.auth.setState((s) => ({ syncVersion: s.syncVersion + 1 })));
    await settle();
    expect(answers.length).toBeGreaterThanOrEqual(2);
    await act(async () => answers.at(-1)!([{ id: '2', name: 'new', coverUrl: null, songCount: 0 }]));
    await act(async () => answers[0]([{ id: '1', name: 'old', coverUrl: null, songCount: 0 }]));
    await settle();
    expect(names()).toEqual(['new']);
  });
});
