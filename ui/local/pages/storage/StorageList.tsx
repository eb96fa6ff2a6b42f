import { useEffect, useMemo, useRef, useState } from 'react';
import { Button, Card, Table, Tag, Tooltip, Typography } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { ReloadOutlined } from '@ant-design/icons';
import type { MusicTrack, PlayerTrack } from '../../../api';
import { usePlayer } from '../../../stores';
import { fileNameOf, withLocalAvailability, type RunningDownload } from '../../rules';
import { CARD_TITLES, type View } from './views';

/** A scanned file that the back end found gone. */
const isMissing = (t: MusicTrack) => t.source === 'local' && !t.isAvailable;

const PAGE_SIZES = [10, 20, 50];

/**
 * The shown view's list of tracks, or for the running downloads a line of how many there are.
 * `checkedBy` is the local list, whose file checks the rows take over (null when `list` is it).
 */
export function StorageList({
  view,
  list,
  checkedBy,
  loading,
  running,
  loadLists,
}: {
  view: View;
  list: MusicTrack[];
  checkedBy: MusicTrack[] | null;
  loading: boolean;
  running: RunningDownload[];
  loadLists: (shown: View) => Promise<unknown>;
}) {
  const playTrack = usePlayer((s) => s.playTrack);
  // The table is handed only the page it shows: given a whole library, the UI kit's table walks
  // every record on each new list (its selection's key map among them), which at tens of
  // thousands of tracks costs more than drawing the page.
  const [paging, setPaging] = useState({ current: 1, pageSize: 20 });
  const pages = Math.max(1, Math.ceil(list.length / paging.pageSize));
  const current = Math.min(paging.current, pages);
  const rows = useMemo(() => {
    const page = list.slice((current - 1) * paging.pageSize, current * paging.pageSize);
    return checkedBy ? withLocalAvailability(page, checkedBy) : page;
  }, [list, checkedBy, current, paging.pageSize]);
  // The play button reads the lists through a ref, so that the columns stay the same when a list
  // comes: new columns would draw every cell of the page again for the second list's count.
  const lists = useRef({ list, checkedBy });
  useEffect(() => {
    lists.current = { list, checkedBy };
  }, [list, checkedBy]);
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
            {isMissing(t) ? (
              <Tag color="red" style={{ marginLeft: 8 }} data-testid="storage-missing">
                文件缺失
              </Tag>
            ) : null}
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
          <Button
            type="link"
            size="small"
            onClick={() => {
              const { list: all, checkedBy: local } = lists.current;
              playTrack(t as PlayerTrack, (local ? withLocalAvailability(all, local) : all) as PlayerTrack[]);
            }}
          >
            播放
          </Button>
        ),
      },
    ],
    [playTrack],
  );

  return (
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
          loading={loading}
          columns={columns}
          dataSource={rows}
          pagination={{
            current,
            pageSize: paging.pageSize,
            total: list.length,
            pageSizeOptions: PAGE_SIZES,
            showSizeChanger: true,
            onChange: (page, pageSize) => setPaging({ current: page, pageSize }),
          }}
          locale={{
            emptyText:
              view === 'local' ? '暂无本地音乐，添加本地曲库后显示' : '暂无已下载歌曲，在线音乐播放时可缓存到本地',
          }}
          data-testid="storage-table"
        />
      )}
    </Card>
  );
}
