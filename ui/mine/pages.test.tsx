import { act } from 'react';
import { describe, expect, it } from 'vitest';
import type { CloudSongCandidate } from '../api';
import { buttonNamed, byText, click, renderPage, settleUntil, type } from '../testing';
import { HistoryPage, PlaylistPage } from './index';

const routes = [{ path: '/playlist/:id', element: <PlaylistPage /> }];
const header = { name: '我的歌单', coverUrl: 'https://img.test/c.png', songCount: 0 };
// Playlist 7 is the signed-in user's own.
const failed = (): never => {
  throw { code: 'NETWORK_ERROR', message: '网络错误' };
};
const ownLists = () => [{ id: 7, name: '我的歌单', coverUrl: null, songCount: 0, isPublic: '0', createTime: '' }];

const candidate = (id: string | null, name: string): CloudSongCandidate => ({
  id,
  name,
  artistName: null,
  album: null,
  duration: null,
  coverUrl: null,
  audioUrl: '/resource/audio/x.wav',
});

describe('playlist page', () => {
  it('imports pasted lines, adding the matched ones and counting the rest', async () => {
    let songs: unknown[] = [];
    const page = await renderPage(routes, {
      at: '/playlist/7',
      state: header,
      signedIn: true,
      handlers: {
        list_music_playlists: ownLists,
        list_music_playlist_songs: () => songs,
        search_cloud_tracks: ({ keyword }) =>
          keyword === '林晓 春日序曲'
            ? [candidate('1001', '春日序曲')]
            : keyword === '无名'
              ? [candidate(null, '无名')]
              : [],
        prepare_cloud_track: () => ({ id: 'cloud:x', remoteId: null }),
        add_songs_to_playlist: () => {
          songs = [
            {
              id: '7-1',
              songId: '1001',
              songName: '春日序曲',
              artistName: '林晓',
              coverUrl: null,
              audioUrl: null,
              duration: '0:03',
            },
          ];
          return null;
        },
      },
    });
    expect(page.text()).toContain('歌单暂无歌曲');
    await click(byText('导入歌曲', 'button'));
    await type(document.querySelector('textarea')!, '林晓《春日序曲》\n\n 查无此歌 - 某人 \n无名');
    expect(page.text()).toContain('解析结果（3 首）');
    expect(page.text()).toContain('查无此歌 - 某人');
    await click(byText('开始导入 3 首', 'button'));
    await settleUntil(() => page.fake.names().includes('add_songs_to_playlist'), 'the import');
    const searched = page.fake.calls.filter((c) => c.cmd === 'search_cloud_tracks').map((c) => c.args.keyword);
    expect(searched).toEqual(['林晓 春日序曲', '查无此歌 某人', '无名']);
    expect(page.fake.calls.find((c) => c.cmd === 'add_songs_to_playlist')?.args).toEqual({
      playlistId: '7',
      songIds: ['1001'],
    });
    expect(page.text()).toContain('导入完成，成功添加 1 首，2 首未匹配');
    expect(page.container.querySelectorAll('[data-testid="playlist-song"]')).toHaveLength(1);
    expect(page.text()).toContain('1 首 · 双击歌曲播放');
    page.unmount();
  });

  it('adds favourites in the order picked, while hot songs cannot be picked', async () => {
    const page = await renderPage(routes, {
      at: '/playlist/7',
      state: header,
      signedIn: true,
      handlers: {
        list_music_playlists: ownLists,
        list_music_playlist_songs: () => [],
        list_hot_cloud_tracks: () => [{ ...candidate('1', '热门一'), duration: 215 }],
        list_music_favorites: () => [
          { id: 'f1', songId: '11', songName: '甲', artistName: null, songCoverUrl: null, createTime: null },
          { id: 'f2', songId: '12', songName: '乙', artistName: null, songCoverUrl: null, createTime: null },
        ],
        add_songs_to_playlist: () => null,
      },
    });
    await click(byText('添加音乐', 'button'));
    const rows = () => [...document.querySelectorAll<HTMLElement>('[data-testid="pick-row"]')];
    expect(rows()[0].textContent).toContain('(需先播放)');
    // The length in minutes and seconds, not the raw number of seconds.
    expect(rows()[0].lastElementChild!.textContent).toBe('3:35');
    await click(rows()[0]);
    expect(page.text()).toContain('已选 0 首');
    await click(byText('我喜欢', '.ant-tabs-tab-btn'));
    await click(rows()[1]);
    await click(rows()[0]);
    await click(byText('添加 2 首到歌单', 'button'));
    expect(page.fake.calls.find((c) => c.cmd === 'add_songs_to_playlist')?.args).toEqual({
      playlistId: '7',
      songIds: ['12', '11'],
    });
    expect(page.text()).toContain('已添加 2 首歌曲到歌单');
    page.unmount();
  });

  it('saves name and cover in place: new route state, the sidebar told, no cover sent once removed', async () => {
    const page = await renderPage(routes, {
      at: '/playlist/7',
      state: header,
      signedIn: true,
      handlers: { list_music_playlists: ownLists, list_music_playlist_songs: () => [], update_playlist: () => null },
    });
    const before = page.stores.auth.getState().syncVersion;
    await click(document.querySelector('[aria-label="编辑歌单信息"]')!);
    await type(document.querySelector<HTMLInputElement>('input[aria-label="歌单名称"]')!, '  新名字 ');
    await click(byText('移除封面', 'button'));
    await click(byText('保存', 'button'));
    expect(page.fake.calls.find((c) => c.cmd === 'update_playlist')?.args).toEqual({ id: '7', name: '新名字' });
    expect(page.router.state.location.state).toEqual({ name: '新名字', coverUrl: null, songCount: 0, userId: null });
    expect(page.container.querySelector('[data-testid="playlist-name"]')!.textContent).toBe('新名字');
    expect(page.stores.auth.getState().syncVersion).toBe(before + 1);
    page.unmount();
  });
});

describe("a playlist that is not the user's own", { timeout: 20_000 }, () => {
  const ownerActions = () =>
    ['编辑歌单信息', '添加音乐', '导入歌曲'].filter(
      (name) =>
        document.querySelector(`[aria-label="${name}"]`) ||
        [...document.querySelectorAll('button')].some((b) => b.textContent?.trim() === name),
    );
  const song = {
    id: '501-1',
    songId: '1001',
    songName: '春日序曲',
    artistName: '林晓',
    coverUrl: null,
    audioUrl: null,
    duration: null,
  };

  it('signed out keeps the count it was given and asks to sign in, without an error', async () => {
    let signedIn = false;
    const page = await renderPage(routes, {
      at: '/playlist/501',
      state: { name: '清晨咖啡馆', coverUrl: null, songCount: 3 },
      handlers: {
        list_music_playlists: () => [],
        list_music_playlist_songs: () => {
          if (!signedIn) throw { code: 'INVALID_INPUT', message: '参数无效: 请先登录音乐账号' };
          return [song];
        },
      },
    });
    expect(page.text()).not.toContain('请先登录音乐账号');
    expect(page.container.querySelector('[data-testid="playlist-count"]')!.textContent).toBe('3 首');
    expect(page.text()).not.toContain('歌单暂无歌曲');
    expect(page.container.querySelector('[data-testid="playlist-login"]')).not.toBeNull();
    // Adding and importing ask for the sign-in first; editing is the owner's alone.
    expect(ownerActions()).toEqual(['添加音乐', '导入歌曲']);
    expect(page.fake.names()).not.toContain('list_music_playlists');
    for (const [button, notice] of [
      ['添加音乐', '请先登录后添加音乐'],
      ['导入歌曲', '请先登录后导入'],
    ]) {
      await act(async () => page.stores.auth.setState({ authModalOpen: false }));
      await click(byText(button, 'button'));
      expect(page.stores.auth.getState().authModalOpen).toBe(true);
      expect([...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent)).toContain(notice);
      expect(document.querySelector('.ant-modal-title')).toBeNull();
    }
    await act(async () => page.stores.auth.setState({ authModalOpen: false }));

    // Signing in from the prompt lists the songs.
    await click(byText('登录', 'button'));
    expect(page.stores.auth.getState().authModalOpen).toBe(true);
    signedIn = true;
    await act(async () => page.stores.auth.setState({ accountState: { loggedIn: true, userName: 'demo' } }));
    await settleUntil(() => page.container.querySelectorAll('[data-testid="playlist-song"]').length > 0, 'the songs');
    expect(page.container.querySelectorAll('[data-testid="playlist-song"]')).toHaveLength(1);
    page.unmount();
  });

  it("signed in lists its songs but offers none of the owner's actions", async () => {
    const page = await renderPage(routes, {
      at: '/playlist/501',
      state: { name: '清晨咖啡馆', coverUrl: null, songCount: 1 },
      signedIn: true,
      handlers: { list_music_playlists: ownLists, list_music_playlist_songs: () => [song] },
    });
    expect(page.container.querySelectorAll('[data-testid="playlist-song"]')).toHaveLength(1);
    expect(ownerActions()).toEqual([]);
    page.unmount();
  });

  // Whose playlist it is comes from its record (the owner the opening page handed over) and the
  // signed-in user; the user's own list is asked only when the record did not come along.
  it.each([
    [
      'its record names the user, while their list fails',
      '7',
      () => failed(),
      ['编辑歌单信息', '添加音乐', '导入歌曲'],
    ],
    ["its record names another, while the user's list holds it", '8', ownLists, []],
    ['no record came along and the list holds it', undefined, ownLists, ['编辑歌单信息', '添加音乐', '导入歌曲']],
    ['no record came along and the list fails', undefined, () => failed(), []],
  ])('signed in, %s', async (_, owner, lists, actions) => {
    const page = await renderPage(routes, {
      at: '/playlist/7',
      state: { ...header, userId: owner },
      signedIn: true,
      auth: { userInfo: { userId: 7, userName: 'demo', nickName: null, avatar: null } },
      handlers: { list_music_playlists: lists, list_music_playlist_songs: () => [] },
    });
    expect(ownerActions()).toEqual(actions);
    expect(page.fake.names().includes('list_music_playlists')).toBe(owner === undefined);
    page.unmount();
  });

  it('keeps its owner over a save of name and cover', async () => {
    const page = await renderPage(routes, {
      at: '/playlist/7',
      state: { ...header, userId: '7' },
      signedIn: true,
      auth: { userInfo: { userId: 7, userName: 'demo', nickName: null, avatar: null } },
      handlers: {
        list_music_playlists: () => failed(),
        list_music_playlist_songs: () => [],
        update_playlist: () => null,
      },
    });
    await click(buttonNamed('编辑歌单信息'));
    await click(byText('保存', 'button'));
    expect(page.router.state.location.state).toMatchObject({ userId: '7' });
    expect(ownerActions()).toEqual(['编辑歌单信息', '添加音乐', '导入歌曲']);
    page.unmount();
  });

  it('shows a failed file read with its reason once', async () => {
    const page = await renderPage(routes, {
      at: '/playlist/7',
      state: header,
      signedIn: true,
      handlers: {
        list_music_playlists: ownLists,
        list_music_playlist_songs: () => [],
        'plugin:dialog|open': () => '/gone/songs.txt',
        read_text_file: () => {
          throw { code: 'FILE_READ_ERROR', message: '读取文件失败: No such file or directory' };
        },
      },
    });
    expect(ownerActions()).toEqual(['编辑歌单信息', '添加音乐', '导入歌曲']);
    await click(byText('导入歌曲', 'button'));
    await click(byText('文件导入', '.ant-tabs-tab-btn'));
    await click(byText('点击选择 txt 文件'));
    await settleUntil(() => document.querySelector('.ant-message-notice') !== null, 'the notice');
    const shown = [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent);
    expect(shown).toEqual(['读取文件失败: No such file or directory']);
    page.unmount();
  });
});

describe('recently played', () => {
  it('logged out lists the local records and clears them', async () => {
    const page = await renderPage([{ path: '/', element: <HistoryPage /> }]);
    await act(async () =>
      page.stores.history.setState({
        records: [
          { id: 'r1', songName: '本地歌', source: 'local', localPath: '/m/a.wav', playTime: Date.now() - 5000 },
          { id: 'r2', songId: '1001', songName: '春日序曲', source: 'cloud', playTime: Date.now() - 3.5 * 3600_000 },
        ],
        loaded: true,
      }),
    );
    expect(page.text()).toContain('本地缓存 · 2 条记录');
    expect(page.text()).toContain('3 小时前');
    await click(page.container.querySelectorAll('[data-testid="history-row"]')[0], 'dblclick');
    expect(page.stores.player.getState().currentTrack).toMatchObject({ id: 'local:/m/a.wav', localPath: '/m/a.wav' });
    await click(document.querySelector('[aria-label="清空"]')!);
    expect(page.stores.history.getState().records).toEqual([]);
    expect(page.text()).toContain('已清空本地播放历史');
    expect(page.text()).toContain('暂无播放记录，播放歌曲后会自动记录到本地');
    page.unmount();
  });

  it('falls back to the local view when the service says the login lapsed', async () => {
    const page = await renderPage([{ path: '/', element: <HistoryPage /> }], {
      signedIn: true,
      handlers: {
        list_music_play_histories: () => Promise.reject({ code: 'HTTP', message: '认证失败，无法访问系统资源' }),
      },
    });
    expect(page.stores.auth.getState().accountState).toEqual({ loggedIn: false });
    expect(page.text()).toContain('本地缓存');
    page.unmount();
  });
});
