import { useEffect, useMemo, useState } from 'react';
import { App, Button, Spin, Tooltip } from 'antd';
import {
  ArrowLeftOutlined,
  CompassOutlined,
  EditOutlined,
  HeartFilled,
  HeartOutlined,
  ImportOutlined,
  PlayCircleFilled,
  PlusOutlined,
  UnorderedListOutlined,
} from '@ant-design/icons';
import { useLocation, useNavigate, useParams } from 'react-router-dom';
import { getErrorMessage, useCommand, type PlayerTrack } from '../../api';
import { useAuth, usePlayer, useStores } from '../../stores';
import { Cover, SongArtist, SongHead, SongPos, SongRow, SongText, VirtualList } from '../../shared';
import { playlistSongToTrack } from '../mappings';
import { isLoginFailure } from './common';
import { AddSongsDialog, EditPlaylistDialog, ImportDialog, type PlaylistInfo } from './dialogs';

const COLUMNS = '36px 40px minmax(0, 2fr) minmax(0, 1fr) 60px 60px 36px';

interface HeaderState {
  name?: unknown;
  coverUrl?: unknown;
  songCount?: unknown;
  /** The owner's user id, from the playlist's record, when the page that opened it knew it. */
  userId?: unknown;
}

interface Header {
  name: string | null;
  coverUrl: string | null;
  songCount: number | null;
  ownerId: string | null;
}

function readState(state: unknown): Header {
  const s = (state && typeof state === 'object' ? state : {}) as HeaderState;
  const count = s.songCount == null ? null : Number(s.songCount);
  const owner = typeof s.userId === 'string' || typeof s.userId === 'number' ? String(s.userId) : '';
  return {
    name: typeof s.name === 'string' && s.name !== '' ? s.name : null,
    coverUrl: typeof s.coverUrl === 'string' && s.coverUrl !== '' ? s.coverUrl : null,
    songCount: count !== null && Number.isFinite(count) ? count : null,
    ownerId: owner !== '' ? owner : null,
  };
}

export function PlaylistPage() {
  const { message } = App.useApp();
  const { auth } = useStores();
  const navigate = useNavigate();
  const location = useLocation();
  const { id = '' } = useParams();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const openAuthModal = useAuth((s) => s.openAuthModal);
  const userId = useAuth((s) => (s.userInfo?.userId == null ? null : String(s.userInfo.userId)));
  const playTrack = usePlayer((s) => s.playTrack);
  const header = readState(location.state);
  const listed = useCommand('list_music_playlist_songs', {
    onError: (error) => {
      const text = getErrorMessage(error);
      if (!isLoginFailure(text)) message.error(text);
      else if (auth.getState().accountState?.loggedIn)
        auth.setState({ accountState: { loggedIn: false }, userInfo: null });
    },
  });
  const { loading, run: loadSongs, reset: forgetSongs } = listed;
  // The service lists a playlist's songs only to a signed-in user; until then the page asks for it.
  const needsLogin = listed.error != null && isLoginFailure(getErrorMessage(listed.error));
  // Nothing is known about the songs before the answer, or when the sign-in is missing: the header
  // then keeps the count it was given. Any other failure shows an empty list.
  const songs = listed.data ?? (listed.error != null && !needsLogin ? [] : null);
  const ownerId = header.ownerId;
  const ownLists = useCommand('list_music_playlists');
  const { run: loadOwnLists, reset: forgetOwnLists } = ownLists;
  // The playlist's record names its owner: compared with the signed-in user, that settles it
  // without a request, whether or not the user's list of playlists can be had.
  const ownerKnown = ownerId !== null && userId !== null;
  // Whether the playlist is one of the signed-in user's own: only those offer editing and adding.
  // Entered without its record (typed, reloaded) or before the profile arrived, it is the user's
  // when their own list holds it.
  const own =
    loggedIn && (ownerKnown ? ownerId === userId : (ownLists.data?.some((p) => String(p.id) === id) ?? false));
  const [marked, setMarked] = useState<Set<number>>(() => new Set());
  const [dialog, setDialog] = useState<'edit' | 'add' | 'import' | null>(null);
  const [version, setVersion] = useState(0);

  // Before the load below: another playlist's songs are forgotten, not shown while its own load.
  useEffect(() => {
    forgetSongs();
    setMarked(new Set());
  }, [forgetSongs, id]);

  useEffect(() => {
    loadSongs({ playlistId: id });
  }, [loadSongs, id, version, loggedIn]);

  useEffect(() => {
    if (loggedIn && !ownerKnown) loadOwnLists();
    else forgetOwnLists();
  }, [loadOwnLists, forgetOwnLists, id, loggedIn, ownerKnown]);

  // The songs again, and the sidebar's lists, whose counts change with them.
  const reload = () => {
    setVersion((v) => v + 1);
    auth.setState((s) => ({ syncVersion: s.syncVersion + 1 }));
  };
  const tracks = useMemo(() => (songs ?? []).map(playlistSongToTrack), [songs]);
  const playable = useMemo(() => tracks.filter((t): t is PlayerTrack => t !== null), [tracks]);
  const list = songs ?? [];
  // Signed out, nobody's ownership is known: adding and importing stay offered and ask for the
  // sign-in first.
  const offersAdding = own || !loggedIn;

  function play(index: number) {
    const track = tracks[index];
    if (track) playTrack(track, playable);
  }

  function guarded(open: 'add' | 'import', notice: string) {
    if (!loggedIn) {
      message.info(notice);
      openAuthModal();
      return;
    }
    setDialog(open);
  }

  function saved(info: PlaylistInfo) {
    setDialog(null);
    // The header reads the route's state: replacing it shows the new name and
    // cover at once, and the sidebar lists its playlists again. The document
    // stays, so the music and the pending queue save go on.
    navigate(location.pathname + location.search, {
      replace: true,
      state: { name: info.name, coverUrl: info.coverUrl, songCount: header.songCount, userId: header.ownerId },
    });
    reload();
  }

  const countText =
    songs !== null && songs.length > 0
      ? `${songs.length} 首 · 双击歌曲播放`
      : `${songs !== null ? songs.length : (header.songCount ?? 0)} 首`;
  return (
    <div className="qp-page" data-testid="playlist-page">
      <Button type="text" icon={<ArrowLeftOutlined />} onClick={() => navigate(-1)} style={{ marginBottom: 12 }}>
        返回
      </Button>
      <div style={{ display: 'flex', gap: 20, alignItems: 'center', marginBottom: 20 }}>
        <div
          style={{
            width: 120,
            height: 120,
            borderRadius: 12,
            background: 'var(--bg-tertiary)',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
            flexShrink: 0,
            overflow: 'hidden',
          }}
        >
          {header.coverUrl ? (
            <Cover src={header.coverUrl} size={120} radius={12} />
          ) : (
            <UnorderedListOutlined style={{ fontSize: 40, color: 'var(--text-muted)' }} />
          )}
        </div>
        <div style={{ minWidth: 0 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 6 }}>
            <h1
              className="qp-title"
              data-testid="playlist-name"
              style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
            >
              {header.name ?? '歌单歌曲'}
            </h1>
            {own && (
              <Tooltip title="编辑歌单信息">
                <Button
                  type="text"
                  shape="circle"
                  aria-label="编辑歌单信息"
                  icon={<EditOutlined />}
                  onClick={() => setDialog('edit')}
                />
              </Tooltip>
            )}
          </div>
          <div className="qp-subtitle" data-testid="playlist-count">
            {countText}
          </div>
          <div style={{ display: 'flex', gap: 8, flexWrap: 'wrap' }}>
            <Button
              type="primary"
              shape="round"
              icon={<PlayCircleFilled />}
              disabled={playable.length === 0}
              onClick={() => playable.length > 0 && playTrack(playable[0], playable)}
            >
              播放全部
            </Button>
            {offersAdding && (
              <>
                <Button
                  shape="round"
                  type={list.length === 0 ? 'primary' : 'default'}
                  icon={<PlusOutlined />}
                  onClick={() => guarded('add', '请先登录后添加音乐')}
                >
                  添加音乐
                </Button>
                <Button shape="round" icon={<ImportOutlined />} onClick={() => guarded('import', '请先登录后导入')}>
                  导入歌曲
                </Button>
              </>
            )}
            <Button shape="round" icon={<CompassOutlined />} onClick={() => navigate('/music-hall')}>
              去逛逛
            </Button>
          </div>
        </div>
      </div>

      {loading && list.length === 0 ? (
        <Spin className="page-spinner" />
      ) : needsLogin ? (
        <div
          style={{ textAlign: 'center', padding: '40px 0', color: 'var(--text-muted)' }}
          data-testid="playlist-login"
        >
          <UnorderedListOutlined style={{ fontSize: 40 }} />
          <div style={{ marginTop: 10, fontSize: 15, color: 'var(--text-secondary)' }}>登录后查看歌单中的歌曲</div>
          <Button type="primary" shape="round" style={{ marginTop: 12 }} onClick={() => openAuthModal()}>
            登录
          </Button>
        </div>
      ) : list.length === 0 ? (
        <div style={{ textAlign: 'center', padding: '40px 0', color: 'var(--text-muted)' }}>
          <UnorderedListOutlined style={{ fontSize: 40 }} />
          <div style={{ marginTop: 10, fontSize: 15, color: 'var(--text-secondary)' }}>歌单暂无歌曲</div>
          {offersAdding && (
            <>
              <div style={{ fontSize: 12, marginTop: 6 }}>点击上方"添加音乐"从推荐/我喜欢中选歌</div>
              <div style={{ fontSize: 12 }}>或"去逛逛"发现新歌</div>
            </>
          )}
        </div>
      ) : (
        <>
          <SongHead columns={COLUMNS}>
            <span />
            <span />
            <span>歌曲</span>
            <span>歌手</span>
            <span>来源</span>
            <span>时长</span>
            <span />
          </SongHead>
          <VirtualList
            items={list}
            rowHeight={56}
            keyOf={(s, i) => `${s.id}-${i}`}
            render={(song, i) => (
              <SongRow columns={COLUMNS} onDoubleClick={() => play(i)} testId="playlist-song">
                <SongPos index={i} />
                <Cover src={song.coverUrl} size={40} />
                <SongText>{song.songName || '未知歌曲'}</SongText>
                <SongArtist name={song.artistName} />
                <span className="dim">在线</span>
                <span className="dim">{song.duration || '-'}</span>
                <Button
                  type="text"
                  size="small"
                  shape="circle"
                  aria-label="标记"
                  style={marked.has(i) ? { color: 'var(--accent)' } : undefined}
                  icon={marked.has(i) ? <HeartFilled /> : <HeartOutlined />}
                  onDoubleClick={(e) => e.stopPropagation()}
                  onClick={() =>
                    setMarked((old) => {
                      const next = new Set(old);
                      if (!next.delete(i)) next.add(i);
                      return next;
                    })
                  }
                />
              </SongRow>
            )}
          />
        </>
      )}

      <EditPlaylistDialog
        open={dialog === 'edit'}
        playlistId={id}
        initial={{ name: header.name ?? '', coverUrl: header.coverUrl }}
        onClose={() => setDialog(null)}
        onSaved={saved}
      />
      <AddSongsDialog
        open={dialog === 'add'}
        playlistId={id}
        onClose={() => setDialog(null)}
        onAdded={() => {
          setDialog(null);
          reload();
        }}
      />
      <ImportDialog
        open={dialog === 'import'}
        playlistId={id}
        onClose={() => setDialog(null)}
        onImported={() => {
          setDialog(null);
          reload();
        }}
      />
    </div>
  );
}
