import { useEffect, useState } from 'react';
import { App, Button, Modal, Spin, Tabs } from 'antd';
import { CheckOutlined } from '@ant-design/icons';
import { getErrorMessage, useClient, useLoad, type Client } from '../../../api';
import { useAuth } from '../../../stores';
import { Cover, EmptyState, formatDuration, VirtualList } from '../../../shared';

interface PickItem {
  key: string;
  songId: string | null;
  name: string;
  artist: string;
  coverUrl: string | null;
  duration: string | null;
}

type PickTab = 'hot' | 'favorites' | 'history';

/** A hot song's length in seconds as minutes and seconds ("3:35"), or none. */
function secondsText(value: number | null): string | null {
  return value !== null && Number.isFinite(value) && value >= 0 ? formatDuration(value) : null;
}

async function loadPickItems(client: Client, tab: PickTab): Promise<PickItem[]> {
  if (tab === 'hot') {
    const list = await client.musicApi.listHotCloudTracks(50);
    return list.map((s, i) => ({
      key: `hot-${i}`,
      songId: null,
      name: s.name,
      artist: s.artistName || '未知歌手',
      coverUrl: s.coverUrl ?? null,
      duration: secondsText(s.duration),
    }));
  }
  if (tab === 'favorites') {
    const list = await client.musicApi.listFavorites();
    return list.map((f, i) => ({
      key: `fav-${i}`,
      songId: f.songId === '' ? null : f.songId,
      name: f.songName || '未知歌曲',
      artist: f.artistName || '未知歌手',
      coverUrl: f.songCoverUrl ?? null,
      duration: null,
    }));
  }
  const list = await client.musicApi.listPlayHistories();
  return list.map((h, i) => ({
    key: `his-${i}`,
    songId: h.songId === '' ? null : h.songId,
    name: h.songName || '未知歌曲',
    artist: h.artistName || '未知歌手',
    coverUrl: null,
    duration: null,
  }));
}

export function AddSongsDialog({
  open,
  playlistId,
  onClose,
  onAdded,
}: {
  open: boolean;
  playlistId: string;
  onClose: () => void;
  onAdded: () => void;
}) {
  const client = useClient();
  const { message } = App.useApp();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const [tab, setTab] = useState<PickTab>('hot');
  const picks = useLoad<PickItem[]>({ onError: (error) => console.warn('加载歌曲失败:', getErrorMessage(error)) });
  const { loading, run: load, reset } = picks;
  const items = picks.data ?? [];
  const [selected, setSelected] = useState<string[]>([]);
  const [adding, setAdding] = useState(false);

  useEffect(() => {
    // Another tab's songs are not shown while this tab's load.
    reset();
    if (!open) return;
    setSelected([]);
    load(() => loadPickItems(client, tab));
  }, [client, load, reset, open, tab]);

  function toggle(songId: string) {
    setSelected((old) => (old.includes(songId) ? old.filter((id) => id !== songId) : [...old, songId]));
  }

  async function add() {
    if (selected.length === 0) return;
    setAdding(true);
    try {
      await client.musicApi.addSongsToPlaylist(playlistId, selected);
      message.success(`已添加 ${selected.length} 首歌曲到歌单`);
      onAdded();
    } catch (error) {
      message.error(getErrorMessage(error));
    } finally {
      setAdding(false);
    }
  }

  const blocked = !loggedIn && tab !== 'hot';
  return (
    <Modal
      open={open}
      title="添加音乐到歌单"
      onCancel={onClose}
      width={620}
      destroyOnHidden
      footer={
        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
          <span className="qp-muted">已选 {selected.length} 首</span>
          <Button type="primary" disabled={selected.length === 0} loading={adding} onClick={() => void add()}>
            {selected.length > 0 ? `添加 ${selected.length} 首到歌单` : '添加到歌单'}
          </Button>
        </div>
      }
    >
      <Tabs
        activeKey={tab}
        onChange={(key) => setTab(key as PickTab)}
        items={[
          { key: 'hot', label: '推荐音乐' },
          { key: 'favorites', label: '我喜欢' },
          { key: 'history', label: '最近播放' },
        ]}
      />
      <div style={{ height: 360, overflow: 'auto' }}>
        {blocked ? (
          <EmptyState>请先登录后查看</EmptyState>
        ) : loading ? (
          <Spin className="page-spinner" />
        ) : items.length === 0 ? (
          <EmptyState>暂无歌曲</EmptyState>
        ) : (
          <VirtualList
            items={items}
            rowHeight={52}
            keyOf={(item) => item.key}
            render={(item) => {
              const on = item.songId !== null && selected.includes(item.songId);
              return (
                <div
                  key={item.key}
                  className={`song-pick ${item.songId === null ? 'off' : ''}`}
                  role="checkbox"
                  aria-checked={on}
                  aria-disabled={item.songId === null}
                  data-testid="pick-row"
                  onClick={() => item.songId !== null && toggle(item.songId)}
                >
                  <span className={`check ${on ? 'on' : ''}`}>{on && <CheckOutlined />}</span>
                  <Cover src={item.coverUrl} size={40} />
                  <span className="cell" style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                    {item.name}
                    {item.songId === null && <span className="song-pick-note"> (需先播放)</span>}
                  </span>
                  <span
                    className="song-pick-sub"
                    style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
                  >
                    {item.artist}
                  </span>
                  <span className="song-pick-sub">{item.duration ?? '-'}</span>
                </div>
              );
            }}
          />
        )}
      </div>
    </Modal>
  );
}
