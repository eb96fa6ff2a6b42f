import { useSearchParams } from 'react-router-dom';
import { PagePlaceholder } from '../../shared';

export function HomePage() {
  return <PagePlaceholder title="推荐">为你推荐的歌单与新歌会显示在这里。</PagePlaceholder>;
}

export function MusicHallPage() {
  return <PagePlaceholder title="乐馆">排行榜、歌手与分类歌单会显示在这里。</PagePlaceholder>;
}

export function PublicPlaylistsPage() {
  return <PagePlaceholder title="公开歌单" />;
}

export function SearchPage() {
  const [params] = useSearchParams();
  const query = params.get('q') ?? '';
  return (
    <PagePlaceholder title="搜索">
      <span data-testid="search-query">{query}</span>
    </PagePlaceholder>
  );
}
