import { useCallback, useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { Button, Popover, Tooltip } from 'antd';
import { ArrowUpOutlined, CheckOutlined, DownloadOutlined, LoadingOutlined, ReloadOutlined } from '@ant-design/icons';
import { useClient, useLoad, type UpdateInfo } from '../../api';
import { UpdateDialog } from '../../shared';

export type UpdateStatus = 'idle' | 'checking' | 'available' | 'up-to-date' | 'error';

/** How long after the main UI first shows the badge checks for an update. */
export const FIRST_CHECK_DELAY_MS = 2000;

const statusBoxes: Record<UpdateStatus, CSSProperties> = {
  available: { background: 'rgba(49, 194, 124, 0.08)', border: '1px solid rgba(49, 194, 124, 0.15)' },
  'up-to-date': { background: 'rgba(82, 196, 26, 0.06)', border: '1px solid rgba(82, 196, 26, 0.12)' },
  checking: { background: 'var(--bg-tertiary)' },
  error: { background: 'rgba(255, 77, 79, 0.06)', border: '1px solid rgba(255, 77, 79, 0.12)' },
  idle: { background: 'var(--bg-tertiary)' },
};

function StatusIcon({ status }: { status: UpdateStatus }) {
  const style = { fontSize: 11, color: 'var(--text-muted)' };
  if (status === 'checking') return <LoadingOutlined style={style} aria-label="正在检查" />;
  if (status === 'available') return <ArrowUpOutlined rotate={45} style={style} />;
  if (status === 'up-to-date') return <CheckOutlined style={style} />;
  return <ReloadOutlined style={style} />;
}

function StatusBox({ status, update }: { status: UpdateStatus; update: UpdateInfo | null }) {
  let content: ReactNode;
  switch (status) {
    case 'available':
      content = (
        <>
          <div style={{ fontSize: 13, fontWeight: 600, color: 'var(--accent)' }}>
            <DownloadOutlined /> 发现新版本
          </div>
          <div style={{ fontSize: 15, fontWeight: 700 }}>v{update?.version}</div>
        </>
      );
      break;
    case 'up-to-date':
      content = (
        <span style={{ color: 'var(--success)' }}>
          <CheckOutlined /> 当前已是最新版本
        </span>
      );
      break;
    case 'checking':
      content = (
        <span style={{ color: 'var(--text-secondary)' }}>
          <LoadingOutlined /> 正在检查更新...
        </span>
      );
      break;
    case 'error':
      content = (
        <span style={{ color: 'var(--danger)' }}>
          <ReloadOutlined /> 检查更新失败
        </span>
      );
      break;
    default:
      content = (
        <span>
          <ReloadOutlined style={{ color: 'var(--text-muted)' }} /> 点击检查更新
        </span>
      );
  }
  return <div style={{ padding: 12, borderRadius: 8, ...statusBoxes[status] }}>{content}</div>;
}

/** The running version in the title bar, with the update check and its popover. */
export function VersionBadge() {
  const client = useClient();
  const running = useLoad<string>();
  const { run: loadVersion } = running;
  const version = running.data ?? '0.0.0';
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [status, setStatus] = useState<UpdateStatus>('idle');
  const [popoverOpen, setPopoverOpen] = useState(false);
  // The tooltip would sit on the popover's first row: it shows only while the popover is closed.
  const [tipOpen, setTipOpen] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);

  useEffect(() => {
    loadVersion(() => client.plugins.appVersion());
  }, [client, loadVersion]);

  const check = useCallback(async () => {
    setStatus('checking');
    try {
      const found = await client.updaterApi.checkUpdate();
      setUpdate(found ?? null);
      setStatus(found ? 'available' : 'up-to-date');
    } catch (error) {
      console.warn('检查更新失败:', error);
      setStatus('error');
    }
  }, [client]);

  useEffect(() => {
    const timer = setTimeout(() => void check(), FIRST_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, [check]);

  const available = status === 'available' && update !== null;
  const content = (
    <div style={{ minWidth: 260, display: 'flex', flexDirection: 'column', gap: 12 }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
        <img
          src="/StoreLogo.png"
          width={44}
          height={44}
          alt=""
          style={{ borderRadius: 10, boxShadow: '0 2px 8px rgba(0, 0, 0, 0.12)' }}
        />
        <div>
          <div style={{ fontSize: 14, fontWeight: 600 }}>Quillora</div>
          <div style={{ fontSize: 12, color: 'var(--text-muted)' }}>当前版本 v{version}</div>
        </div>
      </div>
      <StatusBox status={status} update={update} />
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        {available && (
          <Button
            type="primary"
            block
            icon={<DownloadOutlined />}
            style={{ height: 36, borderRadius: 8, fontWeight: 600, background: 'var(--accent)' }}
            onClick={() => {
              setDialogOpen(true);
              setPopoverOpen(false);
            }}
          >
            立即更新
          </Button>
        )}
        <Button
          block
          icon={status === 'checking' ? <LoadingOutlined /> : undefined}
          style={{ height: 36, borderRadius: 8, border: '1px solid var(--border)' }}
          onClick={() => {
            setPopoverOpen(false);
            void check();
          }}
        >
          {status === 'checking' ? '检查中...' : '检查更新'}
        </Button>
      </div>
    </div>
  );

  return (
    <>
      <Popover
        content={content}
        trigger="click"
        placement="bottomRight"
        arrow={false}
        open={popoverOpen}
        onOpenChange={(open) => {
          setPopoverOpen(open);
          if (open) setTipOpen(false);
        }}
        styles={{ container: { padding: '12px 16px' } }}
      >
        <Tooltip
          title={available ? '发现新版本' : '版本信息'}
          open={tipOpen && !popoverOpen}
          onOpenChange={(open) => setTipOpen(open && !popoverOpen)}
        >
          <button type="button" className="version-badge" aria-label={`v${version}`}>
            <span className="version-badge-text">v{version}</span>
            <StatusIcon status={status} />
            {available && <span className="version-badge-dot" />}
          </button>
        </Tooltip>
      </Popover>
      <UpdateDialog open={dialogOpen} onClose={() => setDialogOpen(false)} update={update} />
    </>
  );
}
