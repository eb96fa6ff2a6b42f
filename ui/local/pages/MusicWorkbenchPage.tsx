import { useCallback, useEffect, useRef, useState } from 'react';
import { Alert, App, Button, Card, Input, Progress, Space, Table, Tabs, Tag, Tooltip, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { CaretRightOutlined, HeartFilled, HeartOutlined, SearchOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import {
  applyPreparedTrack,
  getErrorMessage,
  useClient,
  type CloudSongCandidate,
  type MusicFavorite,
  type MusicLibrary,
  type MusicPlaylist,
  type MusicPlaylistSong,
  type MusicScanProgress,
  type MusicTrack,
  type PlayerTrack,
  BACKEND_EVENTS,
} from '../../api';
import { useAuth, usePlayer, useStores } from '../../stores';
import { useLatestGate } from '../../shared';
import {
  candidateKey,
  candidateToTrack,
  favoriteToTrack,
  isLoginFailure,
  playlistSongToTrack,
  scanPercent,
} from '../rules';
import { useBackendEvent } from '../useBackendEvent';

const SEARCH_DELAY_MS = 400;
const CLEAR_PROGRESS_MS = 2000;

/** The music workbench: folders and scans, local songs and favourites, online favourites, playlists, online search. */
export function MusicWorkbenchPage() {
  const { t } = useTranslation();
  const client = useClient();
  const { message } = App.useApp();
  const stores = useStores();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const syncVersion = useAuth((s) => s.syncVersion);
  const userName = useAuth((s) => s.userInfo?.nickName || s.userInfo?.userName || '');
  const playTrack = usePlayer((s) => s.playTrack);
  const currentId = usePlayer((s) => s.currentTrack?.id ?? null);

  const [libraries, setLibraries] = useState<MusicLibrary[]>([]);
  const [folderInput, setFolderInput] = useState('');
  const [scanningIds, setScanningIds] = useState<Set<string>>(new Set());
  const [progress, setProgress] = useState<MusicScanProgress | null>(null);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const [tracks, setTracks] = useState<MusicTrack[]>([]);
  const [localSearch, setLocalSearch] = useState('');
  const appliedSearch = useRef('');
  const [tracksLoading, setTracksLoading] = useState(false);
  const [localFavorites, setLocalFavorites] = useState<MusicTrack[]>([]);
  const [favBusy, setFavBusy] = useState<Set<string>>(new Set());

  const [onlineFavorites, setOnlineFavorites] = useState<MusicFavorite[]>([]);
  const [playlists, setPlaylists] = useState<MusicPlaylist[]>([]);
  const [selected, setSelected] = useState<MusicPlaylist | null>(null);
  const [playlistSongs, setPlaylistSongs] = useState<MusicPlaylistSong[]>([]);

  const [onlineText, setOnlineText] = useState('');
  const [results, setResults] = useState<CloudSongCandidate[]>([]);
  const [searching, setSearching] = useState(false);
  const [hot, setHot] = useState<CloudSongCandidate[]>([]);
  const [hotLoading, setHotLoading] = useState(false);
  const [busyKeys, setBusyKeys] = useState<Set<string>>(new Set());

  const tracksGate = useLatestGate();
  const searchGate = useLatestGate();
  const librariesGate = useLatestGate();

  const mark = (set: React.Dispatch<React.SetStateAction<Set<string>>>, key: string, on: boolean) =>
    set((s) => {
      const next = new Set(s);
      if (on) next.add(key);
      else next.delete(key);
      return next;
    });

  const loadLibraries = useCallback(
    () =>
      new Promise<void>((done) =>
        librariesGate.run(
          () => client.musicApi.listLibraries(),
          (list) => {
            setLibraries(list ?? []);
            done();
          },
          (error) => {
            void message.error(getErrorMessage(error));
            done();
          },
        ),
      ),
    [client, librariesGate, message],
  );

  /** Loads the local list for a search text; only the latest of overlapping loads is shown. */
  const loadTracks = useCallback(
    (keyword: string) =>
      new Promise<void>((done) => {
        appliedSearch.current = keyword;
        setTracksLoading(true);
        tracksGate.run(
          () => (keyword ? client.musicApi.searchLocalTracks(keyword) : client.musicApi.listLocalTracks()),
          (list) => {
            setTracks(list ?? []);
            setTracksLoading(false);
            done();
          },
          (error) => {
            setTracksLoading(false);
            void message.error(getErrorMessage(error));
            done();
          },
        );
      }),
    [client, tracksGate, message],
  );

  const loadLocalFavorites = useCallback(
    () =>
      client.musicApi.listFavoriteTracks().then(
        (list) => setLocalFavorites(list ?? []),
        () => setLocalFavorites([]),
      ),
    [client],
  );

  const loadHot = useCallback(() => {
    setHotLoading(true);
    client.musicApi
      .listHotCloudTracks(100)
      .then(
        (list) => setHot(list ?? []),
        () => {},
      )
      .finally(() => setHotLoading(false));
  }, [client]);

  const onlineFailure = useCallback(
    (error: unknown) => {
      const text = getErrorMessage(error);
      if (isLoginFailure(text)) stores.auth.setState({ accountState: { loggedIn: false }, userInfo: null });
      else void message.error(text);
    },
    [message, stores],
  );

  const loadOnlineFavorites = useCallback(
    async (report: (error: unknown) => void = onlineFailure) => {
      console.log('[favorites] 开始加载收藏列表');
      try {
        const data = await client.musicApi.listFavorites();
        console.log('[favorites] 收到数据:', data);
        setOnlineFavorites(data ?? []);
      } catch (error) {
        setOnlineFavorites([]);
        report(error);
      }
    },
    [client, onlineFailure],
  );

  const loadPlaylists = useCallback(
    async (report: (error: unknown) => void = onlineFailure) => {
      console.log('[playlists] 开始加载歌单列表');
      try {
        const data = await client.musicApi.listPlaylists();
        console.log('[playlists] 收到数据:', data);
        setPlaylists(data ?? []);
      } catch (error) {
        setPlaylists([]);
        report(error);
      }
    },
    [client, onlineFailure],
  );

  useEffect(() => {
    void loadLibraries();
    void loadTracks('');
    void loadLocalFavorites();
    loadHot();
  }, [loadLibraries, loadTracks, loadLocalFavorites, loadHot]);

  useEffect(() => {
    if (loggedIn) {
      // Both lists ask the same service: when it is down, its error is shown once, not twice.
      const shown = new Set<string>();
      const once = (error: unknown) => {
        const text = getErrorMessage(error);
        if (shown.has(text)) return;
        shown.add(text);
        onlineFailure(error);
      };
      void loadOnlineFavorites(once);
      void loadPlaylists(once);
    } else {
      setOnlineFavorites([]);
      setPlaylists([]);
      setSelected(null);
      setPlaylistSongs([]);
    }
  }, [loggedIn, syncVersion, loadOnlineFavorites, loadPlaylists, onlineFailure]);

  const cancelClear = () => {
    if (clearTimer.current) clearTimeout(clearTimer.current);
    clearTimer.current = null;
  };
  useEffect(() => cancelClear, []);

  useBackendEvent(BACKEND_EVENTS.musicScanProgress, (event) => {
    if (event.phase === 'done') {
      cancelClear();
      clearTimer.current = setTimeout(() => {
        clearTimer.current = null;
        setProgress(null);
      }, CLEAR_PROGRESS_MS);
      return;
    }
    // A new scan's progress must not be wiped by the clearing of the one before.
    cancelClear();
    setProgress(event);
  });

  async function scan(libraryId: string) {
    cancelClear();
    mark(setScanningIds, libraryId, true);
    try {
      const result = await client.musicApi.scanLibrary(libraryId);
      await Promise.all([loadLibraries(), loadTracks(appliedSearch.current)]);
      void message.success(`扫描完成，发现 ${result.scanned} 首歌曲`);
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      mark(setScanningIds, libraryId, false);
    }
  }

  async function addFolder() {
    const path = folderInput.trim();
    if (!path) {
      void message.warning('请输入本地音乐目录路径');
      return;
    }
    let library: MusicLibrary;
    try {
      library = await client.musicApi.addLibrary(path);
    } catch (error) {
      void message.error(getErrorMessage(error));
      return;
    }
    setFolderInput('');
    await loadLibraries();
    void message.success('音乐目录已添加');
    await scan(library.id);
  }

  function searchLocal(value: string) {
    void loadTracks(value.trim());
  }

  async function toggleLocalFavorite(track: MusicTrack) {
    mark(setFavBusy, track.id, true);
    try {
      const favored = await client.musicApi.toggleTrackFavorite(track.id);
      void message.success(favored ? '已收藏' : '已取消收藏');
      await Promise.all([loadTracks(appliedSearch.current), loadLocalFavorites()]);
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      mark(setFavBusy, track.id, false);
    }
  }

  /** Prepares one queue entry, merges the answer in and plays it from the queue. */
  async function prepareAndPlay(
    key: string,
    queue: PlayerTrack[],
    index: number,
    candidate: CloudSongCandidate,
    notify: boolean,
  ) {
    mark(setBusyKeys, key, true);
    try {
      const prepared = await client.musicApi.prepareCloudTrack(candidate);
      const merged = applyPreparedTrack(queue[index], prepared);
      const list = queue.map((entry, i) => (i === index ? merged : entry));
      playTrack(merged, list);
      if (notify) void message.success('音源准备完成');
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      mark(setBusyKeys, key, false);
    }
  }

  function playCandidate(list: CloudSongCandidate[], candidate: CloudSongCandidate) {
    const queue = list.map(candidateToTrack);
    const index = list.indexOf(candidate);
    void prepareAndPlay(candidateKey(candidate), queue, index, candidate, true);
  }

  async function favoriteCandidate(candidate: CloudSongCandidate) {
    const key = candidateKey(candidate);
    mark(setBusyKeys, key, true);
    try {
      const prepared = await client.musicApi.prepareCloudTrack(candidate);
      if (!prepared.remoteId) {
        void message.warning('该歌曲暂不支持收藏');
        return;
      }
      const answer = (await client.musicApi.toggleFavorite(String(prepared.remoteId))) as {
        isFavorited?: boolean;
      } | null;
      void message.success(answer?.isFavorited ? '已收藏' : '已取消收藏');
      void loadOnlineFavorites();
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      mark(setBusyKeys, key, false);
    }
  }

  async function unfavoriteOnline(favorite: MusicFavorite) {
    try {
      const answer = (await client.musicApi.toggleFavorite(String(favorite.songId))) as {
        isFavorited?: boolean;
      } | null;
      void message.success(answer?.isFavorited ? '已收藏' : '已取消收藏');
      void loadOnlineFavorites();
    } catch (error) {
      void message.error(getErrorMessage(error));
    }
  }

  function playOnlineFavorite(favorite: MusicFavorite) {
    const queue = onlineFavorites.map(favoriteToTrack);
    const index = onlineFavorites.indexOf(favorite);
    void prepareAndPlay(`fav:${favorite.songId}`, queue, index, queue[index].resolveCandidate!, false);
  }

  function playPlaylistSong(song: MusicPlaylistSong) {
    const queue = playlistSongs.map(playlistSongToTrack);
    const index = playlistSongs.indexOf(song);
    const track = queue[index];
    if (!track.resolveCandidate) {
      playTrack(track, queue);
      return;
    }
    void prepareAndPlay(`pl:${song.id}`, queue, index, track.resolveCandidate, true);
  }

  async function openPlaylist(playlist: MusicPlaylist) {
    setSelected(playlist);
    setPlaylistSongs([]);
    try {
      setPlaylistSongs((await client.musicApi.listPlaylistSongs(String(playlist.id))) ?? []);
    } catch (error) {
      void message.error(getErrorMessage(error));
    }
  }

  // One request per search: the pending automatic search is dropped when the text is submitted,
  // and a search for the text already under way is not sent again.
  const searchTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const runningSearch = useRef<string | null>(null);
  const dropPendingSearch = () => {
    if (searchTimer.current) clearTimeout(searchTimer.current);
    searchTimer.current = null;
  };

  const runOnlineSearch = useCallback(
    (text: string) => {
      dropPendingSearch();
      if (runningSearch.current === text) return;
      runningSearch.current = text;
      setSearching(true);
      searchGate.run(
        () => client.musicApi.searchCloudTracks(text),
        (list) => {
          runningSearch.current = null;
          setResults(list ?? []);
          setSearching(false);
        },
        (error) => {
          runningSearch.current = null;
          setSearching(false);
          void message.error(getErrorMessage(error));
        },
      );
    },
    [client, searchGate, message],
  );

  // Typing searches on its own once the field has been still for a moment; an emptied field
  // drops the search under way and its results.
  useEffect(() => {
    const text = onlineText.trim();
    if (!text) {
      searchGate.cancel();
      runningSearch.current = null;
      setSearching(false);
      setResults([]);
      return;
    }
    searchTimer.current = setTimeout(() => {
      searchTimer.current = null;
      runOnlineSearch(text);
    }, SEARCH_DELAY_MS);
    return dropPendingSearch;
  }, [onlineText, runOnlineSearch, searchGate]);

  function submitOnline(value: string, _event?: unknown, info?: { source?: 'clear' | 'input' }) {
    // The clear mark empties the field, which is no search submitted.
    if (info?.source === 'clear') return;
    const text = value.trim();
    if (!text) {
      void message.warning('请输入在线搜索关键词');
      return;
    }
    runOnlineSearch(text);
  }

  async function logout() {
    try {
      await stores.auth.getState().logout();
      void message.success('音乐账号已退出');
    } catch (error) {
      void message.error(getErrorMessage(error));
    }
  }

  const trackColumns = (list: MusicTrack[]): ColumnsType<MusicTrack> => [
    {
      title: '歌曲',
      key: 'title',
      ellipsis: true,
      render: (_, tr) => (
        <span style={tr.isAvailable ? undefined : { textDecoration: 'line-through', opacity: 0.5 }}>{tr.title}</span>
      ),
    },
    { title: '歌手', key: 'artist', ellipsis: true, width: 140, render: (_, tr) => tr.artistName || '未知歌手' },
    {
      title: '状态',
      key: 'state',
      width: 90,
      render: (_, tr) => (tr.isAvailable ? <Tag color="green">正常</Tag> : <Tag color="red">文件缺失</Tag>),
    },
    { title: '路径', key: 'path', ellipsis: true, render: (_, tr) => tr.localPath || '-' },
    {
      title: '操作',
      key: 'actions',
      width: 96,
      render: (_, tr) => (
        <Space size={4}>
          <Button
            size="small"
            type={tr.id === currentId ? 'primary' : 'default'}
            aria-label="播放"
            icon={<CaretRightOutlined />}
            disabled={!tr.isAvailable}
            onClick={() => playTrack(tr as PlayerTrack, list as PlayerTrack[])}
          />
          <Tooltip title={tr.isFavorited ? '取消收藏' : '收藏'}>
            <Button
              size="small"
              shape="circle"
              aria-label={tr.isFavorited ? '取消收藏' : '收藏'}
              loading={favBusy.has(tr.id)}
              icon={tr.isFavorited ? <HeartFilled style={{ color: '#ff4d6a' }} /> : <HeartOutlined />}
              onClick={() => void toggleLocalFavorite(tr)}
            />
          </Tooltip>
        </Space>
      ),
    },
  ];

  const trackTable = (list: MusicTrack[], empty: string, testId: string) => (
    <Table<MusicTrack>
      size="small"
      rowKey="id"
      data-testid={testId}
      loading={testId === 'workbench-tracks' && tracksLoading}
      columns={trackColumns(list)}
      dataSource={list}
      pagination={{ defaultPageSize: 20, showSizeChanger: true }}
      locale={{ emptyText: empty }}
      onRow={(tr) => ({ onDoubleClick: () => tr.isAvailable && playTrack(tr as PlayerTrack, list as PlayerTrack[]) })}
    />
  );

  const folderColumns: ColumnsType<MusicLibrary> = [
    {
      title: '目录',
      key: 'name',
      render: (_, l) => (
        <div>
          <div>{l.name || l.path}</div>
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            {l.path}
          </Typography.Text>
        </div>
      ),
    },
    { title: '歌曲数', dataIndex: 'trackCount', width: 80 },
    { title: '上次扫描', key: 'last', width: 170, render: (_, l) => l.lastScanAt || '未扫描' },
    {
      title: '进度',
      key: 'progress',
      width: 160,
      render: (_, l) =>
        progress && progress.libraryId === l.id ? (
          <div data-testid="scan-progress">
            <Progress percent={scanPercent(progress)} size="small" showInfo={false} />
            <Typography.Text
              type="secondary"
              style={{ fontSize: 12 }}
            >{`${progress.current}/${progress.total}`}</Typography.Text>
          </div>
        ) : null,
    },
    {
      title: '操作',
      key: 'actions',
      width: 80,
      render: (_, l) => (
        <Button
          size="small"
          loading={scanningIds.has(l.id)}
          disabled={progress !== null && progress.libraryId === l.id}
          onClick={() => void scan(l.id)}
        >
          扫描
        </Button>
      ),
    },
  ];

  const candidateColumns = (list: CloudSongCandidate[]): ColumnsType<CloudSongCandidate> => [
    { title: '歌曲', dataIndex: 'name', ellipsis: true },
    { title: '歌手', key: 'artist', ellipsis: true, render: (_, c) => c.artistName || '未知歌手' },
    { title: '专辑', key: 'album', ellipsis: true, render: (_, c) => c.album || '-' },
    { title: '状态', key: 'state', width: 70, render: () => <Tag color="gold">候选</Tag> },
    {
      title: '操作',
      key: 'actions',
      width: 130,
      render: (_, c) => {
        const busy = busyKeys.has(candidateKey(c));
        return (
          <Space size={4}>
            <Button size="small" type="link" loading={busy} onClick={() => playCandidate(list, c)}>
              播放
            </Button>
            <Button size="small" type="link" loading={busy} onClick={() => void favoriteCandidate(c)}>
              收藏
            </Button>
          </Space>
        );
      },
    },
  ];

  const resultsEmpty = searching
    ? '搜索中...'
    : onlineText.trim()
      ? '暂无在线搜索结果'
      : '输入关键词后点击搜索或按 Enter';

  const favoriteColumns: ColumnsType<MusicFavorite> = [
    { title: '歌曲', key: 'name', ellipsis: true, render: (_, f) => f.songName || '未知歌曲' },
    { title: '歌手', key: 'artist', ellipsis: true, render: (_, f) => f.artistName || '未知歌手' },
    { title: '收藏时间', dataIndex: 'createTime', width: 170 },
    {
      title: '操作',
      key: 'actions',
      width: 150,
      render: (_, f) => (
        <Space size={4}>
          <Button
            size="small"
            type="link"
            loading={busyKeys.has(`fav:${f.songId}`)}
            onClick={() => playOnlineFavorite(f)}
          >
            播放
          </Button>
          <Button size="small" type="link" danger onClick={() => void unfavoriteOnline(f)}>
            取消收藏
          </Button>
        </Space>
      ),
    },
  ];

  const libraryTab = (
    <Space direction="vertical" size={16} style={{ width: '100%' }}>
      <Alert
        type="info"
        closable
        showIcon
        message="使用说明"
        description="在下方输入本地音乐目录路径（如 /home/user/Music），点击【添加并扫描】即可导入本地歌曲。支持 mp3、flac、wav、m4a、ogg、aac 格式。"
      />
      <Card size="small" title="音乐目录">
        <Space.Compact style={{ width: '100%', marginBottom: 12 }}>
          <Input
            value={folderInput}
            placeholder="输入本地音乐目录路径，例如 /home/user/Music"
            onChange={(e) => setFolderInput(e.target.value)}
            onPressEnter={() => void addFolder()}
            data-testid="folder-input"
          />
          <Button type="primary" onClick={() => void addFolder()}>
            添加并扫描
          </Button>
        </Space.Compact>
        <Table<MusicLibrary>
          size="small"
          rowKey="id"
          pagination={false}
          columns={folderColumns}
          dataSource={libraries}
          locale={{ emptyText: '暂无音乐目录' }}
          data-testid="workbench-folders"
        />
      </Card>
      <Card
        size="small"
        title="本地歌曲"
        extra={
          <Input.Search
            allowClear
            style={{ width: 320 }}
            placeholder="搜索歌曲、歌手、专辑或路径"
            value={localSearch}
            onChange={(e) => {
              setLocalSearch(e.target.value);
              if (e.target.value === '') searchLocal('');
            }}
            // Clearing has already listed every track through the change above.
            onSearch={(value, _event, info) => {
              if (info?.source !== 'clear') searchLocal(value);
            }}
            data-testid="local-search"
          />
        }
      >
        {trackTable(tracks, '暂无本地歌曲，请先在【音乐目录】中添加并扫描', 'workbench-tracks')}
      </Card>
    </Space>
  );

  const favoritesTab = (
    <Card size="small" title="收藏列表">
      <Tabs
        items={[
          {
            key: 'local',
            label: '本地收藏',
            children: trackTable(localFavorites, '暂无本地收藏歌曲，在本地曲库中可以收藏', 'workbench-local-favorites'),
          },
          {
            key: 'cloud',
            label: '云端收藏',
            children: loggedIn ? (
              <Table<MusicFavorite>
                size="small"
                rowKey="id"
                columns={favoriteColumns}
                dataSource={onlineFavorites}
                locale={{ emptyText: '暂无云端收藏歌曲' }}
              />
            ) : (
              <Typography.Text type="secondary">请先登录后查看云端收藏</Typography.Text>
            ),
          },
        ]}
      />
    </Card>
  );

  const playlistsTab = selected ? (
    <Card
      size="small"
      title={`歌单歌曲 · ${selected.name}`}
      extra={<Button onClick={() => setSelected(null)}>返回歌单列表</Button>}
    >
      <Table<MusicPlaylistSong>
        size="small"
        rowKey="id"
        dataSource={playlistSongs}
        locale={{ emptyText: '歌单中暂无歌曲' }}
        columns={[
          { title: '歌曲', key: 'name', ellipsis: true, render: (_, s) => s.songName || '未知歌曲' },
          { title: '歌手', key: 'artist', ellipsis: true, render: (_, s) => s.artistName || '未知歌手' },
          { title: '时长', key: 'duration', width: 90, render: (_, s) => (s.duration ?? '') as string },
          {
            title: '播放',
            key: 'play',
            width: 80,
            render: (_, s) => (
              <Button size="small" type="link" loading={busyKeys.has(`pl:${s.id}`)} onClick={() => playPlaylistSong(s)}>
                播放
              </Button>
            ),
          },
        ]}
      />
    </Card>
  ) : (
    <Card size="small" title="歌单列表">
      {loggedIn ? (
        <Table<MusicPlaylist>
          size="small"
          rowKey="id"
          pagination={false}
          dataSource={playlists}
          locale={{ emptyText: '暂无歌单' }}
          columns={[
            { title: '歌单名称', dataIndex: 'name', ellipsis: true },
            { title: '歌曲数', key: 'count', width: 80, render: (_, p) => p.songCount ?? 0 },
            { title: '创建时间', dataIndex: 'createTime', width: 170 },
            {
              title: '操作',
              key: 'open',
              width: 100,
              render: (_, p) => (
                <Button size="small" onClick={() => void openPlaylist(p)}>
                  查看歌曲
                </Button>
              ),
            },
          ]}
        />
      ) : (
        <Typography.Text type="secondary">请先登录后查看歌单</Typography.Text>
      )}
    </Card>
  );

  const onlineTab = (
    <Space direction="vertical" size={16} style={{ width: '100%' }}>
      <Card
        size="small"
        title="在线搜索"
        extra={
          <Space>
            <Tag color="blue">服务已就绪</Tag>
            {loggedIn ? (
              <>
                <Tag color="green">{userName || '已登录'}</Tag>
                <Button size="small" onClick={() => void logout()}>
                  退出登录
                </Button>
              </>
            ) : (
              <>
                <Tag>未登录</Tag>
                <Button size="small" type="primary" onClick={() => stores.auth.getState().openLoginModal()}>
                  登录
                </Button>
              </>
            )}
          </Space>
        }
      >
        <Input.Search
          size="large"
          allowClear
          enterButton={
            <Button type="primary" icon={<SearchOutlined />}>
              搜索
            </Button>
          }
          placeholder="搜索在线歌曲、歌手或专辑"
          value={onlineText}
          onChange={(e) => setOnlineText(e.target.value)}
          onSearch={submitOnline}
          data-testid="online-search"
        />
        <Typography.Text type="secondary" style={{ display: 'block', marginTop: 8 }}>
          搜索是在线音乐的主入口；收藏和歌单会在登录后同步。
        </Typography.Text>
      </Card>
      <Card size="small" title="搜索结果">
        <Table<CloudSongCandidate>
          size="small"
          rowKey={candidateKey}
          columns={candidateColumns(results)}
          dataSource={results}
          pagination={{ pageSize: 20 }}
          locale={{ emptyText: resultsEmpty }}
          onRow={(c) => ({ onDoubleClick: () => playCandidate(results, c) })}
          data-testid="online-results"
        />
      </Card>
      <Card
        size="small"
        title="热门歌曲"
        extra={
          <Button size="small" onClick={loadHot}>
            刷新
          </Button>
        }
      >
        <Table<CloudSongCandidate>
          size="small"
          rowKey={candidateKey}
          columns={candidateColumns(hot)}
          dataSource={hot}
          pagination={{ defaultPageSize: 20, pageSizeOptions: [20, 50, 100], showSizeChanger: true }}
          locale={{ emptyText: hotLoading ? '加载中...' : '暂无热门歌曲' }}
          onRow={(c) => ({ onDoubleClick: () => playCandidate(hot, c) })}
        />
      </Card>
    </Space>
  );

  const tabs = [
    { key: 'library', label: t('music.tabLibrary'), children: libraryTab },
    { key: 'favorites', label: t('music.tabFavorites'), children: favoritesTab },
    { key: 'playlists', label: t('music.tabPlaylists'), children: playlistsTab },
    { key: 'online', label: t('music.tabOnline'), children: onlineTab },
  ];

  return (
    <div style={{ maxWidth: 1100, margin: '0 auto' }} data-testid="music-workbench">
      <Typography.Title level={3} style={{ marginBottom: 4 }}>
        {t('music.title')}
      </Typography.Title>
      <Typography.Text type="secondary">{t('music.desc')}</Typography.Text>
      <Tabs style={{ marginTop: 12 }} items={tabs} data-testid="workbench-tabs" />
    </div>
  );
}
