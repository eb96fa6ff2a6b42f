import { Typography } from 'antd';
import { activeDownloads } from '../rules';
import { FolderBox } from './storage/FolderBox';
import { RunningDownloads } from './storage/RunningDownloads';
import { ScanNotes } from './storage/ScanNotes';
import { StorageCards } from './storage/StorageCards';
import { StorageList } from './storage/StorageList';
import { useStorage } from './storage/useStorage';
import type { View } from './storage/views';

/** The storage page: the two folders, the local and downloaded lists, and the running downloads. */
export function StoragePage() {
  const storage = useStorage();
  const { view } = storage;
  const running = activeDownloads(storage.downloads);
  const counts: Record<View, number> = {
    local: storage.localTracks.length,
    downloaded: storage.downloadedTracks.length,
    downloading: running.length,
  };

  return (
    <div style={{ maxWidth: 1000, margin: '0 auto' }} data-testid="storage-page">
      <Typography.Title level={3} style={{ marginBottom: 4 }}>
        本地和下载
      </Typography.Title>
      <Typography.Text type="secondary">管理本地音乐与下载缓存</Typography.Text>

      <StorageCards view={view} counts={counts} running={running} setView={storage.setView} />

      {view === 'local' && (
        <FolderBox
          title="本地音乐目录"
          value={storage.localDir}
          onChange={storage.setLocalDir}
          placeholder="留空则使用默认目录"
          onPick={() => void storage.pick('选择本地音乐目录', storage.localDir, storage.setLocalDir)}
          action={storage.scanning ? '扫描中...' : '保存并扫描'}
          busy={storage.scanning}
          onSave={() => void storage.saveLocalDir()}
          hint="本地音乐文件的扫描目录，添加本地曲库时使用。"
          testId="local-dir"
        >
          <ScanNotes scanning={storage.scanning} scanProgress={storage.scanProgress} skipped={storage.skipped} />
        </FolderBox>
      )}
      {view === 'downloaded' && (
        <FolderBox
          title="下载目录"
          value={storage.downloadDir}
          onChange={storage.setDownloadDir}
          placeholder="留空则使用默认应用数据目录 /music-cache"
          onPick={() => void storage.pick('选择下载目录', storage.downloadDir, storage.setDownloadDir)}
          action="保存"
          busy={storage.savingDownloadDir}
          onSave={() => void storage.saveDownloadDir()}
          hint="在线歌曲缓存的下载位置。已下载的歌曲文件仍保留在原位置不变。"
          testId="download-dir"
        />
      )}
      {view === 'downloading' && storage.downloads.length > 0 && (
        <RunningDownloads downloads={storage.downloads} setDownloads={storage.setDownloads} />
      )}

      <StorageList
        view={view}
        list={view === 'local' ? storage.localTracks : storage.downloadedTracks}
        checkedBy={view === 'local' ? null : storage.localTracks}
        loading={view === 'local' ? storage.loadingLocal : storage.loadingDownloaded}
        running={running}
        loadLists={storage.loadLists}
      />
    </div>
  );
}
