import { useEffect, useRef, useState } from 'react';
import { Alert, App, Button, Card, Input, Progress, Space, Table, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import {
  BACKEND_EVENTS,
  getErrorMessage,
  useClient,
  useCommand,
  type MusicLibrary,
  type MusicScanProgress,
} from '../../../api';
import { scanPercent } from '../../rules';
import { useBackendEvent } from '../../useBackendEvent';
import type { LocalTracks } from './lists';
import { useBusyKeys } from './preparedPlay';
import { TrackTable } from './TrackTable';

const CLEAR_PROGRESS_MS = 2000;

/** The music folders with their scans, and the local songs with their search. */
export function LibraryTab({ local }: { local: LocalTracks }) {
  const client = useClient();
  const { message } = App.useApp();
  // A failed reload keeps the folders shown.
  const libraries = useCommand('list_music_libraries', {
    onError: (error) => void message.error(getErrorMessage(error)),
    keepOnError: true,
  });
  const { run: loadLibraries } = libraries;
  const [folderInput, setFolderInput] = useState('');
  const [scanningIds, markScanning] = useBusyKeys();
  const [progress, setProgress] = useState<MusicScanProgress | null>(null);
  const clearTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [localSearch, setLocalSearch] = useState('');

  useEffect(() => {
    void loadLibraries();
  }, [loadLibraries]);

  const cancelClear = () => {
    if (clearTimer.current) clearTimeout(clearTimer.current);
    clearTimer.current = null;
  };
  useEffect(() => cancelClear, []);

  useBackendEvent(BACKEND_EVENTS.musicScanProgress, (event) => {
    if (event.phase === 'done') {
      cancelClear();
      clearTimer.current = setTimeout(() => {
        clearTimer.current = null;
        setProgress(null);
      }, CLEAR_PROGRESS_MS);
      return;
    }
    // A new scan's progress must not be wiped by the clearing of the one before.
    cancelClear();
    setProgress(event);
  });

  async function scan(libraryId: string) {
    cancelClear();
    markScanning(libraryId, true);
    try {
      const result = await client.musicApi.scanLibrary(libraryId);
      await Promise.all([loadLibraries(), local.reload()]);
      void message.success(`扫描完成，发现 ${result.scanned} 首歌曲`);
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      markScanning(libraryId, false);
    }
  }

  async function addFolder() {
    const path = folderInput.trim();
    if (!path) {
      void message.warning('请输入本地音乐目录路径');
      return;
    }
    let library: MusicLibrary;
    try {
      library = await client.musicApi.addLibrary(path);
    } catch (error) {
      void message.error(getErrorMessage(error));
      return;
    }
    setFolderInput('');
    await loadLibraries();
    void message.success('音乐目录已添加');
    await scan(library.id);
  }

  const folderColumns: ColumnsType<MusicLibrary> = [
    {
      title: '目录',
      key: 'name',
      render: (_, l) => (
        <div>
          <div>{l.name || l.path}</div>
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            {l.path}
          </Typography.Text>
        </div>
      ),
    },
    { title: '歌曲数', dataIndex: 'trackCount', width: 80 },
    { title: '上次扫描', key: 'last', width: 170, render: (_, l) => l.lastScanAt || '未扫描' },
    {
      title: '进度',
      key: 'progress',
      width: 160,
      render: (_, l) =>
        progress && progress.libraryId === l.id ? (
          <div data-testid="scan-progress">
            <Progress percent={scanPercent(progress)} size="small" showInfo={false} />
            <Typography.Text
              type="secondary"
              style={{ fontSize: 12 }}
            >{`${progress.current}/${progress.total}`}</Typography.Text>
          </div>
        ) : null,
    },
    {
      title: '操作',
      key: 'actions',
      width: 80,
      render: (_, l) => (
        <Button
          size="small"
          loading={scanningIds.has(l.id)}
          disabled={progress !== null && progress.libraryId === l.id}
          onClick={() => void scan(l.id)}
        >
          扫描
        </Button>
      ),
    },
  ];

  return (
    <Space direction="vertical" size={16} style={{ width: '100%' }}>
      <Alert
        type="info"
        closable
        showIcon
        message="使用说明"
        description="在下方输入本地音乐目录路径（如 /home/user/Music），点击【添加并扫描】即可导入本地歌曲。支持 mp3、flac、wav、m4a、ogg、aac 格式。"
      />
      <Card size="small" title="音乐目录">
        <Space.Compact style={{ width: '100%', marginBottom: 12 }}>
          <Input
            value={folderInput}
            placeholder="输入本地音乐目录路径，例如 /home/user/Music"
            onChange={(e) => setFolderInput(e.target.value)}
            onPressEnter={() => void addFolder()}
            data-testid="folder-input"
          />
          <Button type="primary" onClick={() => void addFolder()}>
            添加并扫描
          </Button>
        </Space.Compact>
        <Table<MusicLibrary>
          size="small"
          rowKey="id"
          pagination={false}
          columns={folderColumns}
          dataSource={libraries.data}
          locale={{ emptyText: '暂无音乐目录' }}
          data-testid="workbench-folders"
        />
      </Card>
      <Card
        size="small"
        title="本地歌曲"
        extra={
          <Input.Search
            allowClear
            style={{ width: 320 }}
            placeholder="搜索歌曲、歌手、专辑或路径"
            value={localSearch}
            onChange={(e) => {
              setLocalSearch(e.target.value);
              if (e.target.value === '') void local.search('');
            }}
            // Clearing has already listed every track through the change above.
            onSearch={(value, _event, info) => {
              if (info?.source !== 'clear') void local.search(value);
            }}
            data-testid="local-search"
          />
        }
      >
        <TrackTable
          list={local.tracks}
          empty="暂无本地歌曲，请先在【音乐目录】中添加并扫描"
          testId="workbench-tracks"
          loading={local.loading}
          busy={local.favoriteBusy}
          onToggleFavorite={(track) => void local.toggleFavorite(track)}
        />
      </Card>
    </Space>
  );
}
