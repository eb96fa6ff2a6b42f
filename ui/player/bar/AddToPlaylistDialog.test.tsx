import { expect, it } from 'vitest';
import { byText, click, renderPage } from '../../testing';
import { AddToPlaylistDialog } from './AddToPlaylistDialog';

it(
  'adds the song to the chosen playlist and has the lists loaded again for their counts',
  { timeout: 20_000 },
  async () => {
    let closed = 0;
    const page = await renderPage(
      [{ path: '*', element: <AddToPlaylistDialog songId="1001" onClose={() => closed++} /> }],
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
