import { useEffect, useState } from 'react';
import { App, Button, Card, Table, Typography } from 'antd';
import { getErrorMessage, useCommand, type MusicPlaylist, type MusicPlaylistSong } from '../../../api';
import { useAuth, usePlayer } from '../../../stores';
import { playlistSongToTrack } from '../../rules';
import type { PreparedPlay } from './preparedPlay';

const NO_SONGS: MusicPlaylistSong[] = [];

/** The account's playlists, and the songs of the one opened. */
export function PlaylistsTab({ playlists, preparing }: { playlists: MusicPlaylist[]; preparing: PreparedPlay }) {
  const { message } = App.useApp();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const playTrack = usePlayer((s) => s.playTrack);
  const [selected, setSelected] = useState<MusicPlaylist | null>(null);
  const listed = useCommand('list_music_playlist_songs', {
    onError: (error) => void message.error(getErrorMessage(error)),
  });
  const { run: loadSongs, reset: forgetSongs } = listed;
  const songs = listed.data ?? NO_SONGS;

  // Signing out closes the playlist that was open.
  useEffect(() => {
    if (loggedIn) return;
    setSelected(null);
    forgetSongs();
  }, [loggedIn, forgetSongs]);

  function open(playlist: MusicPlaylist) {
    setSelected(playlist);
    // The songs of the playlist opened before are not shown while this one's load.
    forgetSongs();
    void loadSongs({ playlistId: playlist.id });
  }

  function play(song: MusicPlaylistSong) {
    const queue = songs.map(playlistSongToTrack);
    const index = songs.indexOf(song);
    const track = queue[index];
    if (!track.resolveCandidate) {
      playTrack(track, queue);
      return;
    }
    void preparing.prepareAndPlay(`pl:${song.id}`, queue, index, track.resolveCandidate, true);
  }

  if (selected) {
    return (
      <Card
        size="small"
        title={`歌单歌曲 · ${selected.name}`}
        extra={<Button onClick={() => setSelected(null)}>返回歌单列表</Button>}
      >
        <Table<MusicPlaylistSong>
          size="small"
          rowKey="id"
          dataSource={songs}
          locale={{ emptyText: '歌单中暂无歌曲' }}
          columns={[
            { title: '歌曲', key: 'name', ellipsis: true, render: (_, s) => s.songName || '未知歌曲' },
            { title: '歌手', key: 'artist', ellipsis: true, render: (_, s) => s.artistName || '未知歌手' },
            { title: '时长', key: 'duration', width: 90, render: (_, s) => s.duration },
            {
              title: '播放',
              key: 'play',
              width: 80,
              render: (_, s) => (
                <Button size="small" type="link" loading={preparing.busy.has(`pl:${s.id}`)} onClick={() => play(s)}>
                  播放
                </Button>
              ),
            },
          ]}
        />
      </Card>
    );
  }
  return (
    <Card size="small" title="歌单列表">
      {loggedIn ? (
        <Table<MusicPlaylist>
          size="small"
          rowKey="id"
          pagination={false}
          dataSource={playlists}
          locale={{ emptyText: '暂无歌单' }}
          columns={[
            { title: '歌单名称', dataIndex: 'name', ellipsis: true },
            { title: '歌曲数', key: 'count', width: 80, render: (_, p) => p.songCount },
            { title: '创建时间', dataIndex: 'createTime', width: 170 },
            {
              title: '操作',
              key: 'open',
              width: 100,
              render: (_, p) => (
                <Button size="small" onClick={() => open(p)}>
                  查看歌曲
                </Button>
              ),
            },
          ]}
        />
      ) : (
        <Typography.Text type="secondary">请先登录后查看歌单</Typography.Text>
      )}
    </Card>
  );
}
