import { useState } from 'react';
import { Button, Checkbox, Modal } from 'antd';
import { SafetyCertificateOutlined } from '@ant-design/icons';
import { useClient } from '../../api';
import { AGREEMENT_NOTICE, AGREEMENT_SECTIONS } from '../../shared';

export const SETTINGS_FILE = 'settings.json';

/** The user agreement, shown until it has been accepted once. */
export function AgreementDialog({ onAccept }: { onAccept: () => void }) {
  const client = useClient();
  const [checked, setChecked] = useState(false);
  const [armed, setArmed] = useState(false);

  async function accept() {
    try {
      const file = await client.plugins.openStore(SETTINGS_FILE);
      await file.set('agreementAccepted', true);
      await file.set('agreementAcceptedAt', new Date().toISOString());
      await file.save();
    } catch (error) {
      console.warn('保存协议同意状态失败:', error);
    }
    onAccept();
  }

  async function refuse() {
    if (!armed) {
      setArmed(true);
      return;
    }
    try {
      await client.plugins.exitProcess(0);
    } catch (error) {
      console.warn('退出应用失败:', error);
      const closeOwnWindow = client.plugins.window ? client.plugins.window.close() : Promise.reject(null);
      await closeOwnWindow.catch(() => window.close());
    }
  }

  return (
    <Modal
      open
      centered
      width={680}
      closable={false}
      mask={{ closable: false }}
      keyboard={false}
      footer={null}
      title={
        <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
          <img src="/StoreLogo.png" width={36} height={36} alt="" style={{ borderRadius: 9 }} />
          <div>
            <div style={{ fontSize: 17, fontWeight: 700 }}>用户协议与法律声明</div>
            <div style={{ fontSize: 12, fontWeight: 400, color: 'var(--text-secondary)' }}>
              首次使用前请阅读并同意协议
            </div>
          </div>
        </div>
      }
    >
      <div className="agreement-body" style={{ maxHeight: '52vh', overflowY: 'auto', paddingRight: 8 }}>
        <div
          style={{
            display: 'flex',
            gap: 8,
            padding: '10px 14px',
            borderRadius: 8,
            background: 'rgba(49,194,124,0.08)',
            border: '1px solid rgba(49,194,124,0.15)',
            marginBottom: 12,
          }}
        >
          <SafetyCertificateOutlined style={{ fontSize: 16, color: 'var(--accent)', marginTop: 2 }} />
          <span style={{ fontSize: 12, color: 'var(--text-secondary)' }}>{AGREEMENT_NOTICE}</span>
        </div>
        {AGREEMENT_SECTIONS.map((section) => (
          <section key={section.heading} style={{ marginBottom: 12 }}>
            <h3 style={{ fontSize: 14, fontWeight: 600, color: 'var(--text-primary)', margin: '8px 0 4px' }}>
              {section.heading}
            </h3>
            {section.paragraphs.map((p) => (
              <p
                key={p}
                style={{
                  fontSize: 13,
                  lineHeight: 1.8,
                  color: 'var(--text-secondary)',
                  whiteSpace: 'pre-line',
                  margin: 0,
                  paddingLeft: p.startsWith('·') ? 16 : 0,
                }}
              >
                {p}
              </p>
            ))}
          </section>
        ))}
      </div>
      <div style={{ marginTop: 16 }}>
        <Checkbox checked={checked} onChange={(e) => setChecked(e.target.checked)}>
          我已阅读并同意上述《用户协议与法律声明》
        </Checkbox>
      </div>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 12, marginTop: 16 }}>
        <Button danger={armed} type={armed ? 'primary' : 'default'} onClick={refuse}>
          {armed ? '再次点击确认退出' : '不同意'}
        </Button>
        <Button type="primary" disabled={!checked} style={{ minWidth: 120 }} onClick={accept}>
          同意并继续
        </Button>
      </div>
    </Modal>
  );
}

/** Reads whether the agreement was accepted; "pending" when the file cannot be read. */
export async function readAgreementStatus(
  openStore: (path: string) => Promise<{ get<T>(key: string): Promise<T | undefined> }>,
) {
  try {
    const file = await openStore(SETTINGS_FILE);
    return (await file.get<unknown>('agreementAccepted')) === true ? 'accepted' : 'pending';
  } catch (error) {
    console.warn('读取协议同意状态失败:', error);
    return 'pending';
  }
}
