import { useEffect, useRef, useState } from 'react';
import { App, Button, Input, Modal, Spin, Tabs, Tooltip } from 'antd';
import { CameraOutlined, CheckOutlined, FileTextOutlined, QuestionCircleOutlined } from '@ant-design/icons';
import { getErrorMessage, useClient, type Client } from '../../api';
import { useAuth } from '../../stores';
import { Cover, EmptyState, formatDuration, useLatestGate, VirtualList } from '../../shared';
import { parseImportText, type ImportItem } from '../mappings';

/** The native file chooser for one file; null when cancelled. */
async function chooseFile(client: Client, title: string, filter: string, extensions: string[]): Promise<string | null> {
  const answer: unknown = await client.plugins.invokePlugin('dialog', 'open', {
    options: { title, multiple: false, directory: false, filters: [{ name: filter, extensions }] },
  });
  if (Array.isArray(answer)) return typeof answer[0] === 'string' ? answer[0] : null;
  return typeof answer === 'string' && answer !== '' ? answer : null;
}

const READ_FAILED = '读取文件失败: ';

export interface PlaylistInfo {
  name: string;
  coverUrl: string | null;
}

interface EditProps {
  open: boolean;
  playlistId: string;
  initial: PlaylistInfo;
  onClose: () => void;
  onSaved: (saved: PlaylistInfo) => void;
}

export function EditPlaylistDialog({ open, playlistId, initial, onClose, onSaved }: EditProps) {
  const client = useClient();
  const { message } = App.useApp();
  const [name, setName] = useState(initial.name);
  const [cover, setCover] = useState(initial.coverUrl ?? '');
  const [uploading, setUploading] = useState(false);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (!open) return;
    setName(initial.name);
    setCover(initial.coverUrl ?? '');
  }, [open, initial.name, initial.coverUrl]);

  async function pickCover() {
    if (uploading) return;
    try {
      const path = await chooseFile(client, '选择歌单封面图片', '图片', ['png', 'jpg', 'jpeg', 'webp', 'gif']);
      if (path === null) return;
      setUploading(true);
      const url = await client.musicApi.uploadPlaylistCover(path);
      setCover(String(url ?? ''));
      message.success('封面上传成功');
    } catch (error) {
      message.error(`上传失败: ${getErrorMessage(error)}`);
    } finally {
      setUploading(false);
    }
  }

  async function save() {
    const trimmed = name.trim();
    if (trimmed === '') {
      message.warning('歌单名称不能为空');
      return;
    }
    const coverUrl = cover.trim();
    setSaving(true);
    try {
      await client.musicApi.updatePlaylist(playlistId, trimmed, coverUrl === '' ? undefined : coverUrl);
      message.success('已保存');
      onSaved({ name: trimmed, coverUrl: coverUrl === '' ? null : coverUrl });
    } catch (error) {
      message.error(getErrorMessage(error));
    } finally {
      setSaving(false);
    }
  }

  return (
    <Modal
      open={open}
      title="编辑歌单信息"
      okText="保存"
      cancelText="取消"
      maskClosable={false}
      confirmLoading={saving}
      onOk={() => void save()}
      onCancel={onClose}
      destroyOnHidden
    >
      <div style={{ margin: '12px 0 6px', fontSize: 13 }}>歌单名称</div>
      <Input
        autoFocus
        placeholder="请输入歌单名称"
        value={name}
        onChange={(e) => setName(e.target.value)}
        aria-label="歌单名称"
      />
      <div style={{ margin: '16px 0 6px', fontSize: 13 }}>歌单封面</div>
      <div style={{ display: 'flex', alignItems: 'center', gap: 14 }}>
        <Tooltip title="点击选择本地图片上传">
          <div
            className="cover-tile"
            role="button"
            aria-label="选择封面"
            data-testid="cover-tile"
            onClick={() => void pickCover()}
          >
            {cover.trim() !== '' ? <Cover src={cover} size={64} radius={0} /> : <CameraOutlined />}
            {uploading && <div className="veil">上传中...</div>}
          </div>
        </Tooltip>
        <div>
          <div className="qp-muted">点击左侧方框选择本地图片</div>
          {cover.trim() !== '' && (
            <button type="button" className="qp-link" style={{ fontSize: 12 }} onClick={() => setCover('')}>
              移除封面
            </button>
          )}
        </div>
      </div>
    </Modal>
  );
}

interface PickItem {
  key: string;
  songId: string | null;
  name: string;
  artist: string;
  coverUrl: string | null;
  duration: string | null;
}

type PickTab = 'hot' | 'favorites' | 'history';

/** A hot song's length in seconds as minutes and seconds ("3:35"), or none. */
function secondsText(value: unknown): string | null {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? formatDuration(value) : null;
}

async function loadPickItems(client: Client, tab: PickTab): Promise<PickItem[]> {
  if (tab === 'hot') {
    const list = await client.musicApi.listHotCloudTracks(50);
    return list.map((s, i) => ({
      key: `hot-${i}`,
      songId: null,
      name: s.name,
      artist: s.artistName || '未知歌手',
      coverUrl: s.coverUrl ?? null,
      duration: secondsText(s.duration),
    }));
  }
  if (tab === 'favorites') {
    const list = await client.musicApi.listFavorites();
    return list.map((f, i) => ({
      key: `fav-${i}`,
      songId: f.songId == null || f.songId === '' ? null : String(f.songId),
      name: f.songName || '未知歌曲',
      artist: f.artistName || '未知歌手',
      coverUrl: f.songCoverUrl ?? null,
      duration: null,
    }));
  }
  const list = await client.musicApi.listPlayHistories();
  return list.map((h, i) => {
    const songId = h.songId == null || h.songId === '' ? null : String(h.songId);
    return {
      key: `his-${i}`,
      songId,
      name: typeof h.songName === 'string' && h.songName !== '' ? h.songName : '未知歌曲',
      artist: typeof h.artistName === 'string' && h.artistName !== '' ? h.artistName : '未知歌手',
      coverUrl: null,
      duration: null,
    };
  });
}

export function AddSongsDialog({
  open,
  playlistId,
  onClose,
  onAdded,
}: {
  open: boolean;
  playlistId: string;
  onClose: () => void;
  onAdded: () => void;
}) {
  const client = useClient();
  const { message } = App.useApp();
  const gate = useLatestGate();
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const [tab, setTab] = useState<PickTab>('hot');
  const [items, setItems] = useState<PickItem[]>([]);
  const [loading, setLoading] = useState(false);
  const [selected, setSelected] = useState<string[]>([]);
  const [adding, setAdding] = useState(false);

  useEffect(() => {
    if (!open) {
      gate.cancel();
      return;
    }
    setSelected([]);
    setItems([]);
    setLoading(true);
    gate.run(
      () => loadPickItems(client, tab),
      (list) => {
        setItems(list);
        setLoading(false);
      },
      (error) => {
        console.warn('加载歌曲失败:', getErrorMessage(error));
        setItems([]);
        setLoading(false);
      },
    );
  }, [client, gate, open, tab]);

  function toggle(songId: string) {
    setSelected((old) => (old.includes(songId) ? old.filter((id) => id !== songId) : [...old, songId]));
  }

  async function add() {
    if (selected.length === 0) return;
    setAdding(true);
    try {
      await client.musicApi.addSongsToPlaylist(playlistId, selected);
      message.success(`已添加 ${selected.length} 首歌曲到歌单`);
      onAdded();
    } catch (error) {
      message.error(getErrorMessage(error));
    } finally {
      setAdding(false);
    }
  }

  const blocked = !loggedIn && tab !== 'hot';
  return (
    <Modal
      open={open}
      title="添加音乐到歌单"
      onCancel={onClose}
      width={620}
      destroyOnHidden
      footer={
        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
          <span className="qp-muted">已选 {selected.length} 首</span>
          <Button type="primary" disabled={selected.length === 0} loading={adding} onClick={() => void add()}>
            {selected.length > 0 ? `添加 ${selected.length} 首到歌单` : '添加到歌单'}
          </Button>
        </div>
      }
    >
      <Tabs
        activeKey={tab}
        onChange={(key) => setTab(key as PickTab)}
        items={[
          { key: 'hot', label: '推荐音乐' },
          { key: 'favorites', label: '我喜欢' },
          { key: 'history', label: '最近播放' },
        ]}
      />
      <div style={{ height: 360, overflow: 'auto' }}>
        {blocked ? (
          <EmptyState>请先登录后查看</EmptyState>
        ) : loading ? (
          <Spin className="page-spinner" />
        ) : items.length === 0 ? (
          <EmptyState>暂无歌曲</EmptyState>
        ) : (
          <VirtualList
            items={items}
            rowHeight={52}
            keyOf={(item) => item.key}
            render={(item) => {
              const on = item.songId !== null && selected.includes(item.songId);
              return (
                <div
                  key={item.key}
                  className={`song-pick ${item.songId === null ? 'off' : ''}`}
                  role="checkbox"
                  aria-checked={on}
                  aria-disabled={item.songId === null}
                  data-testid="pick-row"
                  onClick={() => item.songId !== null && toggle(item.songId)}
                >
                  <span className={`check ${on ? 'on' : ''}`}>{on && <CheckOutlined />}</span>
                  <Cover src={item.coverUrl} size={40} />
                  <span className="cell" style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                    {item.name}
                    {item.songId === null && <span className="song-pick-note"> (需先播放)</span>}
                  </span>
                  <span
                    className="song-pick-sub"
                    style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}
                  >
                    {item.artist}
                  </span>
                  <span className="song-pick-sub">{item.duration ?? '-'}</span>
                </div>
              );
            }}
          />
        )}
      </div>
    </Modal>
  );
}

const EXAMPLE = [
  '林晓《春日序曲》',
  '周杰伦《晴天》',
  'Nova Lane《Morning Drive》',
  '陈默《山间小路》',
  '林晓 - 夜空中的灯塔',
  '周杰伦 - 稻香',
  'The Lanterns - Paper Planes',
  '陈奕迅 - 十年',
];

interface Progress {
  current: number;
  total: number;
  matched: number;
}

/** Finds each item's song on the service: the first result's id, or the id of the prepared first result. */
async function matchItem(client: Client, item: ImportItem): Promise<string | null> {
  try {
    const results = await client.musicApi.searchCloudTracks(item.artist ? `${item.artist} ${item.name}` : item.name);
    const first = results.at(0);
    if (!first) return null;
    if (first.id != null && String(first.id) !== '') return String(first.id);
    const prepared = await client.musicApi.prepareCloudTrack(first);
    return prepared?.remoteId != null && String(prepared.remoteId) !== '' ? String(prepared.remoteId) : null;
  } catch {
    return null;
  }
}

export function ImportDialog({
  open,
  playlistId,
  onClose,
  onImported,
}: {
  open: boolean;
  playlistId: string;
  onClose: () => void;
  onImported: () => void;
}) {
  const client = useClient();
  const { message } = App.useApp();
  const [tab, setTab] = useState('text');
  const [text, setText] = useState('');
  const [items, setItems] = useState<ImportItem[]>([]);
  const [fileName, setFileName] = useState('');
  const [progress, setProgress] = useState<Progress | null>(null);
  const running = progress !== null;
  // An import goes on after its page has closed; its notices and state then stay away.
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  function reset() {
    setText('');
    setItems([]);
    setFileName('');
    setTab('text');
  }

  function close() {
    if (running) return;
    reset();
    onClose();
  }

  function change(value: string) {
    setText(value);
    setItems(parseImportText(value));
  }

  async function pickFile() {
    if (running) return;
    try {
      const path = await chooseFile(client, '选择歌曲列表文件', '文本文件', ['txt']);
      if (path === null) return;
      const content = String((await client.call('read_text_file', { path })) ?? '');
      setFileName(path.split(/[/\\]/).pop() ?? path);
      change(content);
    } catch (error) {
      // The back end's own text of a failed read already starts with the same words.
      const text = getErrorMessage(error);
      message.error(text.startsWith(READ_FAILED) ? text : READ_FAILED + text);
    }
  }

  async function run() {
    if (!playlistId || items.length === 0 || running) return;
    const all = items;
    let matched: string[] = [];
    setProgress({ current: 0, total: all.length, matched: 0 });
    try {
      for (let i = 0; i < all.length; i++) {
        setProgress({ current: i + 1, total: all.length, matched: matched.length });
        const id = await matchItem(client, all[i]);
        if (id !== null) matched = [...matched, id];
        if (!alive.current) return;
      }
      if (matched.length === 0) {
        message.warning('未能匹配到任何歌曲，请检查格式或歌名是否正确');
        return;
      }
      try {
        await client.musicApi.addSongsToPlaylist(playlistId, matched);
        if (!alive.current) return;
        const missed = all.length - matched.length;
        message.success(`导入完成，成功添加 ${matched.length} 首${missed > 0 ? `，${missed} 首未匹配` : ''}`);
        reset();
        onImported();
      } catch (error) {
        if (alive.current) message.error(`导入失败: ${getErrorMessage(error)}`);
      }
    } finally {
      if (alive.current) setProgress(null);
    }
  }

  const list = (
    <>
      <div className="qp-section" style={{ fontSize: 13, margin: '12px 0 6px' }}>
        解析结果（{items.length} 首）
      </div>
      <div style={{ maxHeight: 150, overflow: 'auto', fontSize: 12 }} data-testid="import-items">
        {items.map((item, i) => (
          <div key={i} style={{ display: 'flex', justifyContent: 'space-between', padding: '3px 0' }}>
            <span style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
              {item.artist ? `${item.artist} - ${item.name}` : item.name}
            </span>
            <span className="qp-muted">待匹配</span>
          </div>
        ))}
      </div>
    </>
  );

  return (
    <Modal
      open={open}
      title="导入歌曲到歌单"
      onCancel={close}
      closable={!running}
      maskClosable={!running}
      keyboard={!running}
      width={560}
      footer={
        <div style={{ display: 'flex', alignItems: 'center', justifyContent: 'space-between' }}>
          <span className="qp-muted" data-testid="import-status">
            {progress
              ? `正在匹配 ${progress.current}/${progress.total}（已匹配 ${progress.matched} 首）`
              : `已解析 ${items.length} 首`}
          </span>
          <Button type="primary" disabled={items.length === 0 || running} loading={running} onClick={() => void run()}>
            {items.length > 0 ? `开始导入 ${items.length} 首` : '开始导入'}
          </Button>
        </div>
      }
    >
      <div className="help-box">
        <div style={{ display: 'flex', alignItems: 'center', gap: 6, fontWeight: 600 }}>
          格式说明
          <Tooltip title={<div style={{ whiteSpace: 'pre-line' }}>{EXAMPLE.join('\n')}</div>}>
            <QuestionCircleOutlined aria-label="查看模板示例" />
          </Tooltip>
          <span className="qp-muted" style={{ fontWeight: 400 }}>
            查看模板示例
          </span>
        </div>
        <ul>
          <li>每行一首歌曲</li>
          <li>格式：歌手《歌名》或 歌手-歌名</li>
          <li>例如：林晓《春日序曲》</li>
          <li>系统自动匹配歌曲库，匹配不到的跳过</li>
        </ul>
      </div>
      <Tabs
        activeKey={tab}
        onChange={(key) => !running && setTab(key)}
        items={[
          {
            key: 'text',
            label: '文本导入',
            disabled: running && tab !== 'text',
            children: (
              <Input.TextArea
                rows={10}
                maxLength={10000}
                showCount
                value={text}
                disabled={running}
                aria-label="歌曲列表"
                placeholder={EXAMPLE.slice(0, 3).join('\n')}
                onChange={(e) => change(e.target.value)}
              />
            ),
          },
          {
            key: 'file',
            label: '文件导入',
            disabled: running && tab !== 'file',
            children: (
              <div className="file-tile" role="button" data-testid="file-tile" onClick={() => void pickFile()}>
                <FileTextOutlined style={{ fontSize: 28 }} />
                {fileName ? (
                  <>
                    <div style={{ marginTop: 8 }}>{fileName}</div>
                    <div className="qp-muted">已解析 {items.length} 首</div>
                  </>
                ) : (
                  <>
                    <div style={{ marginTop: 8 }}>点击选择 txt 文件</div>
                    <div className="qp-muted">支持 .txt 格式，每行一首歌曲</div>
                  </>
                )}
              </div>
            ),
          },
        ]}
      />
      {list}
    </Modal>
  );
}
