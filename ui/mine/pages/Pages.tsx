import { useLocation, useParams } from 'react-router-dom';
import { PagePlaceholder } from '../../shared';

export function HistoryPage() {
  return <PagePlaceholder title="最近播放" />;
}

export function FavoritesPage() {
  return <PagePlaceholder title="我喜欢" />;
}

export function PlaylistPage() {
  const { id } = useParams();
  const state = useLocation().state as { name?: unknown } | null;
  const name = typeof state?.name === 'string' ? state.name : '歌单';
  return (
    <PagePlaceholder title={name}>
      <span data-playlist-id={id}>歌单中的歌曲会显示在这里。</span>
    </PagePlaceholder>
  );
}
