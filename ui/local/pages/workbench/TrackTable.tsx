import { Button, Space, Table, Tag, Tooltip } from 'antd';
import type { ColumnsType } from 'antd/es/table';
import { CaretRightOutlined, HeartFilled, HeartOutlined } from '@ant-design/icons';
import type { MusicTrack, PlayerTrack } from '../../../api';
import { usePlayer } from '../../../stores';

interface TrackTableProps {
  list: MusicTrack[];
  empty: string;
  testId: string;
  loading?: boolean;
  /** The songs whose favourite mark is being changed. */
  busy: ReadonlySet<string>;
  onToggleFavorite: (track: MusicTrack) => void;
}

/** Local songs, each played from the list shown; a song whose file is missing cannot be played. */
export function TrackTable({ list, empty, testId, loading = false, busy, onToggleFavorite }: TrackTableProps) {
  const playTrack = usePlayer((s) => s.playTrack);
  const currentId = usePlayer((s) => s.currentTrack?.id ?? null);

  const columns: ColumnsType<MusicTrack> = [
    {
      title: '歌曲',
      key: 'title',
      ellipsis: true,
      render: (_, tr) => (
        <span style={tr.isAvailable ? undefined : { textDecoration: 'line-through', opacity: 0.5 }}>{tr.title}</span>
      ),
    },
    { title: '歌手', key: 'artist', ellipsis: true, width: 140, render: (_, tr) => tr.artistName || '未知歌手' },
    {
      title: '状态',
      key: 'state',
      width: 90,
      render: (_, tr) => (tr.isAvailable ? <Tag color="green">正常</Tag> : <Tag color="red">文件缺失</Tag>),
    },
    { title: '路径', key: 'path', ellipsis: true, render: (_, tr) => tr.localPath || '-' },
    {
      title: '操作',
      key: 'actions',
      width: 96,
      render: (_, tr) => (
        <Space size={4}>
          <Button
            size="small"
            type={tr.id === currentId ? 'primary' : 'default'}
            aria-label="播放"
            icon={<CaretRightOutlined />}
            disabled={!tr.isAvailable}
            onClick={() => playTrack(tr as PlayerTrack, list as PlayerTrack[])}
          />
          <Tooltip title={tr.isFavorited ? '取消收藏' : '收藏'}>
            <Button
              size="small"
              shape="circle"
              aria-label={tr.isFavorited ? '取消收藏' : '收藏'}
              loading={busy.has(tr.id)}
              icon={tr.isFavorited ? <HeartFilled style={{ color: '#ff4d6a' }} /> : <HeartOutlined />}
              onClick={() => onToggleFavorite(tr)}
            />
          </Tooltip>
        </Space>
      ),
    },
  ];

  return (
    <Table<MusicTrack>
      size="small"
      rowKey="id"
      data-testid={testId}
      loading={loading}
      columns={columns}
      dataSource={list}
      pagination={{ defaultPageSize: 20, showSizeChanger: true }}
      locale={{ emptyText: empty }}
      onRow={(tr) => ({ onDoubleClick: () => tr.isAvailable && playTrack(tr as PlayerTrack, list as PlayerTrack[]) })}
    />
  );
}
