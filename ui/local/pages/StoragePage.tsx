import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { App, Button, Card, Input, Progress, Table, Tag, Tooltip, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import {
  CloseOutlined,
  CloudDownloadOutlined,
  FolderOpenOutlined,
  LoadingOutlined,
  ReloadOutlined,
  SoundOutlined,
} from '@ant-design/icons';
import {
  getErrorMessage,
  useClient,
  type MusicScanProgress,
  type MusicTrack,
  type PlayerTrack,
  BACKEND_EVENTS,
} from '../../api';
import { usePlayer } from '../../stores';
import { chooseOne, useLatestGate } from '../../shared';
import { activeDownloads, applyCacheProgress, fileNameOf, scanPercent, type RunningDownload } from '../rules';
import { useBackendEvent } from '../useBackendEvent';

type View = 'local' | 'downloaded' | 'downloading';

const CARD_TITLES: Record<View, string> = { local: '本地音乐', downloaded: '下载歌曲', downloading: '正在下载' };
/** The view the page opens on. */
const FIRST_VIEW: View = 'downloaded';

/** The storage page: the two folders, the local and downloaded lists, and the running downloads. */
export function StoragePage() {
  const client = useClient();
  const { t } = useTranslation();
  const { message } = App.useApp();
  const playTrack = usePlayer((s) => s.playTrack);
  const [view, setView] = useState<View>(FIRST_VIEW);
  const [localDir, setLocalDir] = useState('');
  const [downloadDir, setDownloadDir] = useState('');
  const [localTracks, setLocalTracks] = useState<MusicTrack[]>([]);
  const [downloadedTracks, setDownloadedTracks] = useState<MusicTrack[]>([]);
  // Each list's own load, so that the shown list's rows need not wait for the other list.
  const [loadingLocal, setLoadingLocal] = useState(false);
  const [loadingDownloaded, setLoadingDownloaded] = useState(false);
  const [scanning, setScanning] = useState(false);
  const [savingDownloadDir, setSavingDownloadDir] = useState(false);
  const [downloads, setDownloads] = useState<RunningDownload[]>([]);
  // The progress of the scan this page started, shown under its folder box while it runs.
  const [scanProgress, setScanProgress] = useState<MusicScanProgress | null>(null);
  // What the last scan could not read and skipped, named under the folder box until the next one.
  const [skipped, setSkipped] = useState<{ count: number; paths: string[] } | null>(null);
  const localGate = useLatestGate();
  const downloadedGate = useLatestGate();

  // Overlapping reloads (a scan finishing while the refresh button was pressed) keep the latest
  // answer only; a list shows as loading until that answer is there.
  const loadLocal = useCallback(
    () =>
      new Promise<void>((done) => {
        setLoadingLocal(true);
        localGate.run(
          () => client.musicApi.listLocalTracks(),
          (list) => {
            setLocalTracks(list ?? []);
            setLoadingLocal(false);
            done();
          },
          (error) => {
            void message.error(getErrorMessage(error));
            setLoadingLocal(false);
            done();
          },
        );
      }),
    [client, localGate, message],
  );
  const loadDownloaded = useCallback(
    () =>
      new Promise<void>((done) => {
        setLoadingDownloaded(true);
        downloadedGate.run(
          () => client.musicApi.listDownloadedTracks(),
          (list) => {
            setDownloadedTracks(list ?? []);
            setLoadingDownloaded(false);
            done();
          },
          (error) => {
            void message.error(getErrorMessage(error));
            setLoadingDownloaded(false);
            done();
          },
        );
      }),
    [client, downloadedGate, message],
  );
  // Both lists at once, the shown one asked for first: a host that answers in order (the desktop)
  // then sends the rows on screen before the other list.
  const loadLists = useCallback(
    (shown: View) =>
      shown === 'local' ? Promise.all([loadLocal(), loadDownloaded()]) : Promise.all([loadDownloaded(), loadLocal()]),
    [loadLocal, loadDownloaded],
  );

  useEffect(() => {
    const read = (key: string, set: (v: string) => void) =>
      client.configApi.get(key).then(
        (value) => set(value ?? ''),
        () => set(''),
      );
    void read('local_music_dir', setLocalDir);
    void read('download_dir', setDownloadDir);
    void loadLists(FIRST_VIEW);
  }, [client, loadLists]);

  useBackendEvent(BACKEND_EVENTS.musicCacheProgress, (event) => {
    setDownloads((list) => applyCacheProgress(list, event));
    if (event.phase === 'done') void loadDownloaded();
  });

  useBackendEvent(BACKEND_EVENTS.musicScanProgress, (event) => {
    if (scanning && event.phase !== 'done') setScanProgress(event);
  });

  async function pick(title: string, current: string, set: (v: string) => void) {
    try {
      const folder = await chooseOne(client, { title, directory: true, current });
      if (folder) set(folder);
    } catch (error) {
      void message.error(`选择文件夹失败: ${getErrorMessage(error)}`);
    }
  }

  async function saveLocalDir() {
    const path = localDir.trim();
    setScanning(true);
    setSkipped(null);
    try {
      await client.configApi.set('local_music_dir', path);
      if (!path) {
        void message.success('已清空本地音乐目录');
        return;
      }
      let libraryId: string;
      try {
        libraryId = (await client.musicApi.addLibrary(path)).id;
      } catch {
        const found = (await client.musicApi.listLibraries()).find((l) => l.path === path);
        if (!found) throw new Error('添加音乐库失败');
        libraryId = found.id;
      }
      void message.success('本地音乐目录已保存，开始扫描...');
      const result = await client.musicApi.scanLibrary(libraryId);
      if (result.skipped > 0) setSkipped({ count: result.skipped, paths: result.skippedPaths });
      // The downloaded list holds every track with a file, the scanned ones too.
      await Promise.all([loadLocal(), loadDownloaded()]);
      void message.success(`扫描完成，发现 ${result.scanned} 首歌曲`);
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      setScanning(false);
      setScanProgress(null);
    }
  }

  async function saveDownloadDir() {
    setSavingDownloadDir(true);
    try {
      await client.configApi.set('download_dir', downloadDir.trim());
      void message.success('下载目录已保存');
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      setSavingDownloadDir(false);
    }
  }

  const running = activeDownloads(downloads);
  const list = view === 'local' ? localTracks : downloadedTracks;
  const counts: Record<View, number> = {
    local: localTracks.length,
    downloaded: downloadedTracks.length,
    downloading: running.length,
  };

  const columns = useMemo<ColumnsType<MusicTrack>>(
    () => [
      {
        title: '歌曲',
        key: 'title',
        ellipsis: true,
        render: (_, t) => (
          <span>
            <span style={{ fontWeight: 500 }}>{t.title}</span>
            {t.artistName ? <Typography.Text type="secondary"> - {t.artistName}</Typography.Text> : null}
          </span>
        ),
      },
      {
        title: '来源',
        key: 'source',
        width: 80,
        render: (_, t) => (t.source === 'cloud' ? <Tag color="blue">在线</Tag> : <Tag>本地</Tag>),
      },
      {
        title: '文件名',
        key: 'file',
        ellipsis: { showTitle: false },
        render: (_, t) => (
          <Tooltip title={t.localPath ?? undefined}>
            <span>{fileNameOf(t.localPath)}</span>
          </Tooltip>
        ),
      },
      {
        title: '操作',
        key: 'actions',
        width: 80,
        render: (_, t) => (
          <Button type="link" size="small" onClick={() => playTrack(t as PlayerTrack, list as PlayerTrack[])}>
            播放
          </Button>
        ),
      },
    ],
    [list, playTrack],
  );

  const cards: { view: View; icon: React.ReactNode }[] = [
    { view: 'local', icon: <SoundOutlined /> },
    { view: 'downloaded', icon: <CloudDownloadOutlined /> },
    { view: 'downloading', icon: running.length > 0 ? <LoadingOutlined /> : <CloudDownloadOutlined /> },
  ];

  return (
    <div style={{ maxWidth: 1000, margin: '0 auto' }} data-testid="storage-page">
      <Typography.Title level={3} style={{ marginBottom: 4 }}>
        本地和下载
      </Typography.Title>
      <Typography.Text type="secondary">管理本地音乐与下载缓存</Typography.Text>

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

      {view === 'local' && (
        <FolderBox
          title="本地音乐目录"
          value={localDir}
          onChange={setLocalDir}
          placeholder="留空则使用默认目录"
          onPick={() => void pick('选择本地音乐目录', localDir, setLocalDir)}
          action={scanning ? '扫描中...' : '保存并扫描'}
          busy={scanning}
          onSave={() => void saveLocalDir()}
          hint="本地音乐文件的扫描目录，添加本地曲库时使用。"
          testId="local-dir"
        >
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
        </FolderBox>
      )}
      {view === 'downloaded' && (
        <FolderBox
          title="下载目录"
          value={downloadDir}
          onChange={setDownloadDir}
          placeholder="留空则使用默认应用数据目录 /music-cache"
          onPick={() => void pick('选择下载目录', downloadDir, setDownloadDir)}
          action="保存"
          busy={savingDownloadDir}
          onSave={() => void saveDownloadDir()}
          hint="在线歌曲缓存的下载位置。已下载的歌曲文件仍保留在原位置不变。"
          testId="download-dir"
        />
      )}
      {view === 'downloading' && downloads.length > 0 && (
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
      )}

      <Card
        size="small"
        title={CARD_TITLES[view]}
        extra={
          view === 'downloading' ? null : (
            <Tooltip title="刷新">
              <Button type="text" aria-label="刷新" icon={<ReloadOutlined />} onClick={() => void loadLists(view)} />
            </Tooltip>
          )
        }
      >
        {view === 'downloading' ? (
          <Typography.Text type="secondary">
            {running.length === 0 ? '暂无正在下载的任务' : `${running.length} 个任务下载中，见上方进度`}
          </Typography.Text>
        ) : (
          <Table<MusicTrack>
            size="small"
            rowKey="id"
            loading={view === 'local' ? loadingLocal : loadingDownloaded}
            columns={columns}
            dataSource={list}
            pagination={{ defaultPageSize: 20, pageSizeOptions: [10, 20, 50], showSizeChanger: true }}
            locale={{
              emptyText:
                view === 'local' ? '暂无本地音乐，添加本地曲库后显示' : '暂无已下载歌曲，在线音乐播放时可缓存到本地',
            }}
            data-testid="storage-table"
          />
        )}
      </Card>
    </div>
  );
}

interface FolderBoxProps {
  title: string;
  value: string;
  onChange: (v: string) => void;
  placeholder: string;
  onPick: () => void;
  action: string;
  busy: boolean;
  onSave: () => void;
  hint: string;
  testId: string;
  children?: React.ReactNode;
}

function FolderBox({
  title,
  value,
  onChange,
  placeholder,
  onPick,
  action,
  busy,
  onSave,
  hint,
  testId,
  children,
}: FolderBoxProps) {
  return (
    <Card size="small" title={title} style={{ marginBottom: 16 }} data-testid={testId}>
      <div style={{ display: 'flex', gap: 8 }}>
        <Input
          value={value}
          placeholder={placeholder}
          onChange={(e) => onChange(e.target.value)}
          prefix={<FolderOpenOutlined />}
        />
        <Button onClick={onPick}>选择</Button>
        <Button type="primary" loading={busy} onClick={onSave}>
          {action}
        </Button>
      </div>
      <Typography.Text type="secondary" style={{ display: 'block', marginTop: 8, fontSize: 12 }}>
        {hint}
      </Typography.Text>
      {children}
    </Card>
  );
}
