import { useEffect, useState } from 'react';
import { Button, Spin } from 'antd';
import { getErrorMessage, useClient, type DictDataDto, type PlaylistVo } from '../../api';
import { EmptyState, PageHeading, useLatestGate } from '../../shared';
import { PlaylistCard } from './parts';

const PAGE_SIZE = 12;

export function PublicPlaylistsPage() {
  const client = useClient();
  const gate = useLatestGate();
  const [categories, setCategories] = useState<DictDataDto[]>([]);
  const [selected, setSelected] = useState('');
  const [playlists, setPlaylists] = useState<PlaylistVo[]>([]);
  const [page, setPage] = useState(1);
  const [hasMore, setHasMore] = useState(false);
  const [loading, setLoading] = useState(false);

  useEffect(() => {
    let alive = true;
    client.musicApi.listCategories().then(
      (list) => {
        if (!alive) return;
        const all = list;
        setCategories(all);
        if (all[0]?.dictValue) setSelected(all[0].dictValue);
      },
      (error: unknown) => alive && console.warn('加载分类失败:', getErrorMessage(error)),
    );
    return () => {
      alive = false;
    };
  }, [client]);

  // Only the latest load's answer is applied: a category picked while the
  // previous one loads, or the next page, never mixes with an older answer.
  function load(category: string, pageNum: number) {
    const replace = pageNum === 1;
    setLoading(true);
    gate.run(
      () =>
        category === '' || category === 'all'
          ? client.musicApi.listPublicPlaylists(pageNum, PAGE_SIZE)
          : client.musicApi.listByCategory(category, pageNum, PAGE_SIZE),
      (list) => {
        const got = list;
        setPlaylists((old) => (replace ? got : [...old, ...got]));
        setPage(pageNum);
        setHasMore(got.length >= PAGE_SIZE);
        setLoading(false);
      },
      (error) => {
        console.warn('加载公开歌单失败:', getErrorMessage(error));
        if (replace) setPlaylists([]);
        setHasMore(false);
        setLoading(false);
      },
    );
  }

  useEffect(() => {
    load(selected, 1);
  }, [client, selected]);

  return (
    <div className="qp-page" data-testid="public-playlists">
      <PageHeading title="公开歌单" subtitle="来自其他用户分享的歌单" />
      {categories.length > 0 && (
        <div className="filter-card">
          {categories.map((c, i) => (
            <button
              key={`${c.dictValue}-${i}`}
              type="button"
              className={`chip ${c.dictValue === selected ? 'on' : ''}`}
              title={c.dictLabel ?? undefined}
              onClick={() => setSelected(c.dictValue ?? '')}
            >
              {c.dictLabel}
            </button>
          ))}
        </div>
      )}
      {loading && playlists.length === 0 ? (
        <Spin size="large" className="page-spinner" />
      ) : playlists.length === 0 ? (
        <EmptyState>暂无歌单</EmptyState>
      ) : (
        <>
          <div className="card-grid cols-6">
            {playlists.map((p, i) => (
              <PlaylistCard key={`${String(p.id)}-${i}`} playlist={p} badgeClass="pub-play-btn" />
            ))}
          </div>
          {hasMore && (
            <div style={{ textAlign: 'center', margin: '20px 0' }}>
              <Button onClick={() => load(selected, page + 1)} disabled={loading}>
                {loading ? '加载中...' : '加载更多'}
              </Button>
            </div>
          )}
        </>
      )}
    </div>
  );
}
