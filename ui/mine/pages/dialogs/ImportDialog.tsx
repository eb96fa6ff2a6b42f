import { useEffect, useRef, useState } from 'react';
import { App, Button, Input, Modal, Tabs, Tooltip } from 'antd';
import { FileTextOutlined, QuestionCircleOutlined } from '@ant-design/icons';
import { getErrorMessage, useClient, type Client } from '../../../api';
import { chooseOne, pressable } from '../../../shared';
import { parseImportText, type ImportItem } from '../../mappings';

const READ_FAILED = '读取文件失败: ';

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
    if (first.id) return first.id;
    const prepared = await client.musicApi.prepareCloudTrack(first);
    return prepared.remoteId || null;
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
      const path = await chooseOne(client, {
        title: '选择歌曲列表文件',
        filter: { name: '文本文件', extensions: ['txt'] },
      });
      if (path === null) return;
      const content = await client.call('read_text_file', { path });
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
              <div className="file-tile" data-testid="file-tile" {...pressable(() => void pickFile())}>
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
