import { useCallback, useEffect, useState } from 'react';
import { App } from 'antd';
import {
  getErrorMessage,
  useClient,
  useCommand,
  type MusicScanProgress,
  type MusicTrack,
  BACKEND_EVENTS,
} from '../../../api';
import { chooseOne } from '../../../shared';
import { applyCacheProgress, type RunningDownload } from '../../rules';
import { useBackendEvent } from '../../useBackendEvent';
import { FIRST_VIEW, type View } from './views';

// One empty list for both before their first answer, so that the table is not handed a new one on
// each drawing.
const NO_TRACKS: MusicTrack[] = [];

/**
 * The storage page's state: the view shown, the two folders, both lists and their loads, the scan
 * this page started and the running downloads, with what the page does with them.
 */
export function useStorage() {
  const client = useClient();
  const { message } = App.useApp();
  const [view, setView] = useState<View>(FIRST_VIEW);
  const [localDir, setLocalDir] = useState('');
  const [downloadDir, setDownloadDir] = useState('');
  const [scanning, setScanning] = useState(false);
  const [savingDownloadDir, setSavingDownloadDir] = useState(false);
  const [downloads, setDownloads] = useState<RunningDownload[]>([]);
  // The progress of the scan this page started, shown under its folder box while it runs.
  const [scanProgress, setScanProgress] = useState<MusicScanProgress | null>(null);
  // What the last scan could not read and skipped, named under the folder box until the next one.
  const [skipped, setSkipped] = useState<{ count: number; paths: string[] } | null>(null);

  // Each list loads on its own, so that the shown list's rows need not wait for the other. Of
  // overlapping reloads (a scan finishing while the refresh button was pressed) the latest answer
  // is kept; a list shows as loading until it is there, and a failed reload keeps the rows shown.
  const listOptions = { onError: (error: unknown) => void message.error(getErrorMessage(error)), keepOnError: true };
  const local = useCommand('list_local_tracks', listOptions);
  const downloaded = useCommand('list_downloaded_tracks', listOptions);
  const { run: loadLocal } = local;
  const { run: loadDownloaded } = downloaded;
  // Both lists at once, the shown one asked for first: a host that answers in order (the desktop)
  // then sends the rows on screen before the other list.
  const loadLists = useCallback(
    (shown: View) =>
      shown === 'local' ? Promise.all([loadLocal(), loadDownloaded()]) : Promise.all([loadDownloaded(), loadLocal()]),
    [loadLocal, loadDownloaded],
  );

  useEffect(() => {
    // A setting never stored is refused, and leaves its field empty.
    const read = (key: string, set: (v: string) => void) => client.configApi.get(key).then(set, () => set(''));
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

  return {
    view,
    setView,
    localDir,
    setLocalDir,
    downloadDir,
    setDownloadDir,
    localTracks: local.data ?? NO_TRACKS,
    downloadedTracks: downloaded.data ?? NO_TRACKS,
    loadingLocal: local.loading,
    loadingDownloaded: downloaded.loading,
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
  };
}
