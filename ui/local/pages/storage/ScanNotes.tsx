import { useTranslation } from 'react-i18next';
import { Progress, Tooltip, Typography } from 'antd';
import type { MusicScanProgress } from '../../../api';
import { scanPercent } from '../../rules';

/** Under the music folder's box: the running scan's progress, or what the last scan skipped. */
export function ScanNotes({
  scanning,
  scanProgress,
  skipped,
}: {
  scanning: boolean;
  scanProgress: MusicScanProgress | null;
  skipped: { count: number; paths: string[] } | null;
}) {
  const { t } = useTranslation();
  return (
    <>
      {scanning && scanProgress ? (
        <div data-testid="storage-scan-progress" style={{ marginTop: 8 }}>
          <Progress percent={scanPercent(scanProgress)} size="small" />
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            {`${scanProgress.current}/${scanProgress.total}`}
          </Typography.Text>
        </div>
      ) : null}
      {!scanning && skipped ? (
        <div style={{ marginTop: 8 }}>
          <Tooltip
            title={
              <div>
                {skipped.paths.map((p) => (
                  <div key={p} style={{ wordBreak: 'break-all' }}>
                    {p}
                  </div>
                ))}
                {skipped.count > skipped.paths.length ? (
                  <div>{t('storage.scanSkippedMore', { count: skipped.count - skipped.paths.length })}</div>
                ) : null}
              </div>
            }
          >
            <Typography.Text type="warning" style={{ fontSize: 12 }} data-testid="storage-scan-skipped">
              {t('storage.scanSkipped', { count: skipped.count })}
            </Typography.Text>
          </Tooltip>
        </div>
      ) : null}
    </>
  );
}
