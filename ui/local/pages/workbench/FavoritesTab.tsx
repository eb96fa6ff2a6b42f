import { App, Button, Card, Space, Table, Tabs, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { getErrorMessage, useClient, type MusicFavorite } from '../../../api';
import { useAuth } from '../../../stores';
import { favoriteToTrack } from '../../rules';
import type { AccountLists, LocalTracks } from './lists';
import type { PreparedPlay } from './preparedPlay';
import { TrackTable } from './TrackTable';

/** The local favourites, and the signed-in account's online ones. */
export function FavoritesTab({
  local,
  account,
  preparing,
}: {
  local: LocalTracks;
  account: AccountLists;
  preparing: PreparedPlay;
}) {
  const client = useClient();
  const { message } = App.useApp();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);

  async function unfavorite(favorite: MusicFavorite) {
    try {
      const answer = await client.musicApi.toggleFavorite(favorite.songId);
      void message.success(answer.isFavorited ? '已收藏' : '已取消收藏');
      account.reloadFavorites();
    } catch (error) {
      void message.error(getErrorMessage(error));
    }
  }

  function play(favorite: MusicFavorite) {
    const queue = account.favorites.map(favoriteToTrack);
    const index = account.favorites.indexOf(favorite);
    void preparing.prepareAndPlay(`fav:${favorite.songId}`, queue, index, queue[index].resolveCandidate!, false);
  }

  const columns: ColumnsType<MusicFavorite> = [
    { title: '歌曲', key: 'name', ellipsis: true, render: (_, f) => f.songName || '未知歌曲' },
    { title: '歌手', key: 'artist', ellipsis: true, render: (_, f) => f.artistName || '未知歌手' },
    { title: '收藏时间', dataIndex: 'createTime', width: 170 },
    {
      title: '操作',
      key: 'actions',
      width: 150,
      render: (_, f) => (
        <Space size={4}>
          <Button size="small" type="link" loading={preparing.busy.has(`fav:${f.songId}`)} onClick={() => play(f)}>
            播放
          </Button>
          <Button size="small" type="link" danger onClick={() => void unfavorite(f)}>
            取消收藏
          </Button>
        </Space>
      ),
    },
  ];

  return (
    <Card size="small" title="收藏列表">
      <Tabs
        items={[
          {
            key: 'local',
            label: '本地收藏',
            children: (
              <TrackTable
                list={local.favorites}
                empty="暂无本地收藏歌曲，在本地曲库中可以收藏"
                testId="workbench-local-favorites"
                busy={local.favoriteBusy}
                onToggleFavorite={(track) => void local.toggleFavorite(track)}
              />
            ),
          },
          {
            key: 'cloud',
            label: '云端收藏',
            children: loggedIn ? (
              <Table<MusicFavorite>
                size="small"
                rowKey="id"
                columns={columns}
                dataSource={account.favorites}
                locale={{ emptyText: '暂无云端收藏歌曲' }}
              />
            ) : (
              <Typography.Text type="secondary">请先登录后查看云端收藏</Typography.Text>
            ),
          },
        ]}
      />
    </Card>
  );
}
