import { useEffect, useState } from 'react';
import { Button, Drawer, Tooltip } from 'antd';
import { DeleteOutlined, HolderOutlined, PlayCircleFilled, PlayCircleOutlined } from '@ant-design/icons';
import { useStores, usePlayer } from '../../stores';
import { subtitleOf } from './time';
import { VirtualRows } from './VirtualRows';

const ROW_HEIGHT = 56;

/** The play queue: play or remove an entry, or drag it to another place. */
export function QueueDrawer({ open, onClose }: { open: boolean; onClose(): void }) {
  const { player } = useStores();
  const queue = usePlayer((s) => s.queue);
  const currentIndex = usePlayer((s) => s.currentIndex);
  const [from, setFrom] = useState<number | null>(null);
  const [to, setTo] = useState<number | null>(null);
  const endDrag = () => {
    setFrom(null);
    setTo(null);
  };

  // Escape closes the drawer as it closes the full-screen player. The kit's own handling gives the
  // key to the topmost of its popups only, which is a row button's tooltip whenever the pointer
  // rests on one, so the drawer listens itself.
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, onClose]);

  return (
    <Drawer
      title={`播放队列 (${queue.length})`}
      placement="right"
      width={400}
      open={open}
      onClose={onClose}
      keyboard={false}
      destroyOnHidden
      styles={{ body: { padding: 0, display: 'flex', flexDirection: 'column' } }}
    >
      {queue.length === 0 ? (
        <div className="queue-empty">播放队列为空</div>
      ) : (
        <VirtualRows
          count={queue.length}
          rowHeight={ROW_HEIGHT}
          scrollTo={open ? currentIndex : -1}
          className="queue-list"
          renderRow={(i) => {
            const track = queue[i];
            const current = i === currentIndex;
            return (
              <div
                key={track.id + i}
                className="queue-row"
                data-current={current || undefined}
                data-dragging={from === i || undefined}
                data-testid="queue-row"
                draggable
                onDragStart={(e) => {
                  setFrom(i);
                  e.dataTransfer.effectAllowed = 'move';
                  e.dataTransfer.setData('text/plain', String(i));
                }}
                onDragOver={(e) => {
                  e.preventDefault();
                  e.dataTransfer.dropEffect = 'move';
                  if (to !== i) setTo(i);
                }}
                onDrop={(e) => {
                  e.preventDefault();
                  if (from !== null && from !== i) player.getState().reorderQueue(from, i);
                  endDrag();
                }}
                onDragEnd={endDrag}
              >
                <HolderOutlined className="queue-grip" aria-hidden />
                <span className="queue-pos">{i + 1}</span>
                <div className="queue-text">
                  <div className="queue-title">{track.title || '未知歌曲'}</div>
                  <div className="queue-sub">{subtitleOf(track, '本地音乐')}</div>
                </div>
                <Tooltip title="播放">
                  <Button
                    type="text"
                    size="small"
                    aria-label="播放"
                    icon={current ? <PlayCircleFilled className="accent" /> : <PlayCircleOutlined />}
                    onClick={() => player.getState().playFromQueue(i)}
                  />
                </Tooltip>
                <Tooltip title="删除">
                  <Button
                    type="text"
                    size="small"
                    aria-label="删除"
                    icon={<DeleteOutlined />}
                    disabled={queue.length <= 1}
                    onClick={() => player.getState().removeFromQueue(i)}
                  />
                </Tooltip>
              </div>
            );
          }}
        />
      )}
    </Drawer>
  );
}
