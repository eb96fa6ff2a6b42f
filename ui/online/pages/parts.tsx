import { CaretRightFilled } from '@ant-design/icons';
import { useNavigate } from 'react-router-dom';
import type { PlaylistVo } from '../../api';
import { Cover, pressable } from '../../shared';

/** Opens a playlist's page, handing over what its header shows and whose playlist it is. */
export function useOpenPlaylist() {
  const navigate = useNavigate();
  return (playlist: Pick<PlaylistVo, 'id' | 'name' | 'coverUrl' | 'songCount' | 'userId'>) =>
    navigate(`/playlist/${encodeURIComponent(String(playlist.id))}`, {
      state: {
        name: playlist.name,
        coverUrl: playlist.coverUrl ?? null,
        songCount: playlist.songCount ?? null,
        userId: playlist.userId ?? null,
      },
    });
}

export function songCountOf(playlist: Pick<PlaylistVo, 'songCount'>): number {
  const n = Number(playlist.songCount ?? 0);
  return Number.isFinite(n) ? n : 0;
}

/** A playlist's card: cover with the play badge, name in two lines, and its count and author. */
export function PlaylistCard({
  playlist,
  author = true,
  badgeClass,
}: {
  playlist: PlaylistVo;
  author?: boolean;
  badgeClass?: string;
}) {
  const open = useOpenPlaylist();
  const count = songCountOf(playlist);
  const meta = [
    count !== 0 ? `${count} 首` : '',
    author && playlist.authorName ? `${count !== 0 ? ' · ' : ''}${playlist.authorName}` : '',
  ].join('');
  return (
    <div className="pl-card" data-testid="playlist-card" {...pressable(() => open(playlist), 'link')}>
      <div className="pl-cover">
        <Cover src={playlist.coverUrl} size={160} radius={0} alt={playlist.name} />
        <span className={`pl-badge ${badgeClass ?? ''}`}>
          <CaretRightFilled />
        </span>
      </div>
      <div className="pl-name">{playlist.name}</div>
      {meta !== '' && <div className="pl-meta">{meta}</div>}
    </div>
  );
}
