import { useEffect, useState } from 'react';
import { App, Button, Card, Input, Select, Space, Table, Tag, Typography } from 'antd';
import { FolderOutlined, SyncOutlined } from '@ant-design/icons';
import { useTranslation } from 'react-i18next';
import { getErrorMessage, useClient, useCommand, type AppConfig, type UpdateInfo } from '../../api';
import { useSettings, useTheme } from '../../stores';
import { switchLanguage, UpdateDialog } from '../../shared';

const DEFAULT_ACCENT = '#5090f0';
const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

/** The settings page: language, accent colour, update check, download folder and the stored settings. */
export function SettingsPage() {
  const client = useClient();
  const { message } = App.useApp();
  const { i18n } = useTranslation();
  const setLanguage = useSettings((s) => s.setLanguage);
  const accentColor = useTheme((s) => s.accentColor);
  const setAccentColor = useTheme((s) => s.setAccentColor);
  // The table keeps the rows it shows when a reload fails; the version read on entry fails silently.
  const config = useCommand('get_all_config', {
    onError: (error) => void message.error(getErrorMessage(error)),
    keepOnError: true,
  });
  const system = useCommand('get_system_info');
  const { run: loadConfig } = config;
  const { run: loadSystem } = system;
  const version = system.data?.app_version || '0.1.0';
  const [checking, setChecking] = useState(false);
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const [downloadDir, setDownloadDir] = useState('');
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    void loadConfig();
    void loadSystem();
    // The field is the user's to edit from here on; a setting never stored is refused, and leaves it empty.
    client.configApi.get('download_dir').then(setDownloadDir, () => setDownloadDir(''));
  }, [client, loadConfig, loadSystem]);

  function chooseLanguage(tag: string) {
    setLanguage(tag);
    void switchLanguage(tag, i18n);
  }

  async function checkUpdate() {
    setChecking(true);
    try {
      const found = await client.updaterApi.checkUpdate();
      if (found) setUpdate(found);
      else void message.success('当前已是最新版本');
    } catch (error) {
      void message.warning(`检查更新失败: ${getErrorMessage(error)}`);
    } finally {
      setChecking(false);
    }
  }

  async function saveDownloadDir() {
    const path = downloadDir.trim();
    if (!path) {
      void message.warning('请输入存储路径');
      return;
    }
    setSaving(true);
    try {
      await client.configApi.set('download_dir', path);
      void message.success('存储路径已保存');
      void loadConfig();
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      setSaving(false);
    }
  }

  const shown = accentColor || DEFAULT_ACCENT;

  return (
    <div style={{ maxWidth: 672, margin: '0 auto' }} data-testid="settings-page">
      <Typography.Title level={3} style={{ marginBottom: 4 }}>
        设置
      </Typography.Title>
      <Typography.Text type="secondary">此处显示的应用配置来自本地 SQLite 数据库。</Typography.Text>
      <Space direction="vertical" size={16} style={{ width: '100%', marginTop: 20 }}>
        <Card size="small" title="语言 / Language">
          <Select
            style={{ width: 160 }}
            value={i18n.language}
            onChange={chooseLanguage}
            options={[
              { label: '简体中文', value: 'zh-CN' },
              { label: 'English', value: 'en-US' },
            ]}
            data-testid="language-select"
          />
        </Card>
        <Card size="small" title="主题色 / Accent Color">
          <Space>
            <input
              type="color"
              aria-label="主题色"
              value={HEX_COLOUR.test(shown) ? shown : DEFAULT_ACCENT}
              onChange={(e) => setAccentColor(e.target.value)}
              style={{ width: 40, height: 32, padding: 0, border: 'none', background: 'none', cursor: 'pointer' }}
            />
            <Input
              // The default is the hint, not the text: emptying the field leaves it empty.
              value={accentColor}
              placeholder={DEFAULT_ACCENT}
              onChange={(e) => setAccentColor(e.target.value)}
              style={{ width: 120, fontFamily: 'monospace' }}
              data-testid="accent-input"
            />
            {accentColor ? (
              <Button size="small" onClick={() => setAccentColor('')}>
                恢复默认
              </Button>
            ) : null}
          </Space>
        </Card>
        <Card size="small" title="软件更新">
          <Space>
            <Button icon={<SyncOutlined spin={checking} />} onClick={() => void checkUpdate()}>
              检查更新
            </Button>
            <Typography.Text type="secondary" data-testid="settings-version">{`当前版本: ${version}`}</Typography.Text>
          </Space>
        </Card>
        <Card
          size="small"
          title="存储路径"
          extra={<Typography.Text type="secondary">下载歌曲和离线文件的存放目录</Typography.Text>}
        >
          <Space.Compact style={{ width: '100%' }}>
            <Input
              prefix={<FolderOutlined />}
              value={downloadDir}
              placeholder="留空则使用默认应用数据目录"
              onChange={(e) => setDownloadDir(e.target.value)}
            />
            <Button type="primary" loading={saving} onClick={() => void saveDownloadDir()}>
              保存
            </Button>
          </Space.Compact>
          <Typography.Text type="secondary" style={{ display: 'block', marginTop: 8, fontSize: 12 }}>
            未设置时默认使用系统应用数据目录下的 music-cache 文件夹
          </Typography.Text>
        </Card>
        <Card size="small" title="配置列表">
          <Table<AppConfig>
            size="small"
            rowKey="key"
            pagination={false}
            dataSource={config.data}
            data-testid="config-table"
            columns={[
              { title: '配置键', dataIndex: 'key', render: (key: string) => <Tag color="blue">{key}</Tag> },
              {
                title: '配置值',
                dataIndex: 'value',
                render: (value: string) => <span style={{ wordBreak: 'break-all' }}>{value}</span>,
              },
            ]}
          />
        </Card>
      </Space>
      <UpdateDialog open={update !== null} update={update} onClose={() => setUpdate(null)} />
    </div>
  );
}
