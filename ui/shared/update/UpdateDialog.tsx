import { useState } from 'react';
import { App, Button, Modal, Progress, Spin } from 'antd';
import { CheckCircleFilled } from '@ant-design/icons';
import { useClient, type UpdateInfo } from '../../api';
import { applyDownloadEvent, DOWNLOAD_START, FOUND, type DownloadState } from './downloadProgress';
import { formatSize } from './formatSize';

export interface UpdateDialogProps {
  open: boolean;
  onClose: () => void;
  update: UpdateInfo | null;
}

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && 'message' in error) return String((error as { message: unknown }).message);
  return String(error);
}

/** A found update: its notes, then download and install with progress, then restart. */
export function UpdateDialog({ open, onClose, update }: UpdateDialogProps) {
  const client = useClient();
  const { modal } = App.useApp();
  const [state, setState] = useState<DownloadState>(FOUND);
  const downloading = state.phase === 'downloading';

  async function install() {
    if (!update) return;
    setState(DOWNLOAD_START);
    try {
      await client.updaterApi.downloadAndInstall(update, (step) => setState((s) => applyDownloadEvent(s, step)));
      setState((s) => ({ ...s, phase: 'downloaded' }));
    } catch (error) {
      modal.error({ title: '更新失败', content: errorText(error) });
      setState((s) => ({ ...s, phase: 'found' }));
    }
  }

  function close() {
    if (downloading) return;
    setState(FOUND);
    onClose();
  }

  const footer =
    state.phase === 'found'
      ? [
          <Button key="later" onClick={close}>
            稍后
          </Button>,
          <Button key="install" type="primary" onClick={install}>
            安装更新
          </Button>,
        ]
      : state.phase === 'downloaded'
        ? [
            <Button key="restart" type="primary" onClick={() => void client.plugins.restartProcess()}>
              重启应用
            </Button>,
          ]
        : null;

  return (
    <Modal
      open={open}
      title="软件更新"
      centered
      closable={!downloading}
      maskClosable={!downloading}
      keyboard={!downloading}
      onCancel={close}
      footer={footer}
    >
      {update && (
        <div className="update-dialog">
          <p>
            <strong>新版本：</strong>
            {update.version}
          </p>
          {update.body && (
            <div>
              <strong>更新日志：</strong>
              <div
                className="update-notes"
                style={{
                  marginTop: 8,
                  padding: 12,
                  borderRadius: 6,
                  background: 'rgba(0,0,0,0.04)',
                  maxHeight: 200,
                  overflowY: 'auto',
                  whiteSpace: 'pre-wrap',
                }}
              >
                {update.body}
              </div>
            </div>
          )}
          {downloading && (
            <div style={{ marginTop: 16 }}>
              <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                <Spin size="small" />
                <span>正在下载更新...</span>
              </div>
              <Progress percent={state.percent} />
              {state.total > 0 && (
                <div style={{ fontSize: 12, color: 'var(--text-secondary)' }}>
                  {formatSize(state.received)} / {formatSize(state.total)}
                </div>
              )}
            </div>
          )}
          {state.phase === 'downloaded' && (
            <div style={{ marginTop: 16, display: 'flex', alignItems: 'center', gap: 8 }}>
              <CheckCircleFilled style={{ color: '#52c41a', fontSize: 18 }} />
              <span>下载完成，重启应用以完成更新</span>
            </div>
          )}
        </div>
      )}
    </Modal>
  );
}
