import { useCallback, useEffect, useRef, useState } from 'react';
import { App, Button, Card, Input, Space, Table, Tag, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { SearchOutlined } from '@ant-design/icons';
import { getErrorMessage, useClient, useCommand, type CloudSongCandidate } from '../../../api';
import { useAuth, useStores } from '../../../stores';
import { candidateKey, candidateToTrack } from '../../rules';
import type { HotTracks } from './lists';
import type { PreparedPlay } from './preparedPlay';

const SEARCH_DELAY_MS = 400;

const NO_RESULTS: CloudSongCandidate[] = [];

/** The online search with the account's state, and the popular songs. */
export function OnlineTab({
  hot,
  preparing,
  onFavorited,
}: {
  hot: HotTracks;
  preparing: PreparedPlay;
  /** Called once an online favourite was added or removed here. */
  onFavorited: () => void;
}) {
  const client = useClient();
  const { message } = App.useApp();
  const stores = useStores();
  // A failed search keeps the results shown.
  const found = useCommand('search_cloud_tracks', {
    onError: (error) => void message.error(getErrorMessage(error)),
    keepOnError: true,
  });
  const { run: search, reset: dropSearch } = found;
  const results = found.data ?? NO_RESULTS;
  const searching = found.loading;
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const userName = useAuth((s) => s.userInfo?.nickName || s.userInfo?.userName || '');
  const [text, setText] = useState('');

  function play(list: CloudSongCandidate[], candidate: CloudSongCandidate) {
    const queue = list.map(candidateToTrack);
    const index = list.indexOf(candidate);
    void preparing.prepareAndPlay(candidateKey(candidate), queue, index, candidate, true);
  }

  async function favorite(candidate: CloudSongCandidate) {
    const key = candidateKey(candidate);
    preparing.mark(key, true);
    try {
      const prepared = await client.musicApi.prepareCloudTrack(candidate);
      if (!prepared.remoteId) {
        void message.warning('该歌曲暂不支持收藏');
        return;
      }
      const answer = await client.musicApi.toggleFavorite(prepared.remoteId);
      void message.success(answer.isFavorited ? '已收藏' : '已取消收藏');
      onFavorited();
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      preparing.mark(key, false);
    }
  }

  // One request per search: the pending automatic search is dropped when the text is submitted,
  // and a search for the text already under way is not sent again.
  const searchTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const runningSearch = useRef<{ keyword: string } | null>(null);
  const dropPendingSearch = () => {
    if (searchTimer.current) clearTimeout(searchTimer.current);
    searchTimer.current = null;
  };

  const runSearch = useCallback(
    (keyword: string) => {
      dropPendingSearch();
      if (runningSearch.current?.keyword === keyword) return;
      const mine = { keyword };
      runningSearch.current = mine;
      void search({ keyword }).then(() => {
        if (runningSearch.current === mine) runningSearch.current = null;
      });
    },
    [search],
  );

  // Typing searches on its own once the field has been still for a moment; an emptied field
  // drops the search under way and its results.
  useEffect(() => {
    const keyword = text.trim();
    if (!keyword) {
      dropSearch();
      runningSearch.current = null;
      return;
    }
    searchTimer.current = setTimeout(() => {
      searchTimer.current = null;
      runSearch(keyword);
    }, SEARCH_DELAY_MS);
    return dropPendingSearch;
  }, [text, runSearch, dropSearch]);

  function submit(value: string, _event?: unknown, info?: { source?: 'clear' | 'input' }) {
    // The clear mark empties the field, which is no search submitted.
    if (info?.source === 'clear') return;
    const keyword = value.trim();
    if (!keyword) {
      void message.warning('请输入在线搜索关键词');
      return;
    }
    runSearch(keyword);
  }

  async function logout() {
    try {
      await stores.auth.getState().logout();
      void message.success('音乐账号已退出');
    } catch (error) {
      void message.error(getErrorMessage(error));
    }
  }

  const columns = (list: CloudSongCandidate[]): ColumnsType<CloudSongCandidate> => [
    { title: '歌曲', dataIndex: 'name', ellipsis: true },
    { title: '歌手', key: 'artist', ellipsis: true, render: (_, c) => c.artistName || '未知歌手' },
    { title: '专辑', key: 'album', ellipsis: true, render: (_, c) => c.album || '-' },
    { title: '状态', key: 'state', width: 70, render: () => <Tag color="gold">候选</Tag> },
    {
      title: '操作',
      key: 'actions',
      width: 130,
      render: (_, c) => {
        const busy = preparing.busy.has(candidateKey(c));
        return (
          <Space size={4}>
            <Button size="small" type="link" loading={busy} onClick={() => play(list, c)}>
              播放
            </Button>
            <Button size="small" type="link" loading={busy} onClick={() => void favorite(c)}>
              收藏
            </Button>
          </Space>
        );
      },
    },
  ];

  const resultsEmpty = searching ? '搜索中...' : text.trim() ? '暂无在线搜索结果' : '输入关键词后点击搜索或按 Enter';

  return (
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
          value={text}
          onChange={(e) => setText(e.target.value)}
          onSearch={submit}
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
          columns={columns(results)}
          dataSource={results}
          pagination={{ pageSize: 20 }}
          locale={{ emptyText: resultsEmpty }}
          onRow={(c) => ({ onDoubleClick: () => play(results, c) })}
          data-testid="online-results"
        />
      </Card>
      <Card
        size="small"
        title="热门歌曲"
        extra={
          <Button size="small" onClick={hot.reload}>
            刷新
          </Button>
        }
      >
        <Table<CloudSongCandidate>
          size="small"
          rowKey={candidateKey}
          columns={columns(hot.list)}
          dataSource={hot.list}
          pagination={{ defaultPageSize: 20, pageSizeOptions: [20, 50, 100], showSizeChanger: true }}
          locale={{ emptyText: hot.loading ? '加载中...' : '暂无热门歌曲' }}
          onRow={(c) => ({ onDoubleClick: () => play(hot.list, c) })}
        />
      </Card>
    </Space>
  );
}
