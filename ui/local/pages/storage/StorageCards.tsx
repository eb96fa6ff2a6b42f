import { Card, Typography } from 'antd';
import { CloudDownloadOutlined, LoadingOutlined, SoundOutlined } from '@ant-design/icons';
import type { RunningDownload } from '../../rules';
import { CARD_TITLES, type View } from './views';

/** The three views as cards, each with its count: the page's tabs. */
export function StorageCards({
  view,
  counts,
  running,
  setView,
}: {
  view: View;
  counts: Record<View, number>;
  running: RunningDownload[];
  setView: (view: View) => void;
}) {
  const cards: { view: View; icon: React.ReactNode }[] = [
    { view: 'local', icon: <SoundOutlined /> },
    { view: 'downloaded', icon: <CloudDownloadOutlined /> },
    { view: 'downloading', icon: running.length > 0 ? <LoadingOutlined /> : <CloudDownloadOutlined /> },
  ];

  return (
    <div
      role="tablist"
      aria-label="存储视图"
      style={{ display: 'grid', gridTemplateColumns: 'repeat(3, minmax(0, 1fr))', gap: 16, margin: '20px 0' }}
    >
      {cards.map(({ view: v, icon }) => (
        <Card
          key={v}
          size="small"
          hoverable
          role="tab"
          tabIndex={0}
          aria-selected={v === view}
          data-testid={`storage-card-${v}`}
          onClick={() => setView(v)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter' && e.key !== ' ') return;
            e.preventDefault();
            setView(v);
          }}
          style={{
            border: v === view ? '2px solid var(--ant-color-primary, #5090f0)' : undefined,
            cursor: 'pointer',
          }}
        >
          <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
            <span style={{ fontSize: 22, color: 'var(--ant-color-primary, #5090f0)' }}>{icon}</span>
            <div>
              <div>{CARD_TITLES[v]}</div>
              <Typography.Text strong style={{ fontSize: 18 }}>{`${counts[v]} 首`}</Typography.Text>
            </div>
          </div>
        </Card>
      ))}
    </div>
  );
}
