import type { CSSProperties, KeyboardEvent, ReactNode } from 'react';
import { Button, Tooltip } from 'antd';
import { CaretRightFilled, LoadingOutlined } from '@ant-design/icons';
import './pages.css';

/** The header row of a song list; `columns` is the grid template its rows share. */
export function SongHead({ columns, children }: { columns: string; children: ReactNode }) {
  return (
    <div className="song-head" style={{ gridTemplateColumns: columns }}>
      {children}
    </div>
  );
}

interface SongRowProps {
  columns: string;
  children: ReactNode;
  onClick?: () => void;
  onDoubleClick?: () => void;
  style?: CSSProperties;
  testId?: string;
}

export function SongRow({ columns, children, onClick, onDoubleClick, style, testId }: SongRowProps) {
  const press = onDoubleClick ? () => onDoubleClick() : onClick ? () => onClick() : null;
  return (
    <div
      className="song-row"
      role="row"
      data-testid={testId}
      style={{ gridTemplateColumns: columns, ...style }}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
      // A row that plays is in the Tab order; Enter does what the pointer does (the double click
      // where the row has one). Keys on a button inside the row stay the button's.
      {...(press
        ? {
            tabIndex: 0,
            onKeyDown: (e: KeyboardEvent<HTMLDivElement>) => {
              if (e.key !== 'Enter' || e.target !== e.currentTarget) return;
              e.preventDefault();
              press();
            },
          }
        : {})}
    >
      {children}
    </div>
  );
}

// The cells of a song row, the same on every page that lists songs.

/** The row's place in its list; a ranking marks its first three. */
export function SongPos({ index, ranked = false }: { index: number; ranked?: boolean }) {
  return <span className={ranked && index < 3 ? 'pos top' : 'pos'}>{index + 1}</span>;
}

/** The title over its singer, in one cell. */
export function SongTitle({ title, artist }: { title: ReactNode; artist: string | null | undefined }) {
  return (
    <span style={{ minWidth: 0 }}>
      <div className="cell">{title}</div>
      <div className="sub">{artist || '未知歌手'}</div>
    </span>
  );
}

/** A text cell cut to its width; `dim` for the secondary ones (singer, album). */
export function SongText({ children, dim = false }: { children: ReactNode; dim?: boolean }) {
  return <span className={dim ? 'cell dim' : 'cell'}>{children}</span>;
}

export const SongArtist = ({ name }: { name: string | null | undefined }) => (
  <SongText dim>{name || '未知歌手'}</SongText>
);

export const SongAlbum = ({ name }: { name: string | null | undefined }) => <SongText dim>{name || '-'}</SongText>;

/** The row's play button; its click stays off the row. */
export function SongPlay({
  onPlay,
  busy = false,
  tooltip = false,
  className,
}: {
  onPlay: () => void;
  /** Shows the spinner while the song is prepared. */
  busy?: boolean;
  /** Names the button in a tooltip too. */
  tooltip?: boolean;
  className?: string;
}) {
  const button = (
    <Button
      className={className}
      type="text"
      shape="circle"
      aria-label="播放"
      icon={busy ? <LoadingOutlined spin /> : <CaretRightFilled />}
      onClick={(e) => {
        e.stopPropagation();
        onPlay();
      }}
    />
  );
  return tooltip ? <Tooltip title="播放">{button}</Tooltip> : button;
}

/** A page's heading and the line below it. */
export function PageHeading({ title, subtitle, extra }: { title: ReactNode; subtitle?: ReactNode; extra?: ReactNode }) {
  return (
    <div style={{ display: 'flex', alignItems: 'flex-end', justifyContent: 'space-between', gap: 12 }}>
      <div style={{ minWidth: 0 }}>
        <h1 className="qp-title">{title}</h1>
        {subtitle != null && <div className="qp-subtitle">{subtitle}</div>}
      </div>
      {extra}
    </div>
  );
}
