import { useCallback, useEffect, useMemo, useState } from 'react';
import { App, Button, Tooltip } from 'antd';
import {
  CheckCircleFilled,
  CloudDownloadOutlined,
  FileTextOutlined,
  FolderAddOutlined,
  HeartFilled,
  HeartOutlined,
  PauseCircleFilled,
  PlayCircleFilled,
  StepBackwardOutlined,
  StepForwardOutlined,
  UnorderedListOutlined,
} from '@ant-design/icons';
import { useClient, type PlayerTrack } from '../../api';
import { usePlayerEngine } from '../engine/usePlayerEngine';
import { pressedToPlay } from '../engine/loadAhead';
import { playNext, playPrevious, useAuth, useStores, usePlayer } from '../../stores';
import { Cover, OnceOpened } from '../../shared';
import { AddToPlaylistDialog } from './AddToPlaylistDialog';
import { FullScreenPlayer } from './FullScreenPlayer';
import { ExpandIcon } from './icons';
import { LyricsDrawer } from './LyricsDrawer';
import { hasLyrics } from './LyricsLines';
import { ModeButton } from './ModeButton';
import { ProgressLine } from './ProgressLine';
import { QueueDrawer } from './QueueDrawer';
import { subtitleOf } from './time';
import { cacheTrack, playlistSongId, syncFavoriteFlag, toggleFavorite, type ActionDeps } from './trackActions';
import { VolumeControl } from './VolumeControl';
import './playerBar.css';

type Overlay = 'lyrics' | 'queue' | 'fullscreen' | null;

function IconButton({
  label,
  icon,
  onClick,
  onPointerDown,
  disabled,
  className,
}: {
  label: string;
  icon: React.ReactNode;
  onClick?: () => void;
  onPointerDown?: (e: React.PointerEvent) => void;
  disabled?: boolean;
  className?: string;
}) {
  return (
    <Tooltip title={label}>
      <Button
        type="text"
        aria-label={label}
        icon={icon}
        onClick={onClick}
        onPointerDown={onPointerDown}
        disabled={disabled}
        className={className}
      />
    </Tooltip>
  );
}

/** The strip at the bottom of every page: the current track, its controls and the overlays. */
export function PlayerBar() {
  const client = useClient();
  const stores = useStores();
  const { message } = App.useApp();
  const engine = usePlayerEngine(message);
  const track = usePlayer((s) => s.currentTrack);
  const isPlaying = usePlayer((s) => s.isPlaying);
  const [overlay, setOverlay] = useState<Overlay>(null);
  const [playlistFor, setPlaylistFor] = useState<string | null>(null);
  const [cachingId, setCachingId] = useState<string | null>(null);

  const deps: ActionDeps = useMemo(
    () => ({ client, player: stores.player, auth: stores.auth, notice: message }),
    [client, stores, message],
  );
  const closeOverlay = useCallback(() => setOverlay(null), []);

  // The heart follows the account's favourites for each online song that becomes current.
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const syncVersion = useAuth((s) => s.syncVersion);
  const trackId = track?.id;
  const songId = track?.remoteId ?? null;
  useEffect(() => {
    const current = stores.player.getState().currentTrack;
    if (loggedIn && current && current.id === trackId && songId !== null) void syncFavoriteFlag(deps, current);
  }, [deps, stores, loggedIn, syncVersion, trackId, songId]);

  const seek = useCallback(
    (seconds: number) => {
      // The element moves at once; the state follows with its next time update.
      const audio = engine?.element;
      if (audio) audio.currentTime = seconds;
      stores.player.getState().setCurrentTime(seconds);
    },
    [engine, stores],
  );

  const online = track?.source === 'cloud' || track?.source === 'cloud_candidate';
  const cached = !!track?.localPath;
  const caching = !!track && cachingId === track.id;

  const startCache = async (t: PlayerTrack) => {
    setCachingId(t.id);
    try {
      await cacheTrack(deps, t);
    } finally {
      setCachingId((id) => (id === t.id ? null : id));
    }
  };

  return (
    <div className="player-bar" data-testid="player-bar">
      <div className="player-bar-left">
        {/* Drawn anew when an overlay opens or closes: the overlay comes up under a still pointer,
            which the web view may not report as leaving, and the tooltip would stay behind. */}
        <Tooltip key={overlay ?? 'none'} title="展开歌曲详情页">
          <button
            type="button"
            className="player-cover"
            aria-label="展开歌曲详情页"
            onClick={() => track && setOverlay('fullscreen')}
          >
            <Cover src={track?.coverUrl} size={56} broken="note" />
            {track && (
              <span className="player-cover-hover">
                <ExpandIcon />
              </span>
            )}
          </button>
        </Tooltip>
        <div className="player-text">
          <div className="player-title" data-testid="player-title">
            {track?.title || '未选择歌曲'}
          </div>
          <div className="player-sub">{subtitleOf(track, '本地音乐')}</div>
        </div>
        <IconButton
          label="添加到我喜欢"
          icon={track?.isFavorited ? <HeartFilled className="accent" /> : <HeartOutlined />}
          disabled={!track}
          onClick={() => track && void toggleFavorite(deps, track)}
        />
        {track?.source !== 'local' && (
          <IconButton
            label="添加到歌单"
            icon={<FolderAddOutlined />}
            disabled={!track}
            onClick={async () => {
              if (!track) return;
              const songId = await playlistSongId(deps, track);
              if (songId) setPlaylistFor(songId);
            }}
          />
        )}
      </div>

      <div className="player-bar-center">
        <div className="player-buttons">
          <ModeButton />
          <IconButton
            label="上一首"
            icon={<StepBackwardOutlined />}
            disabled={!track}
            onPointerDown={(e) => pressedToPlay(e, playPrevious(stores.player.getState()).currentTrack)}
            onClick={() => stores.player.getState().playPrevious()}
          />
          <IconButton
            label={isPlaying ? '暂停' : '播放'}
            icon={isPlaying ? <PauseCircleFilled /> : <PlayCircleFilled />}
            className="player-play"
            disabled={!track}
            onClick={() => stores.player.getState().togglePlay()}
          />
          <IconButton
            label="下一首"
            icon={<StepForwardOutlined />}
            disabled={!track}
            onPointerDown={(e) => {
              // In shuffle the next entry is drawn at the click: nothing to load ahead.
              const s = stores.player.getState();
              if (s.playMode !== 'shuffle') pressedToPlay(e, playNext(s).currentTrack);
            }}
            onClick={() => stores.player.getState().playNext()}
          />
        </div>
        <ProgressLine disabled={!track} onSeek={seek} />
      </div>

      <div className="player-bar-right">
        {track && online && (
          <IconButton
            label={caching ? '下载中...' : cached ? '已缓存' : '缓存到本地'}
            icon={
              caching ? (
                <CloudDownloadOutlined className="pulse" />
              ) : cached ? (
                <CheckCircleFilled className="accent" />
              ) : (
                <CloudDownloadOutlined />
              )
            }
            disabled={cached || caching}
            onClick={() => void startCache(track)}
          />
        )}
        <IconButton
          key={`lyrics-${overlay ?? 'none'}`}
          label="歌词"
          icon={<FileTextOutlined />}
          disabled={!hasLyrics(track?.lyric)}
          onClick={() => setOverlay('lyrics')}
        />
        <IconButton
          key={`queue-${overlay ?? 'none'}`}
          label="播放队列"
          icon={<UnorderedListOutlined />}
          disabled={!track}
          onClick={() => setOverlay('queue')}
        />
        <VolumeControl />
      </div>

      <OnceOpened open={overlay === 'lyrics'}>
        <LyricsDrawer open={overlay === 'lyrics'} onClose={closeOverlay} />
      </OnceOpened>
      <OnceOpened open={overlay === 'queue'}>
        <QueueDrawer open={overlay === 'queue'} onClose={closeOverlay} />
      </OnceOpened>
      {overlay === 'fullscreen' && <FullScreenPlayer onClose={closeOverlay} />}
      <OnceOpened open={playlistFor !== null}>
        <AddToPlaylistDialog songId={playlistFor} onClose={() => setPlaylistFor(null)} />
      </OnceOpened>
    </div>
  );
}
