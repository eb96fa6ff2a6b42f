import { useEffect, useMemo, useState } from 'react';
import { App, Modal, Spin, Tabs } from 'antd';
import { getErrorMessage, useClient, useCommand, useLoad, type PlaylistVo, type RankVo } from '../../api';
import { usePlayer } from '../../stores';
import {
  Cover,
  EmptyState,
  PageHeading,
  pressable,
  SongAlbum,
  SongPlay,
  SongPos,
  SongRow,
  SongTitle,
  VirtualList,
} from '../../shared';
import { artistInitial } from '../artistInitial';
import { candidateToTrack } from '../mappings';
import { PlaylistCard } from './parts';

const RANK_TIMEOUT_MS = 5000;
const AREAS = ['全部', '内地', '港台', '欧美', '日本', '韩国'];
const GENDERS = ['全部', '男', '女', '组合'];
const LETTERS = ['全部', ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'];
const ALL = '__all__';

function Chips({
  label,
  options,
  value,
  onPick,
}: {
  label: string;
  options: string[];
  value: string;
  onPick: (v: string) => void;
}) {
  return (
    <div className="filter-row" role="group" aria-label={label}>
      <span className="label">{label}</span>
      <div>
        {options.map((o) => (
          <button
            key={o}
            type="button"
            className={`chip ${o === value ? 'on' : ''}`}
            aria-pressed={o === value}
            onClick={() => onPick(o)}
          >
            {o}
          </button>
        ))}
      </div>
    </div>
  );
}

function RankCard({ rank, onOpen }: { rank: RankVo; onOpen: () => void }) {
  const listed = useCommand('list_rank_songs', {
    onError: (error) => console.warn('加载榜单歌曲失败:', getErrorMessage(error)),
  });
  const { run: load } = listed;
  useEffect(() => {
    load({ rankId: String(rank.id) });
  }, [load, rank.id]);
  // Until the first answer the card says it is loading; a failed load shows no songs.
  const songs = listed.data ?? (listed.error != null ? [] : null);
  return (
    <div className="rank-card" data-testid="rank-card" {...pressable(onOpen)}>
      <h3 title={rank.rankName || '未知榜单'}>{rank.rankName || '未知榜单'}</h3>
      {songs === null ? (
        <div className="qp-muted">加载中...</div>
      ) : songs.length === 0 ? (
        <div className="qp-muted">暂无歌曲</div>
      ) : (
        songs.slice(0, 3).map((song, i) => (
          <div className="rank-line" key={i}>
            <span className="n">{i + 1}</span>
            <Cover src={song.coverUrl} size={34} />
            <span style={{ minWidth: 0, overflow: 'hidden' }}>
              <div className="cell" style={{ whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }}>
                {song.name}
              </div>
              <div className="qp-muted">{song.artistName || '未知歌手'}</div>
            </span>
          </div>
        ))
      )}
    </div>
  );
}

const RANK_COLUMNS = '32px 40px minmax(0, 2fr) minmax(0, 1fr) 40px';

export function RankDialog({ rank, onClose }: { rank: RankVo | null; onClose: () => void }) {
  const playTrack = usePlayer((s) => s.playTrack);
  const listed = useCommand('list_rank_songs', {
    onError: (error) => console.warn('加载榜单歌曲失败:', getErrorMessage(error)),
  });
  const { loading, run: load, reset } = listed;
  const songs = useMemo(() => listed.data ?? [], [listed.data]);
  const rankId = rank ? String(rank.id) : null;

  useEffect(() => {
    // Another rank's songs are not shown while this one's load.
    if (rankId !== null) {
      reset();
      load({ rankId });
    }
  }, [load, reset, rankId]);

  const tracks = useMemo(() => songs.map((s) => candidateToTrack(s, 'rank')), [songs]);
  const meta = rank
    ? [
        rank.updateCycle ? `${rank.updateCycle} · ` : '',
        songs.length > 0 ? `共 ${songs.length} 首` : '',
        rank.description ? ` · ${rank.description}` : '',
      ].join('')
    : '';
  return (
    <Modal
      open={rank !== null}
      onCancel={onClose}
      footer={null}
      width={600}
      centered
      destroyOnHidden
      title={rank ? rank.rankName || '未知榜单' : ''}
    >
      <div className="qp-muted" style={{ marginBottom: 10 }}>
        {meta}
      </div>
      {loading ? (
        <Spin className="page-spinner" />
      ) : songs.length === 0 ? (
        <EmptyState>暂无歌曲</EmptyState>
      ) : (
        <div style={{ maxHeight: '60vh', overflow: 'auto' }} data-testid="rank-songs">
          <VirtualList
            items={songs}
            rowHeight={54}
            keyOf={(s, i) => `${s.id ?? ''}-${i}`}
            render={(song, i) => (
              <SongRow columns={RANK_COLUMNS} onDoubleClick={() => playTrack(tracks[i], tracks)} testId="rank-song">
                <SongPos index={i} ranked />
                <Cover src={song.coverUrl} size={40} />
                <SongTitle title={song.name} artist={song.artistName} />
                <SongAlbum name={song.album} />
                <SongPlay className="rank-play-btn" onPlay={() => playTrack(tracks[i], tracks)} />
              </SongRow>
            )}
          />
        </div>
      )}
    </Modal>
  );
}

function RanksTab() {
  const { message } = App.useApp();
  const listed = useCommand('list_ranks', {
    onError: (error) => {
      console.warn('[乐馆] listRanks 完整错误:', error);
      message.error(`排行榜加载失败: ${getErrorMessage(error)}`);
    },
  });
  const { run: load } = listed;
  const ranks = listed.data ?? [];
  const answered = listed.data !== undefined || listed.error != null;
  const [timedOut, setTimedOut] = useState(false);
  const [open, setOpen] = useState<RankVo | null>(null);

  // The list loads once.
  useEffect(() => {
    load();
  }, [load]);
  useEffect(() => {
    if (listed.data) console.info('[乐馆] listRanks 成功:', listed.data);
  }, [listed.data]);
  // A slow answer still fills the list after the time-out notice.
  useEffect(() => {
    if (answered) return;
    const timer = setTimeout(() => {
      console.warn('[乐馆] listRanks 超时 5 秒未返回');
      setTimedOut(true);
      message.warning('排行榜请求超时，请检查后台地址是否可达');
    }, RANK_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [answered]);

  if (!answered && !timedOut) return <Spin className="page-spinner" />;
  return (
    <>
      {ranks.length === 0 ? (
        <EmptyState>暂无排行榜</EmptyState>
      ) : (
        <div className="card-grid cols-3">
          {ranks.map((r) => (
            <RankCard key={String(r.id)} rank={r} onOpen={() => setOpen(r)} />
          ))}
        </div>
      )}
      <RankDialog rank={open} onClose={() => setOpen(null)} />
    </>
  );
}

function ArtistsTab() {
  const [area, setArea] = useState('全部');
  const [gender, setGender] = useState('全部');
  const [letter, setLetter] = useState('全部');
  const listed = useCommand('list_artists', {
    onError: (error) => console.warn('加载歌手失败:', getErrorMessage(error)),
  });
  const { run: load } = listed;
  const artists = useMemo(() => listed.data ?? [], [listed.data]);
  // Loading from the first view on, before the first load has even started.
  const loading = listed.loading || (listed.data === undefined && listed.error == null);

  useEffect(() => {
    load({ area: area === '全部' ? undefined : area });
  }, [load, area]);

  const shown = useMemo(
    () => (letter === '全部' ? artists : artists.filter((a) => artistInitial(a.name) === letter)),
    [artists, letter],
  );
  return (
    <>
      <div className="filter-card">
        <Chips label="地区" options={AREAS} value={area} onPick={setArea} />
        <Chips label="性别" options={GENDERS} value={gender} onPick={setGender} />
        <Chips label="字母" options={LETTERS} value={letter} onPick={setLetter} />
      </div>
      {loading ? (
        <Spin className="page-spinner" />
      ) : artists.length === 0 ? (
        <EmptyState>暂无歌手</EmptyState>
      ) : shown.length === 0 ? (
        <EmptyState>该筛选条件下暂无歌手</EmptyState>
      ) : (
        <div className="card-grid cols-8">
          {shown.map((a) => (
            <div className="artist" key={String(a.id)} data-testid="artist">
              <Cover src={a.avatar} size={84} radius={42} alt={a.name} />
              <div className="name">{a.name}</div>
              <div className="qp-muted">{a.area ?? ''}</div>
            </div>
          ))}
        </div>
      )}
    </>
  );
}

function CategoriesTab() {
  const client = useClient();
  const listed = useCommand('list_categories', {
    onError: (error) => console.warn('加载分类失败:', getErrorMessage(error)),
  });
  const { run: loadCategories } = listed;
  const categories = listed.data;
  // The first category that has a value, or every playlist when none has one or the list failed.
  const first =
    listed.error != null
      ? ALL
      : categories
        ? (categories.find((c) => c.dictValue)?.dictValue ?? (categories.length > 0 ? ALL : ''))
        : '';
  const [picked, setPicked] = useState<string | null>(null);
  const selected = picked ?? first;
  const shown = useLoad<PlaylistVo[]>({
    onError: (error) => console.warn('加载分类歌单失败:', getErrorMessage(error)),
  });
  const { loading, run: loadPlaylists } = shown;
  const playlists = shown.data ?? [];

  useEffect(() => {
    loadCategories();
  }, [loadCategories]);

  useEffect(() => {
    if (selected === '') return;
    loadPlaylists(() =>
      selected === ALL ? client.musicApi.listPublicPlaylists(1, 24) : client.musicApi.listByCategory(selected, 1, 24),
    );
  }, [client, loadPlaylists, selected]);

  return (
    <>
      <div className="filter-card">
        {(categories ?? []).map((c, i) => (
          <button
            key={`${c.dictValue}-${i}`}
            type="button"
            className={`chip ${c.dictValue !== '' && c.dictValue === selected ? 'on' : ''}`}
            title={c.dictLabel ?? undefined}
            onClick={() => setPicked(c.dictValue ?? '')}
          >
            {c.dictLabel}
          </button>
        ))}
      </div>
      {loading ? (
        <Spin className="page-spinner" />
      ) : playlists.length === 0 ? (
        <EmptyState>暂无歌单</EmptyState>
      ) : (
        <div className="card-grid cols-6">
          {playlists.map((p) => (
            <PlaylistCard key={String(p.id)} playlist={p} author={false} />
          ))}
        </div>
      )}
    </>
  );
}

export function MusicHallPage() {
  const [tab, setTab] = useState('ranks');
  return (
    <div className="qp-page" data-testid="music-hall">
      <PageHeading title="乐馆" subtitle="排行榜 · 歌手 · 分类歌单" />
      <Tabs
        activeKey={tab}
        onChange={setTab}
        items={[
          { key: 'ranks', label: '排行榜', children: <RanksTab /> },
          { key: 'artists', label: '歌手', children: <ArtistsTab /> },
          { key: 'categories', label: '歌曲分类', children: <CategoriesTab /> },
        ]}
      />
    </div>
  );
}
