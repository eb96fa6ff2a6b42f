import { useEffect, useState } from 'react';
import { Button, Slider, Tooltip } from 'antd';
import {
  CloseOutlined,
  PauseCircleFilled,
  PlayCircleFilled,
  StepBackwardOutlined,
  StepForwardOutlined,
} from '@ant-design/icons';
import { Cover, COVER_PLACEHOLDER, resolveServiceUrl, useServiceBase } from '../../shared';
import { useStores, usePlayer } from '../../stores';
import { hasLyrics, LyricsLines } from './LyricsLines';
import { ModeButton } from './ModeButton';
import { formatTime } from './time';
import { VolumeControl } from './VolumeControl';

/** The player over the whole window: blurred cover, the cover, lyrics and every control. */
export function FullScreenPlayer({ onClose }: { onClose(): void }) {
  const { player } = useStores();
  const track = usePlayer((s) => s.currentTrack);
  const isPlaying = usePlayer((s) => s.isPlaying);
  const currentTime = usePlayer((s) => s.currentTime);
  const duration = usePlayer((s) => s.duration);
  const base = useServiceBase();
  const cover = resolveServiceUrl(track?.coverUrl, base);
  // The slider holds its own value while it is moved; letting go seeks.
  const [sliding, setSliding] = useState<number | null>(null);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div className="fullscreen-player" role="dialog" aria-label="歌曲详情">
      {track && (
        <img
          className="fullscreen-backdrop"
          src={cover ?? COVER_PLACEHOLDER}
          alt=""
          aria-hidden
          onError={(e) => {
            // A cover that fails to load leaves the music-note tile behind the veil, as no cover does.
            if (!e.currentTarget.src.endsWith(COVER_PLACEHOLDER)) e.currentTarget.src = COVER_PLACEHOLDER;
          }}
        />
      )}
      <div className="fullscreen-veil" />
      <Tooltip title="退出全屏 (Esc)">
        <Button
          className="fullscreen-close"
          type="text"
          aria-label="退出全屏 (Esc)"
          icon={<CloseOutlined />}
          onClick={onClose}
        />
      </Tooltip>
      <div className="fullscreen-main">
        <div className="fullscreen-left">
          <Cover src={track?.coverUrl} size={280} radius={12} broken="note" />
          <div className="fullscreen-title">{track?.title || '未播放'}</div>
          <div className="fullscreen-artist">{track?.artistName || track?.album || ''}</div>
        </div>
        <div className="fullscreen-lyrics">
          {hasLyrics(track?.lyric) ? (
            <LyricsLines
              lyric={track?.lyric}
              currentTime={currentTime}
              autoScroll
              className="fullscreen-lyrics-lines"
            />
          ) : (
            <div className="lyrics-none">暂无歌词</div>
          )}
        </div>
      </div>
      <div className="fullscreen-controls">
        <div className="fullscreen-progress">
          <span>{formatTime(sliding ?? currentTime)}</span>
          <Slider
            min={0}
            max={Math.max(0, Math.floor(duration))}
            step={1}
            disabled={!track}
            value={sliding ?? Math.floor(currentTime)}
            tooltip={{ formatter: (v) => formatTime(v ?? 0) }}
            aria-label="播放进度"
            onChange={(v) => {
              setSliding(v);
              player.getState().setCurrentTime(v);
            }}
            onChangeComplete={(v) => {
              setSliding(null);
              player.getState().seekTo(v);
            }}
          />
          <span>{formatTime(duration)}</span>
        </div>
        <div className="fullscreen-buttons">
          <ModeButton />
          <Tooltip title="上一首">
            <Button
              type="text"
              aria-label="上一首"
              icon={<StepBackwardOutlined />}
              disabled={!track}
              onClick={() => player.getState().playPrevious()}
            />
          </Tooltip>
          <Tooltip title={isPlaying ? '暂停' : '播放'}>
            <Button
              type="text"
              className="fullscreen-play"
              aria-label={isPlaying ? '暂停' : '播放'}
              icon={isPlaying ? <PauseCircleFilled /> : <PlayCircleFilled />}
              disabled={!track}
              onClick={() => player.getState().togglePlay()}
            />
          </Tooltip>
          <Tooltip title="下一首">
            <Button
              type="text"
              aria-label="下一首"
              icon={<StepForwardOutlined />}
              disabled={!track}
              onClick={() => player.getState().playNext()}
            />
          </Tooltip>
          <VolumeControl width={120} />
        </div>
      </div>
    </div>
  );
}
