import { useEffect, useState } from 'react';
import { App, Input, Modal, Tooltip } from 'antd';
import { CameraOutlined } from '@ant-design/icons';
import { getErrorMessage, useClient } from '../../../api';
import { chooseOne, Cover, pressable } from '../../../shared';

export interface PlaylistInfo {
  name: string;
  coverUrl: string | null;
}

interface EditProps {
  open: boolean;
  playlistId: string;
  initial: PlaylistInfo;
  onClose: () => void;
  onSaved: (saved: PlaylistInfo) => void;
}

export function EditPlaylistDialog({ open, playlistId, initial, onClose, onSaved }: EditProps) {
  const client = useClient();
  const { message } = App.useApp();
  const [name, setName] = useState(initial.name);
  const [cover, setCover] = useState(initial.coverUrl ?? '');
  const [uploading, setUploading] = useState(false);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!open) return;
    setName(initial.name);
    setCover(initial.coverUrl ?? '');
  }, [open, initial.name, initial.coverUrl]);

  async function pickCover() {
    if (uploading) return;
    try {
      const path = await chooseOne(client, {
        title: '选择歌单封面图片',
        filter: { name: '图片', extensions: ['png', 'jpg', 'jpeg', 'webp', 'gif'] },
      });
      if (path === null) return;
      setUploading(true);
      const url = await client.musicApi.uploadPlaylistCover(path);
      setCover(url);
      message.success('封面上传成功');
    } catch (error) {
      message.error(`上传失败: ${getErrorMessage(error)}`);
    } finally {
      setUploading(false);
    }
  }

  async function save() {
    const trimmed = name.trim();
    if (trimmed === '') {
      message.warning('歌单名称不能为空');
      return;
    }
    const coverUrl = cover.trim();
    setSaving(true);
    try {
      await client.musicApi.updatePlaylist(playlistId, trimmed, coverUrl === '' ? undefined : coverUrl);
      message.success('已保存');
      onSaved({ name: trimmed, coverUrl: coverUrl === '' ? null : coverUrl });
    } catch (error) {
      message.error(getErrorMessage(error));
    } finally {
      setSaving(false);
    }
  }

  return (
    <Modal
      open={open}
      title="编辑歌单信息"
      okText="保存"
      cancelText="取消"
      maskClosable={false}
      confirmLoading={saving}
      onOk={() => void save()}
      onCancel={onClose}
      destroyOnHidden
    >
      <div style={{ margin: '12px 0 6px', fontSize: 13 }}>歌单名称</div>
      <Input
        autoFocus
        placeholder="请输入歌单名称"
        value={name}
        onChange={(e) => setName(e.target.value)}
        aria-label="歌单名称"
      />
      <div style={{ margin: '16px 0 6px', fontSize: 13 }}>歌单封面</div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 14 }}>
        <Tooltip title="点击选择本地图片上传">
          <div
            className="cover-tile"
            aria-label="点击选择本地图片上传"
            data-testid="cover-tile"
            {...pressable(() => void pickCover())}
          >
            {cover.trim() !== '' ? <Cover src={cover} size={64} radius={0} /> : <CameraOutlined />}
            {uploading && <div className="veil">上传中...</div>}
          </div>
        </Tooltip>
        <div>
          <div className="qp-muted">点击左侧方框选择本地图片</div>
          {cover.trim() !== '' && (
            <button type="button" className="qp-link" style={{ fontSize: 12 }} onClick={() => setCover('')}>
              移除封面
            </button>
          )}
        </div>
      </div>
    </Modal>
  );
}
