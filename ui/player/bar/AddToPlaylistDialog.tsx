import { useEffect, useState } from 'react';
import { App, Empty, Modal, Spin } from 'antd';
import { PlusOutlined, UnorderedListOutlined } from '@ant-design/icons';
import { getErrorMessage, useClient, useCommand, type MusicPlaylist } from '../../api';
import { useAuth, useStores } from '../../stores';
import { Cover } from '../../shared';

/** Adds one song to one of the user's own playlists. */
export function AddToPlaylistDialog({ songId, onClose }: { songId: string | null; onClose(): void }) {
  const client = useClient();
  const { auth } = useStores();
  const { message } = App.useApp();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const listed = useCommand('list_music_playlists');
  const { run: load, reset } = listed;
  // A failure shows as no playlists at all.
  const playlists = listed.error !== null ? [] : listed.data;
  const [adding, setAdding] = useState(false);

  useEffect(() => {
    if (!songId || !loggedIn) return;
    // Each song's dialog starts with the spinner, not with the lists of the one before.
    reset();
    void load();
  }, [songId, loggedIn, load, reset]);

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
  else if (playlists === undefined)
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
            <span className="pick-count">{p.songCount} 首</span>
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
