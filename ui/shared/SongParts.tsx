import type { CSSProperties, ReactNode } from 'react';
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
  return (
    <div
      className="song-row"
      role="row"
      data-testid={testId}
      style={{ gridTemplateColumns: columns, ...style }}
      onClick={onClick}
      onDoubleClick={onDoubleClick}
    >
      {children}
    </div>
  );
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
