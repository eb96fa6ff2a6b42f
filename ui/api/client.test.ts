import { describe, expect, it } from 'vitest';
import { createFakeClient } from '../testing';
import type { Client } from './client';

const candidate = {
  id: '7',
  name: 'n',
  artistName: null,
  album: null,
  duration: 3,
  coverUrl: null,
  audioUrl: '/a.wav',
};
const queue = {
  queueTrackIds: ['local:/a'],
  snapshot: { currentTrackId: 'local:/a', currentIndex: 0, currentTime: 1, playMode: 'sequence' as const, volume: 0.5 },
};

// member call, command, argument object (with the keys in the order the client sends them)
const cases: [string, (c: Client) => Promise<unknown>, string, Record<string, unknown>][] = [
  ['greet', (c) => c.systemApi.greet('Ada'), 'greet', { name: 'Ada' }],
  ['getSystemInfo', (c) => c.systemApi.getSystemInfo(), 'get_system_info', {}],
  ['config getAll', (c) => c.configApi.getAll(), 'get_all_config', {}],
  ['config get', (c) => c.configApi.get('theme'), 'get_config', { key: 'theme' }],
  ['config set', (c) => c.configApi.set('theme', 'dark'), 'set_config', { key: 'theme', value: 'dark' }],
  ['config delete', (c) => c.configApi.delete('theme'), 'delete_config', { key: 'theme' }],
  ['sendEmailCode', (c) => c.authApi.sendEmailCode('a@b.c'), 'send_email_code', { email: 'a@b.c' }],
  [
    'emailRegister',
    (c) => c.authApi.emailRegister('a@b.c', '123456', 'pw123'),
    'email_register',
    { email: 'a@b.c', emailCode: '123456', password: 'pw123' },
  ],
  ['checkUpdate', (c) => c.updaterApi.checkUpdate(), 'plugin:updater|check', {}],
  ['addLibrary', (c) => c.musicApi.addLibrary('/m', 'M'), 'add_music_library', { path: '/m', name: 'M' }],
  ['addLibrary without a name', (c) => c.musicApi.addLibrary('/m'), 'add_music_library', { path: '/m' }],
  ['listLibraries', (c) => c.musicApi.listLibraries(), 'list_music_libraries', {}],
  ['scanLibrary', (c) => c.musicApi.scanLibrary('library:/m'), 'scan_music_library', { libraryId: 'library:/m' }],
  ['listLocalTracks', (c) => c.musicApi.listLocalTracks(), 'list_local_tracks', {}],
  ['searchLocalTracks', (c) => c.musicApi.searchLocalTracks('k'), 'search_local_tracks', { keyword: 'k' }],
  ['listHotCloudTracks', (c) => c.musicApi.listHotCloudTracks(20), 'list_hot_cloud_tracks', { limit: 20 }],
  ['searchCloudTracks', (c) => c.musicApi.searchCloudTracks('k'), 'search_cloud_tracks', { keyword: 'k' }],
  ['prepareCloudTrack', (c) => c.musicApi.prepareCloudTrack(candidate), 'prepare_cloud_track', { candidate }],
  ['cacheCloudTrack', (c) => c.musicApi.cacheCloudTrack('cloud:7'), 'cache_cloud_track', { trackId: 'cloud:7' }],
  ['savePlayQueue', (c) => c.musicApi.savePlayQueue(queue), 'save_play_queue', { input: queue }],
  [
    'savePlayerSnapshot',
    (c) => c.musicApi.savePlayerSnapshot(queue.snapshot),
    'save_player_snapshot',
    { input: queue.snapshot },
  ],
  ['loadPlayQueue', (c) => c.musicApi.loadPlayQueue(), 'load_play_queue', {}],
  [
    'loginAccount',
    (c) => c.musicApi.loginAccount({ email: 'a@b.c', password: 'p' }),
    'login_music_account',
    { input: { email: 'a@b.c', password: 'p' } },
  ],
  ['logoutAccount', (c) => c.musicApi.logoutAccount(), 'logout_music_account', {}],
  ['getAccountState', (c) => c.musicApi.getAccountState(), 'get_music_account_state', {}],
  [
    'toggleTrackFavorite',
    (c) => c.musicApi.toggleTrackFavorite('local:/a'),
    'toggle_track_favorite',
    { trackId: 'local:/a' },
  ],
  ['listFavoriteTracks', (c) => c.musicApi.listFavoriteTracks(), 'list_favorite_tracks', {}],
  ['getUserInfo', (c) => c.musicApi.getUserInfo(), 'get_music_user_info', {}],
  ['toggleFavorite', (c) => c.musicApi.toggleFavorite('7'), 'toggle_music_favorite', { songId: '7' }],
  ['listFavorites', (c) => c.musicApi.listFavorites(), 'list_music_favorites', {}],
  [
    'recordPlayHistory',
    (c) => c.musicApi.recordPlayHistory({ songId: '7', playDuration: 30 }),
    'record_music_play_history',
    { input: { songId: '7', playDuration: 30 } },
  ],
  ['listPlayHistories', (c) => c.musicApi.listPlayHistories(), 'list_music_play_histories', {}],
  ['listPlaylists', (c) => c.musicApi.listPlaylists(), 'list_music_playlists', {}],
  ['listPlaylistSongs', (c) => c.musicApi.listPlaylistSongs('501'), 'list_music_playlist_songs', { playlistId: '501' }],
  ['listDownloadedTracks', (c) => c.musicApi.listDownloadedTracks(), 'list_downloaded_tracks', {}],
  ['listNewCloudTracks', (c) => c.musicApi.listNewCloudTracks(10), 'list_new_cloud_tracks', { limit: 10 }],
  ['listRanks', (c) => c.musicApi.listRanks(), 'list_ranks', {}],
  ['listRankSongs', (c) => c.musicApi.listRankSongs('1'), 'list_rank_songs', { rankId: '1' }],
  ['listArtists', (c) => c.musicApi.listArtists('cn'), 'list_artists', { area: 'cn' }],
  ['listArtists without an area', (c) => c.musicApi.listArtists(), 'list_artists', {}],
  [
    'listPublicPlaylists',
    (c) => c.musicApi.listPublicPlaylists(2, 20),
    'list_public_playlists',
    { pageNum: 2, pageSize: 20 },
  ],
  [
    'listByCategory',
    (c) => c.musicApi.listByCategory('pop', 1, 10),
    'list_by_category',
    { category: 'pop', pageNum: 1, pageSize: 10 },
  ],
  ['listCategories', (c) => c.musicApi.listCategories(), 'list_categories', {}],
  ['addPlaylist', (c) => c.musicApi.addPlaylist('新建歌单', 100), 'add_playlist', { name: '新建歌单', userId: 100 }],
  ['addPlaylist without a user', (c) => c.musicApi.addPlaylist('新建歌单'), 'add_playlist', { name: '新建歌单' }],
  [
    'updatePlaylist',
    (c) => c.musicApi.updatePlaylist('5', 'x', '/c.png'),
    'update_playlist',
    { id: '5', name: 'x', coverUrl: '/c.png' },
  ],
  [
    'updatePlaylist without a cover',
    (c) => c.musicApi.updatePlaylist('5', 'x'),
    'update_playlist',
    { id: '5', name: 'x' },
  ],
  ['deletePlaylist', (c) => c.musicApi.deletePlaylist('5'), 'delete_playlist', { id: '5' }],
  [
    'addSongsToPlaylist',
    (c) => c.musicApi.addSongsToPlaylist('5', ['1', '2']),
    'add_songs_to_playlist',
    { playlistId: '5', songIds: ['1', '2'] },
  ],
  [
    'uploadPlaylistCover',
    (c) => c.musicApi.uploadPlaylistCover('/p.png'),
    'upload_playlist_cover',
    { filePath: '/p.png' },
  ],
  ['storeCloudTracks', (c) => c.musicApi.storeCloudTracks([]), 'store_cloud_tracks', { input: { tracks: [] } }],
  [
    'importPlaylistByText',
    (c) => c.musicApi.importPlaylistByText('L', 'a\nb'),
    'import_playlist_by_text',
    { playlistName: 'L', songListText: 'a\nb' },
  ],
];

describe('command client', () => {
  it.each(cases)('%s sends its command with its keys', async (_name, call, cmd, args) => {
    const fake = createFakeClient({ [cmd]: () => 'answer' });
    await expect(call(fake.client)).resolves.toBe('answer');
    expect(fake.calls).toHaveLength(1);
    expect(fake.calls[0].cmd).toBe(cmd);
    expect(fake.calls[0].args).toStrictEqual(args);
    expect(Object.keys(fake.calls[0].args)).toEqual(Object.keys(args));
  });

  it('passes the rejection through unchanged', async () => {
    const payload = { code: 'INVALID_INPUT', message: '名称不能为空' };
    const fake = createFakeClient({
      greet: () => {
        throw payload;
      },
    });
    await expect(fake.client.systemApi.greet('')).rejects.toBe(payload);
  });
});
