import { useState } from 'react';
import { App, Button, Input, Modal } from 'antd';
import { LockOutlined, MailOutlined } from '@ant-design/icons';
import { getErrorMessage } from '../../api';
import { useAuth } from '../../stores';

/** The light e-mail check of the compact sign-in: an "@" and a ".". */
export function loginEmailProblem(email: string, password: string): string | null {
  if (email.trim() === '' || password === '') return '请输入邮箱和密码';
  if (!email.includes('@') || !email.includes('.')) return '邮箱格式不正确';
  return null;
}

/** The compact sign-in dialog that pages open when they need an account. */
export function LoginDialog() {
  const { message } = App.useApp();
  const open = useAuth((s) => s.loginModalOpen);
  const close = useAuth((s) => s.closeLoginModal);
  const login = useAuth((s) => s.login);
  const loggingIn = useAuth((s) => s.loggingIn);
  const loggedIn = useAuth((s) => s.accountState?.loggedIn === true);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');

  async function submit() {
    const problem = loginEmailProblem(email, password);
    if (problem) {
      message.warning(problem);
      return;
    }
    try {
      const state = await login({ email: email.trim(), password });
      setPassword('');
      message.success(`欢迎，${state?.userName || '已登录'}`);
    } catch (error) {
      message.error(getErrorMessage(error));
    }
  }

  const disabled = loggedIn || loggingIn;
  const boxStyle = {
    height: 42,
    borderRadius: 10,
    background: 'var(--bg-tertiary)',
    border: '1px solid var(--border)',
  };
  return (
    <Modal
      open={open}
      centered
      width={400}
      footer={null}
      mask={{ closable: false }}
      onCancel={close}
      styles={{ container: { padding: 0, borderRadius: 16, overflow: 'hidden' } }}
      className="login-dialog"
    >
      <div
        style={{
          background: 'linear-gradient(135deg, var(--accent), var(--accent-hover))',
          padding: '28px 32px 24px',
          color: '#fff',
          textAlign: 'center',
        }}
      >
        <div
          style={{
            width: 56,
            height: 56,
            margin: '0 auto 10px',
            borderRadius: 14,
            background: 'rgba(255,255,255,0.18)',
            display: 'flex',
            alignItems: 'center',
            justifyContent: 'center',
          }}
        >
          <img src="/StoreLogo.png" width={40} height={40} alt="" />
        </div>
        <div style={{ fontSize: 18, fontWeight: 700 }}>欢迎登录Quillora</div>
        <div style={{ fontSize: 12, marginTop: 4 }}>登录后同步云端收藏、歌单与播放记录</div>
      </div>
      <div style={{ padding: '24px 32px 28px', display: 'flex', flexDirection: 'column', gap: 10 }}>
        <label style={{ fontSize: 13 }}>邮箱</label>
        <Input
          aria-label="邮箱"
          placeholder="请输入邮箱"
          prefix={<MailOutlined />}
          value={email}
          disabled={disabled}
          onChange={(e) => setEmail(e.target.value)}
          onPressEnter={submit}
          style={boxStyle}
        />
        <label style={{ fontSize: 13 }}>密码</label>
        <Input.Password
          aria-label="密码"
          placeholder="请输入密码"
          prefix={<LockOutlined />}
          value={password}
          disabled={disabled}
          onChange={(e) => setPassword(e.target.value)}
          onPressEnter={submit}
          style={boxStyle}
        />
        <Button
          type="primary"
          block
          loading={loggingIn}
          disabled={loggedIn}
          style={{ height: 44, marginTop: 8 }}
          onClick={submit}
        >
          登录
        </Button>
        <div style={{ fontSize: 12, color: 'var(--text-muted)', textAlign: 'center', lineHeight: 1.7 }}>
          收藏 / 添加我喜欢 / 最近播放同步需要登录
          <br />
          未注册账号请前往官网注册
        </div>
        <Button type="text" onClick={close}>
          暂不登录
        </Button>
      </div>
    </Modal>
  );
}
