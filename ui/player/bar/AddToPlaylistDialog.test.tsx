import { describe, expect, it } from 'vitest';
import { byText, click, renderPage, settleUntil, type FakeHandler } from '../../testing';
import { AddToPlaylistDialog } from './AddToPlaylistDialog';

const dialog = (onClose = () => {}) => [
  { path: '*', element: <AddToPlaylistDialog songId="1001" onClose={onClose} /> },
];

describe('add-to-playlist dialog', () => {
  it(
    'adds the song to the chosen playlist and has the lists loaded again for their counts',
    { timeout: 20_000 },
    async () => {
      let closed = 0;
      const page = await renderPage(
        dialog(() => closed++),
        {
          signedIn: true,
          handlers: {
            list_music_playlists: () => [{ id: '7', name: '通勤路上', coverUrl: null, songCount: 0 }],
            add_songs_to_playlist: () => null,
          },
        },
      );
      const before = page.stores.auth.getState().syncVersion;
      await click(byText('通勤路上', '.pick-name').closest('button')!);
      expect(page.fake.calls.find((c) => c.cmd === 'add_songs_to_playlist')?.args).toEqual({
        playlistId: '7',
        songIds: ['1001'],
      });
      expect(page.text()).toContain('已添加到「通勤路上」');
      expect(page.stores.auth.getState().syncVersion).toBe(before + 1);
      expect(closed).toBe(1);
      page.unmount();
    },
  );

  const spinning = () => document.querySelector('.dialog-spin .ant-spin') !== null;
  const note = () => document.querySelector('.ant-modal .ant-empty-description')?.textContent ?? null;

  // what the lists command does, signed in or not, then whether the spinner shows and the note
  it.each<[string, FakeHandler, boolean, boolean, string | null]>([
    ['while the lists load', () => new Promise(() => {}), true, true, null],
    [
      'a failure shows no playlists',
      () => Promise.reject({ code: 'HTTP_ERROR', message: 'down' }),
      true,
      false,
      '暂无自建歌单，请先创建歌单',
    ],
    ['no playlists', () => [], true, false, '暂无自建歌单，请先创建歌单'],
    ['signed out', () => [], false, false, '请先登录后添加到歌单'],
  ])('%s', async (_, listPlaylists, signedIn, spinner, shown) => {
    const page = await renderPage(dialog(), { signedIn, handlers: { list_music_playlists: listPlaylists } });
    await settleUntil(() => document.querySelector('.ant-modal') !== null, 'the dialog');
    if (!spinner) await settleUntil(() => note() !== null, 'the note');
    expect([spinning(), note()]).toEqual([spinner, shown]);
    expect(page.fake.names().includes('list_music_playlists')).toBe(signedIn);
  });
});
