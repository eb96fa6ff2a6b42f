import { useEffect, useMemo, useState } from 'react';
import { App, Button, Spin, Tooltip } from 'antd';
import { HeartFilled, LoadingOutlined, PlayCircleFilled } from '@ant-design/icons';
import { getErrorMessage, useClient, useCommand, type MusicFavorite } from '../../api';
import { useAuth, usePlayer, useStores } from '../../stores';
import {
  Cover,
  EmptyState,
  PageHeading,
  SongArtist,
  SongPlay,
  SongPos,
  SongRow,
  SongText,
  VirtualList,
} from '../../shared';
import { favoriteToTrack } from '../mappings';
import { useLoadFailure } from './common';

const COLUMNS = '36px 40px minmax(0, 2fr) minmax(0, 1fr) 80px';

export function FavoritesPage() {
  const client = useClient();
  const { message } = App.useApp();
  const onFailure = useLoadFailure();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const syncVersion = useAuth((s) => s.syncVersion);
  const openAuthModal = useAuth((s) => s.openAuthModal);
  const playTrack = usePlayer((s) => s.playTrack);
  const { player } = useStores();
  const listed = useCommand('list_music_favorites', { onError: onFailure });
  const favorites = useMemo(() => listed.data ?? [], [listed.data]);
  const { loading, run: load, reset } = listed;
  const [removing, setRemoving] = useState<string | null>(null);

  useEffect(() => {
    if (loggedIn) load();
    else reset();
  }, [load, reset, loggedIn, syncVersion]);

  const tracks = useMemo(() => favorites.map(favoriteToTrack), [favorites]);

  async function remove(favorite: MusicFavorite) {
    setRemoving(favorite.songId);
    try {
      const answer = await client.musicApi.toggleFavorite(favorite.songId);
      message.success(answer.isFavorited ? '已收藏' : '已取消收藏');
      // The player's heart of the song follows.
      player.getState().updateSong(favorite.songId, { isFavorited: answer.isFavorited });
      load();
    } catch (error) {
      message.error(getErrorMessage(error));
    } finally {
      setRemoving(null);
    }
  }

  if (!loggedIn) {
    return (
      <div className="qp-page" data-testid="favorites-page">
        <PageHeading title="我喜欢" subtitle="登录后同步云端收藏" />
        <EmptyState>请先登录后查看云端收藏</EmptyState>
        <div style={{ textAlign: 'center' }}>
          <Button type="primary" onClick={openAuthModal}>
            登录
          </Button>
        </div>
      </div>
    );
  }
  return (
    <div className="qp-page" data-testid="favorites-page">
      <PageHeading
        title="我喜欢"
        subtitle={`${favorites.length} 首歌 · 云端收藏`}
        extra={
          favorites.length > 0 && (
            <Button
              type="primary"
              shape="round"
              icon={<PlayCircleFilled />}
              style={{ marginBottom: 16 }}
              onClick={() => playTrack(tracks[0], tracks)}
            >
              播放全部
            </Button>
          )
        }
      />
      {loading && favorites.length === 0 ? (
        <Spin className="page-spinner" />
      ) : favorites.length === 0 ? (
        <EmptyState>暂无收藏歌曲，去推荐页发现喜欢的音乐吧</EmptyState>
      ) : (
        <VirtualList
          items={favorites}
          rowHeight={56}
          keyOf={(f, i) => `${f.id}-${i}`}
          render={(favorite, i) => (
            <SongRow columns={COLUMNS} onDoubleClick={() => playTrack(tracks[i], tracks)} testId="favorite-row">
              <SongPos index={i} />
              <Cover src={favorite.songCoverUrl} size={40} />
              <SongText>{favorite.songName || '未知歌曲'}</SongText>
              <SongArtist name={favorite.artistName} />
              <span style={{ display: 'flex', gap: 2 }} onDoubleClick={(e) => e.stopPropagation()}>
                <SongPlay tooltip onPlay={() => playTrack(tracks[i], tracks)} />
                <Tooltip title="取消收藏">
                  <Button
                    type="text"
                    shape="circle"
                    aria-label="取消收藏"
                    style={{ color: 'var(--accent)' }}
                    icon={removing === favorite.songId ? <LoadingOutlined spin /> : <HeartFilled />}
                    onClick={() => void remove(favorite)}
                  />
                </Tooltip>
              </span>
            </SongRow>
          )}
        />
      )}
    </div>
  );
}
