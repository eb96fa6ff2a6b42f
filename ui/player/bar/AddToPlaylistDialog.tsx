import { useEffect, useState } from 'react';
import { App, Empty, Modal, Spin } from 'antd';
import { PlusOutlined, UnorderedListOutlined } from '@ant-design/icons';
import { getErrorMessage, useClient, type MusicPlaylist } from '../../api';
import { useAuth, useStores } from '../../stores';
import { Cover, useLatestGate } from '../../shared';

/** Adds one song to one of the user's own playlists. */
export function AddToPlaylistDialog({ songId, onClose }: { songId: string | null; onClose(): void }) {
  const client = useClient();
  const { auth } = useStores();
  const { message } = App.useApp();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const [playlists, setPlaylists] = useState<MusicPlaylist[] | null>(null);
  const [adding, setAdding] = useState(false);
  const gate = useLatestGate();

  useEffect(() => {
    if (!songId || !loggedIn) return;
    setPlaylists(null);
    gate.run(
      () => client.musicApi.listPlaylists(),
      (list) => setPlaylists(list),
      () => setPlaylists([]),
    );
  }, [songId, loggedIn, client, gate]);

  const add = async (playlist: MusicPlaylist) => {
    if (adding || !songId) return;
    setAdding(true);
    try {
      await client.musicApi.addSongsToPlaylist(playlist.id, [songId]);
      message.success(`已添加到「${playlist.name}」`);
      // The sidebar lists its playlists again, whose song counts changed with this.
      auth.setState((s) => ({ syncVersion: s.syncVersion + 1 }));
      onClose();
    } catch (error) {
      message.error(getErrorMessage(error));
    } finally {
      setAdding(false);
    }
  };

  let body;
  if (!loggedIn) body = <Empty description="请先登录后添加到歌单" />;
  else if (playlists === null)
    body = (
      <div className="dialog-spin">
        <Spin />
      </div>
    );
  else if (playlists.length === 0) body = <Empty description="暂无自建歌单，请先创建歌单" />;
  else
    body = (
      <div className="pick-list">
        {playlists.map((p) => (
          <button type="button" key={p.id} className="pick-row" onClick={() => void add(p)} disabled={adding}>
            {p.coverUrl ? (
              <Cover src={p.coverUrl} size={40} />
            ) : (
              <span className="pick-icon">
                <UnorderedListOutlined />
              </span>
            )}
            <span className="pick-name">{p.name}</span>
            <span className="pick-count">{p.songCount ?? 0} 首</span>
            <PlusOutlined />
          </button>
        ))}
      </div>
    );

  return (
    <Modal
      title="添加到歌单"
      open={songId !== null}
      onCancel={onClose}
      footer={null}
      width={400}
      centered
      destroyOnHidden
    >
      {body}
    </Modal>
  );
}
