import { useEffect, useState } from 'react';
import { Button, Spin } from 'antd';
import { getErrorMessage, useClient, useCommand, useLoad, type PlaylistVo } from '../../api';
import { EmptyState, PageHeading } from '../../shared';
import { PlaylistCard } from './parts';

const PAGE_SIZE = 12;

export function PublicPlaylistsPage() {
  const client = useClient();
  const listed = useCommand('list_categories', {
    onError: (error) => console.warn('加载分类失败:', getErrorMessage(error)),
  });
  const { run: loadCategories } = listed;
  const categories = listed.data ?? [];
  const [picked, setPicked] = useState<string | null>(null);
  const selected = picked ?? (categories[0]?.dictValue || '');
  // The pages loaded so far, joined: a category picked while the previous one loads, or the next
  // page, never mixes with an older answer, as only the latest load's is applied.
  const pages = useLoad<{ playlists: PlaylistVo[]; page: number; hasMore: boolean }>();
  const { loading, run } = pages;
  const { playlists, page, hasMore } = pages.data ?? { playlists: [], page: 1, hasMore: false };

  useEffect(() => {
    loadCategories();
  }, [loadCategories]);

  function load(category: string, pageNum: number) {
    const before = pageNum === 1 ? [] : playlists;
    run(async () => {
      try {
        const got = await (category === '' || category === 'all'
          ? client.musicApi.listPublicPlaylists(pageNum, PAGE_SIZE)
          : client.musicApi.listByCategory(category, pageNum, PAGE_SIZE));
        return { playlists: [...before, ...got], page: pageNum, hasMore: got.length >= PAGE_SIZE };
      } catch (error) {
        // The pages already shown stay; no more are offered.
        console.warn('加载公开歌单失败:', getErrorMessage(error));
        return { playlists: before, page, hasMore: false };
      }
    });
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
              onClick={() => setPicked(c.dictValue ?? '')}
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
