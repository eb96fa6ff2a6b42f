import { useEffect, useMemo, useState } from 'react';
import { App, Button, Spin, Tooltip } from 'antd';
import { ClockCircleOutlined, DeleteOutlined, PlayCircleFilled } from '@ant-design/icons';
import { applyPreparedTrack, getErrorMessage, useClient, useCommand, type PlayerTrack } from '../../api';
import { useAuth, useHistory, usePlayer, useStores, type LocalHistoryRecord } from '../../stores';
import { EmptyState, PageHeading, SongArtist, SongPlay, SongPos, SongRow, SongText, VirtualList } from '../../shared';
import { cloudHistoryToRecord, historyRecordToTrack, relativeTime } from '../mappings';
import { useLoadFailure } from './common';

const COLUMNS = '36px minmax(0, 2fr) minmax(0, 1fr) 110px 40px';

function playable(records: LocalHistoryRecord[]): PlayerTrack[] {
  return records.map(historyRecordToTrack).filter((t): t is PlayerTrack => t !== null);
}

export function HistoryPage() {
  const client = useClient();
  const { message, modal } = App.useApp();
  const { history } = useStores();
  const onFailure = useLoadFailure();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const syncVersion = useAuth((s) => s.syncVersion);
  const openAuthModal = useAuth((s) => s.openAuthModal);
  const localRecords = useHistory((s) => s.records);
  const playTrack = usePlayer((s) => s.playTrack);
  const listed = useCommand('list_music_play_histories', { onError: onFailure });
  const { loading, run: load, reset } = listed;
  // Each answer's times are read against the moment it arrived.
  const cloud = useMemo(() => {
    const at = Date.now();
    return (listed.data ?? []).map((entry) => cloudHistoryToRecord(entry, at));
  }, [listed.data]);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    if (loggedIn) load();
    else reset();
  }, [load, reset, loggedIn, syncVersion]);

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);

  const records = loggedIn ? cloud : localRecords;
  useEffect(() => setNow(Date.now()), [records]);
  const tracks = useMemo(() => playable(records), [records]);

  function askLogin(content: string) {
    modal.confirm({ title: '需要登录', content, okText: '去登录', cancelText: '取消', onOk: () => openAuthModal() });
  }

  async function play(record: LocalHistoryRecord) {
    const track = historyRecordToTrack(record);
    if (!track) {
      if (!loggedIn && record.source !== 'local') askLogin('该歌曲是在线音乐，登录后才能播放。是否现在登录？');
      else message.warning('该歌曲暂无法播放');
      return;
    }
    if (track.resolveCandidate && !track.audioUrl) {
      if (!loggedIn) {
        askLogin('在线歌曲需要登录后才能播放，是否现在登录？');
        return;
      }
      try {
        const merged = applyPreparedTrack(track, await client.musicApi.prepareCloudTrack(track.resolveCandidate));
        const list = playable(records).map((t) => (t.id === merged.id ? merged : t));
        playTrack(merged, list);
      } catch (error) {
        message.error(getErrorMessage(error));
      }
      return;
    }
    playTrack(track, tracks);
  }

  function clear() {
    if (loggedIn) {
      message.info('云端历史请在后台管理清空');
      return;
    }
    void history.getState().clear();
    message.success('已清空本地播放历史');
  }

  return (
    <div className="qp-page" data-testid="history-page">
      <PageHeading
        title="最近播放"
        subtitle={`${loggedIn ? '云端同步' : '本地缓存'} · ${records.length} 条记录`}
        extra={
          records.length > 0 && (
            <div style={{ display: 'flex', gap: 8, marginBottom: 16 }}>
              <Button
                type="primary"
                shape="round"
                icon={<PlayCircleFilled />}
                onClick={() => tracks.length > 0 && playTrack(tracks[0], tracks)}
              >
                播放全部
              </Button>
              <Tooltip title={loggedIn ? '云端历史请在后台清空' : '清空本地历史'}>
                <Button shape="circle" icon={<DeleteOutlined />} aria-label="清空" onClick={clear} />
              </Tooltip>
            </div>
          )
        }
      />
      {!loggedIn && (
        <div className="filter-card" style={{ fontSize: 13, color: 'var(--text-secondary)' }}>
          当前为本地缓存记录，登录后将自动同步到云端{' '}
          <button type="button" className="qp-link" onClick={openAuthModal}>
            去登录
          </button>
        </div>
      )}
      {loading ? (
        <Spin className="page-spinner" />
      ) : records.length === 0 ? (
        <EmptyState>
          {loggedIn ? '暂无播放记录，去推荐页听几首歌吧' : '暂无播放记录，播放歌曲后会自动记录到本地'}
        </EmptyState>
      ) : (
        <VirtualList
          items={records}
          rowHeight={52}
          keyOf={(r, i) => `${r.id}-${i}`}
          render={(record, i) => (
            <SongRow columns={COLUMNS} onDoubleClick={() => void play(record)} testId="history-row">
              <SongPos index={i} />
              <SongText>{record.songName}</SongText>
              <SongArtist name={record.artistName} />
              <span className="dim" style={{ fontSize: 12 }}>
                <ClockCircleOutlined /> {relativeTime(record.playTime, now)}
              </span>
              <SongPlay tooltip onPlay={() => void play(record)} />
            </SongRow>
          )}
        />
      )}
    </div>
  );
}
