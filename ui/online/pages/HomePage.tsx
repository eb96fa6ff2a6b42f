import { useEffect, useMemo, useRef, useState } from 'react';
import { App, Button, Spin, Tabs } from 'antd';
import { PlayCircleFilled } from '@ant-design/icons';
import { useNavigate } from 'react-router-dom';
import { getErrorMessage, useCommand, type CloudSongCandidate } from '../../api';
import { usePlayer } from '../../stores';
import { Cover, EmptyState, SongAlbum, SongArtist, SongHead, SongPos, SongRow, scrollParentOf } from '../../shared';
import { candidateToTrack, durationText } from '../mappings';
import { PlaylistCard } from './parts';

const COLUMNS = '36px 40px minmax(0, 2fr) minmax(0, 1fr) minmax(0, 1fr) 56px';
const STEP = 10;

export function SongTable({ songs, onPlay }: { songs: CloudSongCandidate[]; onPlay: (index: number) => void }) {
  return (
    <div>
      <SongHead columns={COLUMNS}>
        <span />
        <span />
        <span>歌曲</span>
        <span>歌手</span>
        <span>专辑</span>
        <span>时长</span>
      </SongHead>
      {songs.map((song, index) => (
        <div key={`${song.id ?? ''}-${index}`} style={{ height: 56 }}>
          <SongRow columns={COLUMNS} onClick={() => onPlay(index)} testId="song-row">
            <SongPos index={index} />
            <Cover src={song.coverUrl} size={40} />
            <span className="title-cell">
              <span className="cell">{song.name}</span>
              <span className="sq-mark">SQ</span>
            </span>
            <SongArtist name={song.artistName} />
            <SongAlbum name={song.album} />
            <span className="dim">{durationText(song.duration)}</span>
          </SongRow>
        </div>
      ))}
    </div>
  );
}

export function HomePage() {
  const { message } = App.useApp();
  const navigate = useNavigate();
  const playTrack = usePlayer((s) => s.playTrack);
  const publicLists = useCommand('list_public_playlists', {
    onError: (error) => console.warn('加载公开歌单失败:', getErrorMessage(error)),
  });
  const newList = useCommand('list_new_cloud_tracks', {
    onError: (error) => console.warn('加载新歌速递失败:', getErrorMessage(error)),
  });
  const hotList = useCommand('list_hot_cloud_tracks', {
    onError: (error) => console.warn('加载推荐音乐失败:', getErrorMessage(error)),
  });
  const playlists = useMemo(() => publicLists.data ?? [], [publicLists.data]);
  const newSongs = useMemo(() => newList.data ?? [], [newList.data]);
  const hot = useMemo(() => hotList.data ?? [], [hotList.data]);
  // Loading until the first answer or failure, from the first frame on.
  const hotLoading = hotList.loading || (hotList.data === undefined && hotList.error === null);
  const [tab, setTab] = useState('hot');
  const [shown, setShown] = useState(STEP);
  const anchor = useRef<HTMLDivElement>(null);

  const { run: listPublic } = publicLists;
  const { run: listNew } = newList;
  const { run: listHot } = hotList;
  useEffect(() => {
    listPublic({ pageNum: 1, pageSize: 12 });
    listNew({ limit: 20 });
    listHot({ limit: 100 });
  }, [listPublic, listNew, listHot]);

  // More recommended rows as the page nears its end, at most one step per 300 ms.
  const total = hot.length;
  useEffect(() => {
    const scroller = scrollParentOf(anchor.current);
    if (!scroller) return;
    let blocked: ReturnType<typeof setTimeout> | null = null;
    const onScroll = () => {
      if (blocked !== null) return;
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 100) {
        setShown((n) => Math.min(n + STEP, Math.max(total, n)));
        blocked = setTimeout(() => (blocked = null), 300);
      }
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    return () => {
      scroller.removeEventListener('scroll', onScroll);
      if (blocked !== null) clearTimeout(blocked);
    };
  }, [total]);

  const hotTracks = useMemo(() => hot.map((s) => candidateToTrack(s)), [hot]);
  const newTracks = useMemo(() => newSongs.map((s) => candidateToTrack(s)), [newSongs]);

  function playAll() {
    if (hotTracks.length === 0) {
      message.warning('推荐音乐加载中，请稍候');
      return;
    }
    playTrack(hotTracks[0], hotTracks);
  }

  const visibleHot = hot.slice(0, Math.min(shown, hot.length));
  return (
    <div className="qp-page" ref={anchor} data-testid="home-page">
      <div className="qp-banner">
        <div className="qp-muted" style={{ color: 'rgba(255,255,255,0.85)' }}>
          专属歌单 · 每日更新
        </div>
        <h2>每日推荐</h2>
        <p>根据你的口味，精选30首</p>
        <div>
          <Button shape="round" icon={<PlayCircleFilled />} onClick={playAll}>
            立即播放
          </Button>
        </div>
      </div>

      <div className="qp-section">
        <span>公开歌单 · 来自其他用户</span>
        <button type="button" className="qp-link" onClick={() => navigate('/public-playlists')}>
          更多
        </button>
      </div>
      <div className="card-grid cols-6">
        {playlists.slice(0, 12).map((p) => (
          <PlaylistCard key={String(p.id)} playlist={p} />
        ))}
      </div>

      <Tabs
        style={{ marginTop: 16 }}
        activeKey={tab}
        onChange={setTab}
        items={[
          {
            key: 'hot',
            label: '推荐音乐',
            children: hotLoading ? (
              <Spin className="page-spinner" />
            ) : hot.length === 0 ? (
              <EmptyState>暂无推荐音乐</EmptyState>
            ) : (
              <>
                <SongTable songs={visibleHot} onPlay={(i) => playTrack(hotTracks[i], hotTracks)} />
                <EmptyState>{visibleHot.length < hot.length ? '加载更多...' : '已经到底了'}</EmptyState>
              </>
            ),
          },
          {
            key: 'new',
            label: '新歌速递',
            children: <SongTable songs={newSongs} onPlay={(i) => playTrack(newTracks[i], newTracks)} />,
          },
        ]}
      />
    </div>
  );
}
