import { useMemo } from 'react';
import { Typography } from 'antd';
import type { MusicTrack } from '../../api';
import { activeDownloads } from '../rules';
import { FolderBox } from './storage/FolderBox';
import { RunningDownloads } from './storage/RunningDownloads';
import { ScanNotes } from './storage/ScanNotes';
import { StorageCards } from './storage/StorageCards';
import { StorageList } from './storage/StorageList';
import { useStorage } from './storage/useStorage';
import type { View } from './storage/views';

/**
 * The downloaded list with what the local list found of each scanned file: the local list checks
 * every file as it is read, and the downloaded list, read beside it, may be older than that.
 */
function withLocalAvailability(downloaded: MusicTrack[], local: MusicTrack[]): MusicTrack[] {
  const available = new Map(local.map((t) => [t.id, t.isAvailable]));
  return downloaded.map((t) => {
    const known = available.get(t.id);
    return known === undefined || known === t.isAvailable ? t : { ...t, isAvailable: known };
  });
}

/** The storage page: the two folders, the local and downloaded lists, and the running downloads. */
export function StoragePage() {
  const {
    view,
    setView,
    localDir,
    setLocalDir,
    downloadDir,
    setDownloadDir,
    localTracks,
    downloadedTracks,
    loadingLocal,
    loadingDownloaded,
    scanning,
    savingDownloadDir,
    downloads,
    setDownloads,
    scanProgress,
    skipped,
    loadLists,
    pick,
    saveLocalDir,
    saveDownloadDir,
  } = useStorage();
  const running = activeDownloads(downloads);
  const downloadedShown = useMemo(
    () => withLocalAvailability(downloadedTracks, localTracks),
    [downloadedTracks, localTracks],
  );
  const list = view === 'local' ? localTracks : downloadedShown;
  const counts: Record<View, number> = {
    local: localTracks.length,
    downloaded: downloadedShown.length,
    downloading: running.length,
  };

  return (
    <div style={{ maxWidth: 1000, margin: '0 auto' }} data-testid="storage-page">
      <Typography.Title level={3} style={{ marginBottom: 4 }}>
        本地和下载
      </Typography.Title>
      <Typography.Text type="secondary">管理本地音乐与下载缓存</Typography.Text>

      <StorageCards view={view} counts={counts} running={running} setView={setView} />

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
          <ScanNotes scanning={scanning} scanProgress={scanProgress} skipped={skipped} />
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
        <RunningDownloads downloads={downloads} setDownloads={setDownloads} />
      )}

      <StorageList
        view={view}
        list={list}
        loading={view === 'local' ? loadingLocal : loadingDownloaded}
        running={running}
        loadLists={loadLists}
      />
    </div>
  );
}
