import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CloudSongCandidate } from '../api';
import { byText, click, renderPage, settle, settleUntil } from '../testing';
import { HomePage, SearchPage } from './index';
import { MusicHallPage } from './pages/MusicHallPage';

afterEach(() => {
  vi.useRealTimers();
});

const song = (id: string | null, name: string, audioUrl: string): CloudSongCandidate => ({
  id,
  name,
  artistName: '林晓',
  album: null,
  duration: 3,
  coverUrl: null,
  audioUrl,
});

const prepared = (id: string) => ({
  id: `cloud:${id}`,
  source: 'cloud',
  remoteId: id,
  libraryId: null,
  title: 'prepared',
  artistName: null,
  album: null,
  duration: 3,
  coverUrl: null,
  lyric: null,
  lyricUrl: null,
  audioUrl: 'http://127.0.0.1/resource/audio/x.wav',
  localPath: null,
  fileHash: null,
  isAvailable: true,
  isFavorited: false,
  createdAt: '',
  updatedAt: '',
});

describe('search page', () => {
  it('plays a directly playable result at once and prepares the others first', async () => {
    const online = [
      song('1', 'Direct', 'https://cdn.test/a/Direct.MP3?x=1'),
      song('2', 'ById', '/music/2'),
      song(null, 'Plain', 'https://cdn.test/stream'),
    ];
    const page = await renderPage([{ path: '/search', element: <SearchPage /> }], {
      at: '/search?q=林',
      handlers: {
        search_cloud_tracks: () => online,
        search_local_tracks: () => [],
        prepare_cloud_track: ({ candidate }) => prepared(String((candidate as CloudSongCandidate).id ?? 'x')),
      },
    });
    expect(page.text()).toContain('在线音乐 (3)');
    const rows = () => [...page.container.querySelectorAll('[data-testid="online-result"]')];
    await click(rows()[0], 'dblclick');
    const player = () => page.stores.player.getState();
    expect(player().currentTrack).toMatchObject({ id: 'cloud:1', audioUrl: 'https://cdn.test/a/Direct.MP3?x=1' });
    expect(page.fake.names()).not.toContain('prepare_cloud_track');

    await click(rows()[1], 'dblclick');
    expect(page.fake.calls.find((c) => c.cmd === 'prepare_cloud_track')?.args).toEqual({ candidate: online[1] });
    expect(player().currentTrack).toMatchObject({
      id: 'cloud:2',
      audioUrl: 'http://127.0.0.1/resource/audio/x.wav',
      resolveCandidate: null,
    });
    expect(player().queue.map((t) => t.id)).toEqual([
      'cloud:1',
      'cloud:2',
      'cloud-candidate:https://cdn.test/stream:Plain',
    ]);
    page.unmount();
  });

  it('still shows local results when the online search fails, and nothing without a query', async () => {
    const local = { ...prepared('l'), id: 'local:/m/a.wav', source: 'local', title: 'a', localPath: '/m/a.wav' };
    const page = await renderPage([{ path: '/search', element: <SearchPage /> }], {
      at: '/search?q=a',
      handlers: {
        search_cloud_tracks: () => Promise.reject({ code: 'NETWORK', message: 'down' }),
        search_local_tracks: () => [local],
      },
    });
    expect(page.text()).toContain('无在线结果');
    expect(page.text()).toContain('本地音乐 (1)');
    await act(async () => page.router.navigate('/search?q=%20'));
    await settle();
    expect(page.text()).toContain('输入关键词搜索音乐');
    page.unmount();
  });
});

describe('music hall', () => {
  it('tells of a slow ranking list at five seconds and still shows its late answer', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let answer: (v: unknown) => void = () => {};
    const page = await renderPage([{ path: '/', element: <MusicHallPage /> }], {
      handlers: { list_ranks: () => new Promise((r) => (answer = r)), list_rank_songs: () => [] },
    });
    await act(async () => vi.advanceTimersByTime(4900));
    expect(page.text()).not.toContain('排行榜请求超时');
    await act(async () => vi.advanceTimersByTime(200));
    // The kit draws its notice in a turn of its own.
    await settleUntil(() => page.text().includes('排行榜请求超时，请检查后台地址是否可达'), 'time-out notice');
    await act(async () => answer([{ id: '1', rankName: '热歌榜', coverUrl: null }]));
    await settleUntil(() => page.text().includes('热歌榜'), 'the late list');
    page.unmount();
  });

  it('clears the time-out when the hall closes, so no notice shows on the next page', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const page = await renderPage([{ path: '/', element: <MusicHallPage /> }], {
      handlers: { list_ranks: () => new Promise(() => {}) },
    });
    page.unmount();
    await act(async () => vi.advanceTimersByTime(6000));
    expect(document.body.textContent).not.toContain('排行榜请求超时');
  });

  it('sends the area, leaves it out for 全部, and filters by initial in the page', async () => {
    const artists = [
      { id: '1', name: '周遥', avatar: null, area: '内地' },
      { id: '2', name: 'aoi', avatar: null, area: '日本' },
      { id: '3', name: '7 号公园', avatar: null, area: '港台' },
    ];
    const page = await renderPage([{ path: '/', element: <MusicHallPage /> }], {
      handlers: { list_ranks: () => [], list_artists: () => artists },
    });
    await click(byText('歌手', '.ant-tabs-tab-btn'));
    expect(page.fake.calls.filter((c) => c.cmd === 'list_artists').map((c) => c.args)).toEqual([{}]);
    const names = () => [...page.container.querySelectorAll('[data-testid="artist"] .name')].map((n) => n.textContent);
    expect(names()).toEqual(['周遥', 'aoi', '7 号公园']);
    await click(byText('Z', 'button'));
    expect(names()).toEqual(['周遥']);
    await click(byText('A', 'button'));
    expect(names()).toEqual(['aoi']);
    await click(byText('B', 'button'));
    expect(page.text()).toContain('该筛选条件下暂无歌手');
    await click(byText('港台', 'button'));
    expect(
      page.fake.calls
        .filter((c) => c.cmd === 'list_artists')
        .map((c) => c.args)
        .at(-1),
    ).toEqual({ area: '港台' });
    page.unmount();
  });
});

describe('home page', () => {
  it("opens a public playlist with what its header shows and its owner's id", async () => {
    const page = await renderPage(
      [
        { path: '/', element: <HomePage /> },
        { path: '/playlist/:id', element: null },
      ],
      {
        handlers: {
          list_public_playlists: () => [
            {
              id: '42',
              userId: '7',
              name: '清晨',
              coverUrl: null,
              songCount: '3',
              isPublic: '1',
              category: null,
              authorName: 'ada',
              createTime: null,
            },
          ],
          list_new_cloud_tracks: () => [],
          list_hot_cloud_tracks: () => [],
        },
      },
    );
    await click(page.container.querySelector('[data-testid="playlist-card"]')!);
    expect(page.router.state.location.pathname).toBe('/playlist/42');
    expect(page.router.state.location.state).toEqual({ name: '清晨', coverUrl: null, songCount: '3', userId: '7' });
    page.unmount();
  });

  it('shows ten recommended songs and ten more each time the page nears its end', async () => {
    const hot = Array.from({ length: 35 }, (_, i) => song(String(i + 1), `歌 ${i + 1}`, `/music/${i + 1}`));
    const page = await renderPage(
      [
        {
          path: '/',
          element: (
            <div data-testid="scroller" style={{ overflowY: 'auto' }}>
              <HomePage />
            </div>
          ),
        },
      ],
      {
        handlers: {
          list_public_playlists: () => [],
          list_new_cloud_tracks: () => [song('9', '新歌', '/music/9')],
          list_hot_cloud_tracks: () => hot,
        },
      },
    );
    const scroller = page.container.querySelector<HTMLElement>('[data-testid="scroller"]')!;
    Object.defineProperty(scroller, 'clientHeight', { value: 600 });
    Object.defineProperty(scroller, 'scrollHeight', { value: 2000 });
    const rows = () => page.container.querySelectorAll('[data-testid="song-row"]').length;
    const scrollTo = async (top: number) => {
      scroller.scrollTop = top;
      await act(async () => scroller.dispatchEvent(new Event('scroll')));
    };
    expect(rows()).toBe(10);
    expect(page.text()).toContain('加载更多...');
    // The 300 ms between two steps pass when the test says so, however slow the machine.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await scrollTo(1000); // far from the end
    expect(rows()).toBe(10);
    const counts = [];
    for (let i = 0; i < 4; i++) {
      await scrollTo(1350);
      await scrollTo(1350); // within the 300 ms block: no second step
      counts.push(rows());
      await act(async () => vi.advanceTimersByTime(320));
    }
    expect(counts).toEqual([20, 30, 35, 35]);
    expect(page.text()).toContain('已经到底了');
    await click(page.container.querySelectorAll('[data-testid="song-row"]')[4]);
    expect(page.stores.player.getState().currentTrack?.id).toBe('cloud:5');
    expect(page.stores.player.getState().queue).toHaveLength(35);
    page.unmount();
  });
});
