import { useCallback, useEffect, useMemo, useState } from 'react';
import { App, Button, Dropdown, Input, Modal, Tooltip } from 'antd';
import {
  ClockCircleOutlined,
  CompassOutlined,
  CustomerServiceOutlined,
  HddOutlined,
  HeartOutlined,
  LoginOutlined,
  MoreOutlined,
  PlusOutlined,
  UnorderedListOutlined,
} from '@ant-design/icons';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { getErrorMessage, useClient, useCommand, type MusicPlaylist } from '../../api';
import { useAuth } from '../../stores';
import { Cover, EmptyState, initialOf, OnceOpened, pressable } from '../../shared';
import { AccountDialog } from '../dialogs/AccountDialog';

type PlaylistTab = 'created' | 'collected';

export const NAV_SECTIONS = [
  {
    label: '在线音乐',
    entries: [
      { text: '推荐', icon: <CompassOutlined />, route: '/' },
      { text: '乐馆', icon: <CustomerServiceOutlined />, route: '/music-hall' },
    ],
  },
  {
    label: '我的',
    entries: [
      { text: '我喜欢', icon: <HeartOutlined />, route: '/favorites' },
      { text: '最近播放', icon: <ClockCircleOutlined />, route: '/history' },
      { text: '本地和下载', icon: <HddOutlined />, route: '/storage' },
    ],
  },
];

export const NEW_PLAYLIST_NAME = '新建歌单';

/** Whether the route's path is the page of this playlist, or a path below it. */
export function isPlaylistRoute(pathname: string, id: string | number): boolean {
  const page = `/playlist/${id}`;
  return pathname === page || pathname.startsWith(page + '/');
}

export function Sidebar() {
  const client = useClient();
  const { message, modal } = App.useApp();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const userName = useAuth((s) => s.accountState?.userName ?? '');
  const syncVersion = useAuth((s) => s.syncVersion);
  const userInfo = useAuth((s) => s.userInfo);
  const openAuthModal = useAuth((s) => s.openAuthModal);

  const [tab, setTab] = useState<PlaylistTab>('created');
  const ownLists = useCommand('list_music_playlists');
  const own = useMemo(() => ownLists.data ?? [], [ownLists.data]);
  const [accountOpen, setAccountOpen] = useState(false);
  const [renaming, setRenaming] = useState<MusicPlaylist | null>(null);
  const [renameText, setRenameText] = useState('');

  const { run: listOwn, reset: forgetOwn } = ownLists;
  const reload = useCallback(() => {
    if (loggedIn) listOwn();
    else forgetOwn();
  }, [listOwn, forgetOwn, loggedIn]);

  useEffect(() => {
    reload();
  }, [reload, syncVersion]);

  async function create() {
    const userId = userInfo?.userId == null ? undefined : Number(userInfo.userId);
    try {
      await client.musicApi.addPlaylist(NEW_PLAYLIST_NAME, Number.isFinite(userId) ? userId : undefined);
      message.success('已创建歌单');
      reload();
    } catch (error) {
      message.error(getErrorMessage(error));
    }
  }

  async function confirmRename() {
    if (!renaming) return;
    const name = renameText.trim();
    if (name === '') {
      message.warning('歌单名不能为空');
      return;
    }
    try {
      await client.musicApi.updatePlaylist(renaming.id, name);
      message.success('已重命名');
      setRenaming(null);
      reload();
    } catch (error) {
      message.error(getErrorMessage(error));
    }
  }

  function confirmDelete(playlist: MusicPlaylist) {
    modal.confirm({
      title: '删除歌单',
      content: `确定删除「${playlist.name}」吗？删除后不可恢复。`,
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await client.musicApi.deletePlaylist(playlist.id);
          message.success('已删除');
          reload();
        } catch (error) {
          message.error(getErrorMessage(error));
        }
      },
    });
  }

  const shown = tab === 'created' ? own : [];
  const displayName = loggedIn ? userName || '已登录' : '未登录';

  return (
    <div className="sidebar">
      <Tooltip title={loggedIn ? '账号管理' : '点击登录'} placement="right">
        <div
          className="sidebar-account"
          data-testid="sidebar-account"
          {...pressable(() => (loggedIn ? setAccountOpen(true) : openAuthModal()))}
        >
          <div className="avatar" style={{ width: 40, height: 40, fontSize: 16 }}>
            {initialOf(loggedIn ? userName : '', 'Quillora')}
          </div>
          <div style={{ minWidth: 0 }}>
            <div className="sidebar-account-name">{displayName}</div>
            <div className="sidebar-account-status">
              {loggedIn ? (
                '已登录'
              ) : (
                <>
                  <LoginOutlined /> 点击登录
                </>
              )}
            </div>
          </div>
        </div>
      </Tooltip>

      <nav className="sidebar-nav">
        {NAV_SECTIONS.map((section) => (
          <div key={section.label}>
            <div className="sidebar-section-label">{section.label}</div>
            {section.entries.map((entry) => (
              <Link
                key={entry.route}
                to={entry.route}
                className={'sidebar-entry' + (pathname === entry.route ? ' active' : '')}
                aria-current={pathname === entry.route ? 'page' : undefined}
              >
                <span className="sidebar-entry-icon" aria-hidden="true">
                  {entry.icon}
                </span>
                <span>{entry.text}</span>
              </Link>
            ))}
          </div>
        ))}

        <div className="sidebar-playlist-bar">
          <div className="sidebar-tabs" role="tablist">
            {(['created', 'collected'] as const).map((t) => (
              <button
                key={t}
                type="button"
                role="tab"
                aria-selected={tab === t}
                className={tab === t ? 'selected' : ''}
                onClick={() => setTab(t)}
              >
                {t === 'created' ? '自建歌单' : '收藏歌单'}
              </button>
            ))}
          </div>
          {tab === 'created' && loggedIn && (
            <Tooltip title="新建歌单">
              <Button
                type="text"
                size="small"
                aria-label="新建歌单"
                icon={<PlusOutlined style={{ fontSize: 16 }} />}
                onClick={create}
              />
            </Tooltip>
          )}
        </div>

        <div className="sidebar-playlists" data-testid="sidebar-playlists">
          {!loggedIn ? (
            <EmptyState onClick={openAuthModal}>登录后查看歌单</EmptyState>
          ) : shown.length === 0 ? (
            <EmptyState>{tab === 'created' ? '暂无自建歌单，点 + 创建' : '暂无收藏歌单（功能开发中）'}</EmptyState>
          ) : (
            shown.map((playlist) => {
              // The id as a whole path segment: "/playlist/10" is not playlist 1's page.
              const active = isPlaylistRoute(pathname, playlist.id);
              return (
                <div
                  key={playlist.id}
                  className={'sidebar-playlist' + (active ? ' active' : '')}
                  data-testid="sidebar-playlist"
                  {...pressable(
                    () =>
                      navigate(`/playlist/${playlist.id}`, {
                        // These are the signed-in user's own playlists: their owner goes along once
                        // the profile is known, so the page need not ask the list again.
                        state: {
                          name: playlist.name,
                          coverUrl: playlist.coverUrl,
                          songCount: playlist.songCount,
                          userId: userInfo?.userId ?? null,
                        },
                      }),
                    'link',
                  )}
                >
                  <div className="sidebar-playlist-cover">
                    {playlist.coverUrl ? (
                      <Cover src={playlist.coverUrl} size={32} radius={5} />
                    ) : (
                      <UnorderedListOutlined style={{ fontSize: 14, color: 'var(--text-muted)' }} />
                    )}
                  </div>
                  <div style={{ minWidth: 0, flex: 1 }}>
                    <div className="sidebar-playlist-name">{playlist.name}</div>
                    <div className="sidebar-playlist-count">{playlist.songCount ?? 0} 首</div>
                  </div>
                  {tab === 'created' && (
                    <span onClick={(e) => e.stopPropagation()}>
                      <Dropdown
                        trigger={['click']}
                        menu={{
                          items: [
                            { key: 'rename', label: '重命名' },
                            { key: 'delete', label: '删除歌单', danger: true },
                          ],
                          onClick: ({ key, domEvent }) => {
                            domEvent.stopPropagation();
                            if (key === 'rename') {
                              setRenameText(playlist.name);
                              setRenaming(playlist);
                            } else confirmDelete(playlist);
                          },
                        }}
                      >
                        <Button
                          type="text"
                          size="small"
                          className="sidebar-playlist-more"
                          aria-label="更多"
                          icon={<MoreOutlined style={{ fontSize: 14 }} />}
                        />
                      </Dropdown>
                    </span>
                  )}
                </div>
              );
            })
          )}
        </div>
      </nav>

      <OnceOpened open={renaming !== null}>
        <Modal
          open={renaming !== null}
          title="重命名歌单"
          okText="确定"
          cancelText="取消"
          mask={{ closable: false }}
          destroyOnHidden
          onOk={confirmRename}
          onCancel={() => setRenaming(null)}
        >
          <Input
            autoFocus
            aria-label="歌单名称"
            placeholder="请输入歌单名称"
            value={renameText}
            onChange={(e) => setRenameText(e.target.value)}
            onPressEnter={confirmRename}
          />
        </Modal>
      </OnceOpened>
      <OnceOpened open={accountOpen}>
        <AccountDialog open={accountOpen} onClose={() => setAccountOpen(false)} />
      </OnceOpened>
    </div>
  );
}
