import { Fragment, useEffect, useRef, useState } from 'react';
import { App, Button, Card, Collapse, Divider, Tooltip, Typography } from 'antd';
import {
  CheckOutlined,
  CopyOutlined,
  GithubOutlined,
  HomeOutlined,
  MailOutlined,
  MessageOutlined,
  TeamOutlined,
} from '@ant-design/icons';
import { useClient, useCommand, useLoad } from '../../api';
import { AGREEMENT_SECTIONS, copyText } from '../../shared';
import { AUTHOR_LINE, CONTACTS, type Contact, type CopyContact, type LinkContact } from '../contacts';

const PRODUCT = 'Quillora';

const ICONS = {
  home: <HomeOutlined />,
  issues: <GithubOutlined />,
  mail: <MailOutlined />,
  group: <TeamOutlined />,
  message: <MessageOutlined />,
};

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === 'object' && 'message' in error) return String((error as { message: unknown }).message);
  return String(error);
}

/** The about page: name, logo and version with an update check, contacts and the legal notice. */
export function AboutPage() {
  const client = useClient();
  const { message } = App.useApp();
  // Both reads fail silently: the version keeps its default, the system card stays away.
  const app = useLoad<string>();
  const { run: loadVersion } = app;
  const { data: system, run: loadSystem } = useCommand('get_system_info');
  const version = app.data || '0.1.1';
  const [checking, setChecking] = useState(false);

  useEffect(() => {
    void loadVersion(() => client.plugins.appVersion());
    void loadSystem();
  }, [client, loadVersion, loadSystem]);

  async function checkUpdate() {
    setChecking(true);
    try {
      const found = await client.updaterApi.checkUpdate();
      if (found) void message.info(`发现新版本: v${found.version}`);
      else void message.success('当前已是最新版本');
    } catch (error) {
      void message.error(`检查更新失败: ${errorText(error)}`);
    } finally {
      setChecking(false);
    }
  }

  return (
    <div style={{ maxWidth: 600, margin: '0 auto' }} data-testid="about-page">
      <div
        style={{
          borderRadius: 12,
          background: 'linear-gradient(135deg, rgba(49,194,124,0.1), rgba(49,194,124,0.02))',
          padding: 20,
          display: 'flex',
          alignItems: 'center',
          gap: 16,
        }}
      >
        <img src="/StoreLogo.png" alt={PRODUCT} width={56} height={56} style={{ borderRadius: 14 }} />
        <div style={{ flex: 1 }}>
          <Typography.Title level={3} style={{ margin: 0 }}>
            {PRODUCT}
          </Typography.Title>
          <Typography.Text type="secondary" data-testid="about-version">{`版本 v${version}`}</Typography.Text>
        </div>
        <Button
          size="small"
          type="primary"
          loading={checking}
          onClick={() => void checkUpdate()}
          style={{ height: 26, borderRadius: 12 }}
        >
          检测更新
        </Button>
      </div>

      {system ? (
        <Card size="small" title="系统信息" style={{ marginTop: 16 }} data-testid="about-system">
          <SystemRow label="操作系统" value={system.os} />
          <SystemRow label="架构" value={system.arch} />
          <SystemRow label="应用版本" value={system.app_version} />
          <SystemRow label="数据目录" value={system.data_dir} />
        </Card>
      ) : null}

      <Card size="small" title="作者 & 社区" style={{ marginTop: 16 }}>
        <Typography.Paragraph style={{ marginBottom: 8 }}>{AUTHOR_LINE}</Typography.Paragraph>
        {CONTACTS.map((contact, i) => (
          <Fragment key={contact.label}>
            {i > 0 ? <Divider style={{ margin: '4px 0' }} /> : null}
            <ContactRow contact={contact} />
          </Fragment>
        ))}
      </Card>

      <Card size="small" title="法律声明" style={{ marginTop: 16 }}>
        <Collapse
          bordered={false}
          defaultActiveKey={['1']}
          items={AGREEMENT_SECTIONS.map((section, i) => ({
            key: String(i + 1),
            label: <span style={{ fontWeight: 'bold', fontSize: 14 }}>{section.heading}</span>,
            children: section.paragraphs.map((p, j) => (
              <div
                key={j}
                style={{
                  fontSize: 13,
                  lineHeight: 1.8,
                  whiteSpace: 'pre-line',
                  paddingLeft: p.startsWith('·') ? 16 : 0,
                }}
              >
                {p}
              </div>
            )),
          }))}
        />
      </Card>

      <div style={{ textAlign: 'center', marginTop: 16 }}>
        <Typography.Text type="secondary" style={{ fontSize: 12 }}>{`当前版本 v${version}`}</Typography.Text>
      </div>
    </div>
  );
}

function SystemRow({ label, value }: { label: string; value: string }) {
  return (
    <div style={{ display: 'flex', gap: 12, padding: '2px 0' }}>
      <Typography.Text type="secondary" style={{ width: 72, flex: 'none' }}>
        {label}
      </Typography.Text>
      <Typography.Text style={{ wordBreak: 'break-all' }}>{value}</Typography.Text>
    </div>
  );
}

function ContactRow({ contact }: { contact: Contact }) {
  return contact.kind === 'link' ? <LinkRow contact={contact} /> : <CopyRow contact={contact} />;
}

function LinkRow({ contact }: { contact: LinkContact }) {
  const client = useClient();
  const [hover, setHover] = useState(false);
  async function open() {
    try {
      await client.plugins.invokePlugin('opener', 'open_url', { url: contact.url });
    } catch {
      window.open(contact.url, '_blank', 'noopener');
    }
  }
  return (
    <div
      role="link"
      tabIndex={0}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={() => void open()}
      onKeyDown={(e) => e.key === 'Enter' && void open()}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        padding: '6px 8px',
        borderRadius: 8,
        cursor: 'pointer',
        background: hover ? 'var(--bg-hover, rgba(0,0,0,0.04))' : undefined,
      }}
    >
      {ICONS[contact.icon]}
      <span style={{ width: 80 }}>{contact.label}</span>
      <span style={{ color: 'var(--ant-color-primary, #5090f0)' }}>{contact.text}</span>
    </div>
  );
}

function CopyRow({ contact }: { contact: CopyContact }) {
  const { message } = App.useApp();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  async function copy() {
    try {
      await copyText(contact.value);
      void message.success(`${contact.label}已复制: ${contact.value}`);
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), 1500);
    } catch {
      void message.error('复制失败，请手动选择复制');
    }
  }
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 12, padding: '6px 8px' }}>
      {ICONS[contact.icon]}
      <span style={{ width: 80 }}>{contact.label}</span>
      <Typography.Text style={{ userSelect: 'all' }}>{contact.value}</Typography.Text>
      <Typography.Text type="secondary" style={{ fontSize: 12, flex: 1 }}>
        {contact.hint}
      </Typography.Text>
      <Tooltip title={copied ? '已复制' : '复制'}>
        <Button
          type="text"
          size="small"
          aria-label="复制"
          icon={copied ? <CheckOutlined /> : <CopyOutlined />}
          onClick={() => void copy()}
        />
      </Tooltip>
    </div>
  );
}
