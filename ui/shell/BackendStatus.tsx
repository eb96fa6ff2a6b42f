import { useEffect, useState } from 'react';
import { Typography } from 'antd';
import { CheckCircleOutlined, CloseCircleOutlined, LoadingOutlined } from '@ant-design/icons';
import { getErrorMessage, invoke } from '../platform';

/** The fields of `get_system_info` that this line shows. */
interface SystemInfo {
  os: string;
  arch: string;
  app_version: string;
  data_dir: string;
}

type Status =
  | { kind: 'checking' }
  | { kind: 'ready'; version: string }
  | { kind: 'failed'; message: string };

/**
 * One line that tells whether the back end answers, with its version. Texts
 * from the service are rendered as React text nodes, never as markup.
 */
export function BackendStatus() {
  const [status, setStatus] = useState<Status>({ kind: 'checking' });

  useEffect(() => {
    let active = true;
    invoke<SystemInfo>('get_system_info').then(
      (info) => {
        if (active) setStatus({ kind: 'ready', version: String(info?.app_version ?? '') });
      },
      (error: unknown) => {
        if (active) setStatus({ kind: 'failed', message: getErrorMessage(error) });
      },
    );
    return () => {
      active = false;
    };
  }, []);

  return (
    <Typography.Text data-testid="backend-status" data-status={status.kind} type={status.kind === 'failed' ? 'danger' : undefined}>
      {status.kind === 'checking' && (
        <>
          <LoadingOutlined /> Back end: checking…
        </>
      )}
      {status.kind === 'ready' && (
        <>
          <CheckCircleOutlined /> Back end: connected, version {status.version}
        </>
      )}
      {status.kind === 'failed' && (
        <>
          <CloseCircleOutlined /> Back end: unavailable ({status.message})
        </>
      )}
    </Typography.Text>
  );
}
