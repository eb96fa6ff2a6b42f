import { App, Button, Modal } from 'antd';
import { LogoutOutlined, UserOutlined } from '@ant-design/icons';
import { getErrorMessage } from '../../api';
import { useAuth } from '../../stores';
import { initialOf } from '../../shared';

/** The signed-in account with its sign-out button; never shown while signed out. */
export function AccountDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { message } = App.useApp();
  const account = useAuth((s) => s.accountState);
  const logout = useAuth((s) => s.logout);
  const loggingOut = useAuth((s) => s.loggingOut);
  if (account?.loggedIn !== true) return null;
  const userName = account.userName || '';

  async function signOut() {
    try {
      await logout();
      message.success('已退出登录');
      onClose();
    } catch (error) {
      message.error(getErrorMessage(error));
    }
  }

  return (
    <Modal open={open} title="账号信息" centered footer={null} onCancel={onClose} width={360}>
      <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', gap: 8, paddingTop: 8 }}>
        <div
          className="avatar"
          style={{
            width: 64,
            height: 64,
            fontSize: 26,
            background: 'linear-gradient(135deg, var(--accent), var(--accent-hover))',
          }}
        >
          {initialOf(userName, 'Quillora')}
        </div>
        <div style={{ fontSize: 16 }}>{userName || '已登录'}</div>
        <div style={{ fontSize: 12, color: 'var(--text-secondary)' }}>
          <UserOutlined /> 已登录
        </div>
        <Button danger block icon={<LogoutOutlined />} loading={loggingOut} style={{ marginTop: 24 }} onClick={signOut}>
          退出登录
        </Button>
      </div>
    </Modal>
  );
}
