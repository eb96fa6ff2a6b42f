import { useState } from 'react';
import { Checkbox, Drawer } from 'antd';
import { CustomerServiceOutlined } from '@ant-design/icons';
import { usePlayer } from '../../stores';
import { hasLyrics, LyricsLines } from './LyricsLines';

// The choice lasts while the page lives.
let autoScrollChoice = true;

export function LyricsDrawer({ open, onClose }: { open: boolean; onClose(): void }) {
  const track = usePlayer((s) => s.currentTrack);
  // Closed, the drawer follows no time updates.
  const currentTime = usePlayer((s) => (open ? s.currentTime : 0));
  const [autoScroll, setAutoScroll] = useState(autoScrollChoice);

  return (
    <Drawer
      placement="right"
      width={480}
      open={open}
      onClose={onClose}
      destroyOnHidden
      title={
        <div>
          <div className="lyrics-drawer-title">{track?.title || '歌词'}</div>
          {track?.artistName && <div className="lyrics-drawer-artist">{track.artistName}</div>}
        </div>
      }
      extra={
        <Checkbox
          checked={autoScroll}
          onChange={(e) => {
            autoScrollChoice = e.target.checked;
            setAutoScroll(e.target.checked);
          }}
        >
          自动滚动
        </Checkbox>
      }
    >
      <div className="lyrics-drawer-body" style={{ height: 'calc(100vh - 100px)' }}>
        {hasLyrics(track?.lyric) ? (
          <LyricsLines
            lyric={track?.lyric}
            currentTime={currentTime}
            autoScroll={autoScroll}
            scrollKey={open}
            className="lyrics-drawer-lines"
          />
        ) : (
          <div className="lyrics-none">
            <CustomerServiceOutlined className="lyrics-none-icon" />
            <div>暂无歌词</div>
          </div>
        )}
      </div>
    </Drawer>
  );
}
