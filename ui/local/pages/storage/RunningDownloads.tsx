import { Button, Card, Typography } from 'antd';
import { CloseOutlined } from '@ant-design/icons';
import type { RunningDownload } from '../../rules';

/** The downloads in progress and the failed ones, each failed one with its button to remove it. */
export function RunningDownloads({
  downloads,
  setDownloads,
}: {
  downloads: RunningDownload[];
  setDownloads: (update: (all: RunningDownload[]) => RunningDownload[]) => void;
}) {
  return (
    <Card size="small" title="正在下载" style={{ marginBottom: 16 }} data-testid="running-downloads">
      {downloads.map((d) => (
        <div key={d.trackId} style={{ padding: '6px 0' }} data-testid="running-download">
          <div style={{ display: 'flex', justifyContent: 'space-between', gap: 12 }}>
            <span
              style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
            >{`歌曲 ${d.trackId}`}</span>
            {d.error === undefined ? (
              <span>{`${d.progress}%`}</span>
            ) : (
              <span>
                <Typography.Text type="danger">下载失败</Typography.Text>
                <Button
                  type="text"
                  size="small"
                  aria-label="移除"
                  icon={<CloseOutlined />}
                  onClick={() => setDownloads((all) => all.filter((x) => x.trackId !== d.trackId))}
                />
              </span>
            )}
          </div>
          {d.error === undefined ? (
            <div
              style={{
                height: 5,
                borderRadius: 3,
                background: 'var(--ant-color-fill-secondary, rgba(0,0,0,0.06))',
                marginTop: 4,
              }}
            >
              <div
                style={{
                  width: `${d.progress}%`,
                  height: 5,
                  borderRadius: 3,
                  background: 'var(--ant-color-primary, #5090f0)',
                  transition: 'width 0.2s',
                }}
              />
            </div>
          ) : (
            <Typography.Text type="danger" style={{ fontSize: 12 }} data-testid="download-error">
              {d.error}
            </Typography.Text>
          )}
        </div>
      ))}
    </Card>
  );
}
