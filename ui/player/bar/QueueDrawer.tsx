import { memo, useEffect, useMemo, useRef, useState } from 'react';
import { Button, Drawer, Tooltip } from 'antd';
import { DeleteOutlined, HolderOutlined, PlayCircleFilled, PlayCircleOutlined } from '@ant-design/icons';
import type { PlayerTrack } from '../../api';
import { useStores, usePlayer } from '../../stores';
import { pressedToPlay } from '../engine/loadAhead';
import { subtitleOf } from './time';
import { VirtualRows } from './VirtualRows';

const ROW_HEIGHT = 56;

/** What a row does, the same for every row and every drawing. */
interface RowActions {
  dragStart(index: number): void;
  drop(index: number): void;
  dragEnd(): void;
  play(index: number): void;
  remove(index: number): void;
}

interface QueueRowProps {
  track: PlayerTrack;
  index: number;
  current: boolean;
  dragging: boolean;
  removable: boolean;
  actions: RowActions;
}

/**
 * One entry of the queue. Drawn again only when what it shows changes: choosing another track
 * redraws the two rows whose mark moves, not every row in view, within the click that plays it.
 */
const QueueRow = memo(function QueueRow({ track, index, current, dragging, removable, actions }: QueueRowProps) {
  return (
    <div
      className="queue-row"
      data-current={current || undefined}
      data-dragging={dragging || undefined}
      data-testid="queue-row"
      draggable
      onDragStart={(e) => {
        actions.dragStart(index);
        e.dataTransfer.effectAllowed = 'move';
        e.dataTransfer.setData('text/plain', String(index));
      }}
      onDragOver={(e) => {
        e.preventDefault();
        e.dataTransfer.dropEffect = 'move';
      }}
      onDrop={(e) => {
        e.preventDefault();
        actions.drop(index);
      }}
      onDragEnd={actions.dragEnd}
    >
      <HolderOutlined className="queue-grip" aria-hidden />
      <span className="queue-pos">{index + 1}</span>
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
          onPointerDown={(e) => pressedToPlay(e, track)}
          onClick={() => actions.play(index)}
        />
      </Tooltip>
      <Tooltip title="删除">
        <Button
          type="text"
          size="small"
          aria-label="删除"
          icon={<DeleteOutlined />}
          disabled={!removable}
          onClick={() => actions.remove(index)}
        />
      </Tooltip>
    </div>
  );
});

/** The play queue: play or remove an entry, or drag it to another place. */
export function QueueDrawer({ open, onClose }: { open: boolean; onClose(): void }) {
  const { player } = useStores();
  const queue = usePlayer((s) => s.queue);
  const currentIndex = usePlayer((s) => s.currentIndex);
  const [from, setFrom] = useState<number | null>(null);
  // The drag's source as the handlers read it, whatever drawing they came from.
  const dragFrom = useRef<number | null>(null);
  const actions = useMemo<RowActions>(() => {
    const endDrag = () => {
      dragFrom.current = null;
      setFrom(null);
    };
    return {
      dragStart: (i) => {
        dragFrom.current = i;
        setFrom(i);
      },
      drop: (i) => {
        const source = dragFrom.current;
        if (source !== null && source !== i) player.getState().reorderQueue(source, i);
        endDrag();
      },
      dragEnd: endDrag,
      play: (i) => player.getState().playFromQueue(i),
      remove: (i) => player.getState().removeFromQueue(i),
    };
  }, [player]);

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
          renderRow={(i) => (
            <QueueRow
              key={queue[i].id + i}
              track={queue[i]}
              index={i}
              current={i === currentIndex}
              dragging={from === i}
              removable={queue.length > 1}
              actions={actions}
            />
          )}
        />
      )}
    </Drawer>
  );
}
