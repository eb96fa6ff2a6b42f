import { useEffect, useMemo, useState } from 'react';
import { App, Button, Input, Spin } from 'antd';
import { SearchOutlined } from '@ant-design/icons';
import { useSearchParams } from 'react-router-dom';
import {
  applyPreparedTrack,
  getErrorMessage,
  useClient,
  useLoad,
  type CloudSongCandidate,
  type MusicTrack,
  type PlayerTrack,
} from '../../api';
import { usePlayer } from '../../stores';
import { Cover, EmptyState, SongAlbum, SongPlay, SongPos, SongRow, SongTitle, VirtualList } from '../../shared';
import { candidateToTrack } from '../mappings';

const COLUMNS = '36px 40px minmax(0, 2fr) minmax(0, 1fr) 40px';

interface Results {
  online: CloudSongCandidate[];
  local: MusicTrack[];
}

const NO_RESULTS: Results = { online: [], local: [] };

export function SearchPage() {
  const client = useClient();
  const { message } = App.useApp();
  const playTrack = usePlayer((s) => s.playTrack);
  const [params, setParams] = useSearchParams();
  const q = params.get('q') ?? '';
  const [text, setText] = useState(q);
  const found = useLoad<Results>();
  const { loading, run: search, reset } = found;
  const results = found.data ?? NO_RESULTS;
  const [preparing, setPreparing] = useState<string | null>(null);

  useEffect(() => {
    setText(q);
    if (q.trim() === '') {
      reset();
      return;
    }
    // A side that fails shows no results of its own; the other's still show.
    const settle = <T,>(p: Promise<T[]>) => p.catch(() => [] as T[]);
    search(async () => {
      const [online, local] = await Promise.all([
        settle(client.musicApi.searchCloudTracks(q)),
        settle(client.musicApi.searchLocalTracks(q)),
      ]);
      return { online, local };
    });
  }, [client, search, reset, q]);

  const mapped = useMemo(() => results.online.map((c) => candidateToTrack(c, 'search')), [results.online]);
  const localTracks: PlayerTrack[] = results.local;

  async function playOnline(index: number) {
    if (preparing !== null) return;
    const list = [...mapped];
    const track = list[index];
    if (track.audioUrl) {
      playTrack(track, list);
      return;
    }
    setPreparing(track.id);
    try {
      const prepared = applyPreparedTrack(
        track,
        await client.musicApi.prepareCloudTrack(track.resolveCandidate ?? results.online[index]),
      );
      list[index] = prepared;
      playTrack(prepared, list);
    } catch (error) {
      message.error(getErrorMessage(error));
    } finally {
      setPreparing(null);
    }
  }

  function submit() {
    const keyword = text.trim();
    if (keyword !== '') setParams({ q: keyword });
  }

  return (
    <div className="qp-page" data-testid="search-page">
      <div style={{ display: 'flex', gap: 10, maxWidth: 640, marginBottom: 20 }}>
        <Input
          size="large"
          placeholder="搜索音乐、歌手、专辑"
          prefix={<SearchOutlined />}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onPressEnter={submit}
          aria-label="搜索音乐、歌手、专辑"
        />
        <Button size="large" type="primary" onClick={submit}>
          搜索
        </Button>
      </div>
      {q.trim() === '' ? (
        <EmptyState>输入关键词搜索音乐</EmptyState>
      ) : loading ? (
        <Spin className="page-spinner" />
      ) : (
        <>
          <div className="qp-section">
            {results.online.length > 0 ? `在线音乐 (${results.online.length})` : '在线音乐'}
          </div>
          {results.online.length === 0 ? (
            <EmptyState>无在线结果</EmptyState>
          ) : (
            <VirtualList
              items={results.online}
              rowHeight={56}
              keyOf={(song, i) => `${song.id ?? ''}-${i}`}
              render={(song, i) => (
                <SongRow columns={COLUMNS} onDoubleClick={() => void playOnline(i)} testId="online-result">
                  <SongPos index={i} />
                  <Cover src={song.coverUrl} size={40} />
                  <SongTitle title={song.name} artist={song.artistName} />
                  <SongAlbum name={song.album} />
                  <SongPlay busy={preparing === mapped[i].id} onPlay={() => void playOnline(i)} />
                </SongRow>
              )}
            />
          )}
          {localTracks.length > 0 && (
            <>
              <div className="qp-section">{`本地音乐 (${localTracks.length})`}</div>
              <VirtualList
                items={localTracks}
                rowHeight={56}
                keyOf={(track) => track.id}
                render={(track, i) => (
                  <SongRow columns={COLUMNS} onDoubleClick={() => playTrack(track, localTracks)} testId="local-result">
                    <SongPos index={i} />
                    <Cover src={track.coverUrl} size={40} />
                    <SongTitle title={track.title} artist={track.artistName} />
                    <SongAlbum name={track.album} />
                    <SongPlay onPlay={() => playTrack(track, localTracks)} />
                  </SongRow>
                )}
              />
            </>
          )}
        </>
      )}
    </div>
  );
}
