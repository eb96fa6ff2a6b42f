import { useEffect, useRef, useState, type ReactNode } from 'react';
import { App, Button, Form, Input, Modal, type FormInstance, type FormItemProps } from 'antd';
import { CloseOutlined, LockOutlined, MailOutlined, SafetyOutlined } from '@ant-design/icons';
import { getErrorMessage, useClient } from '../../api';
import { useAuth, useTheme } from '../../stores';

/** The e-mail form the code request accepts: no blanks, one "@", a "." after it. */
export const CODE_EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const CODE_COUNTDOWN_SECONDS = 60;

type Tab = 'login' | 'register';

// The address is sent trimmed: one of blanks only is no address, and the form says so itself.
const EMAIL_REQUIRED = { required: true, whitespace: true, message: '请输入邮箱' };

const PALETTE = {
  dark: {
    pane: '#16181c',
    text: '#fff',
    secondary: 'rgba(255,255,255,0.55)',
    label: 'rgba(255,255,255,0.5)',
    inputBg: 'rgba(255,255,255,0.06)',
    inputBorder: '1px solid rgba(255,255,255,0.12)',
    icon: 'rgba(255,255,255,0.3)',
  },
  light: {
    pane: '#fff',
    text: '#111827',
    secondary: 'rgba(0,0,0,0.5)',
    label: 'rgba(0,0,0,0.55)',
    inputBg: 'rgba(0,0,0,0.03)',
    inputBorder: '1px solid #e5e7eb',
    icon: 'rgba(0,0,0,0.35)',
  },
};

function useDialogPalette() {
  const theme = useTheme((s) => s.theme);
  const dark =
    theme === 'system' ? window.matchMedia?.('(prefers-color-scheme: dark)').matches === true : theme === 'dark';
  return PALETTE[dark ? 'dark' : 'light'];
}

/**
 * Counts down from 60 once a code was sent; the timer stops at 0 and when the dialog unmounts.
 * Closing the dialog leaves it running, so reopening it offers no new code before the time is up.
 */
function useCountdown() {
  const [left, setLeft] = useState(0);
  const timer = useRef<ReturnType<typeof setInterval> | null>(null);
  const stop = () => {
    if (timer.current) clearInterval(timer.current);
    timer.current = null;
  };
  useEffect(() => stop, []);
  function start() {
    stop();
    setLeft(CODE_COUNTDOWN_SECONDS);
    timer.current = setInterval(() => {
      setLeft((value) => {
        if (value <= 1) {
          stop();
          return 0;
        }
        return value - 1;
      });
    }, 1000);
  }
  return { left, start };
}

type Palette = (typeof PALETTE)['light'];

/** How the dialog's fields look in the palette of the theme. */
function fieldLook(palette: Palette) {
  return {
    input: {
      height: 40,
      borderRadius: 10,
      fontSize: 14,
      background: palette.inputBg,
      border: palette.inputBorder,
      color: palette.text,
    },
    icon: { color: palette.icon },
    label: (text: string) => <span style={{ color: palette.label }}>{text}</span>,
  };
}

type FieldLook = ReturnType<typeof fieldLook>;

/** The e-mail field, the same in both forms. */
function EmailField({ look }: { look: FieldLook }) {
  return (
    <Form.Item name="email" label={look.label('邮箱')} rules={[EMAIL_REQUIRED]}>
      <Input placeholder="请输入邮箱" prefix={<MailOutlined style={look.icon} />} style={look.input} />
    </Form.Item>
  );
}

function PasswordField({
  look,
  name,
  label,
  placeholder,
  rules,
  dependencies,
}: {
  look: FieldLook;
  name: string;
  label: string;
  placeholder: string;
  rules: FormItemProps['rules'];
  dependencies?: string[];
}) {
  return (
    <Form.Item name={name} label={look.label(label)} dependencies={dependencies} rules={rules}>
      <Input.Password placeholder={placeholder} prefix={<LockOutlined style={look.icon} />} style={look.input} />
    </Form.Item>
  );
}

const SUBMIT_STYLE = { height: 44, borderRadius: 10, background: 'var(--accent)', border: 'none' };

/** One of the dialog's two forms: its fields, the submit button, and the line that leads to the other form. */
function AuthForm<Values>({
  name,
  form,
  shown,
  onFinish,
  busy,
  submitText,
  prompt,
  switchText,
  onSwitch,
  palette,
  children,
}: {
  /** Prefixes the ids of the form's fields: both forms have an e-mail and a password. */
  name: string;
  form: FormInstance<Values>;
  shown: boolean;
  onFinish: (values: Values) => void;
  busy: boolean;
  submitText: string;
  prompt: string;
  switchText: string;
  onSwitch: () => void;
  palette: Palette;
  children: ReactNode;
}) {
  return (
    <div style={{ display: shown ? 'block' : 'none' }}>
      <Form name={name} form={form} layout="vertical" requiredMark={false} onFinish={onFinish}>
        {children}
        <Button type="primary" htmlType="submit" block loading={busy} style={SUBMIT_STYLE}>
          {submitText}
        </Button>
      </Form>
      <div style={{ marginTop: 16, fontSize: 13, color: palette.secondary, textAlign: 'center' }}>
        {prompt}{' '}
        <a
          href="#"
          onClick={(e) => {
            e.preventDefault();
            onSwitch();
          }}
        >
          {switchText}
        </a>
      </div>
    </div>
  );
}

interface LoginValues {
  email: string;
  password: string;
}
interface RegisterValues {
  email: string;
  emailCode: string;
  password: string;
  confirmPassword: string;
}

/** Sign-in and registration, opened from the header's account button and the sidebar. */
export function AuthDialog() {
  const { message } = App.useApp();
  const client = useClient();
  const open = useAuth((s) => s.authModalOpen);
  const close = useAuth((s) => s.closeAuthModal);
  const login = useAuth((s) => s.login);
  const palette = useDialogPalette();
  const [tab, setTab] = useState<Tab>('login');
  const [loginForm] = Form.useForm<LoginValues>();
  const [registerForm] = Form.useForm<RegisterValues>();
  const [busy, setBusy] = useState(false);
  const [sending, setSending] = useState(false);
  const countdown = useCountdown();

  async function submitLogin(values: LoginValues) {
    setBusy(true);
    try {
      await login({ email: values.email.trim(), password: values.password });
      message.success('登录成功');
    } catch (error) {
      message.error(getErrorMessage(error));
    } finally {
      setBusy(false);
    }
  }

  async function requestCode() {
    const email: string = registerForm.getFieldValue('email') ?? '';
    if (email === '') {
      message.warning('请先输入邮箱地址');
      return;
    }
    if (!CODE_EMAIL_PATTERN.test(email)) {
      message.warning('邮箱格式不正确');
      return;
    }
    setSending(true);
    try {
      await client.authApi.sendEmailCode(email);
      message.success('验证码已发送');
      countdown.start();
    } catch (error) {
      message.error(getErrorMessage(error));
    } finally {
      setSending(false);
    }
  }

  async function submitRegister(values: RegisterValues) {
    setBusy(true);
    const email = values.email.trim();
    try {
      let answer: string;
      try {
        answer = await client.authApi.emailRegister(email, values.emailCode.trim(), values.password);
      } catch (error) {
        message.error(getErrorMessage(error));
        return;
      }
      message.success(answer);
      try {
        await login({ email, password: values.password });
        message.success('已自动登录');
      } catch {
        setTab('login');
        loginForm.setFieldsValue({ email });
      }
      registerForm.resetFields();
    } finally {
      setBusy(false);
    }
  }

  const look = fieldLook(palette);
  return (
    <Modal
      open={open}
      centered
      width={820}
      footer={null}
      closable={false}
      onCancel={close}
      styles={{ container: { padding: 0, borderRadius: 18, overflow: 'hidden' } }}
      className="auth-dialog"
    >
      <div style={{ display: 'flex', minHeight: 480 }}>
        <div className="auth-brand">
          <div
            className="auth-circle"
            style={{ width: 200, height: 200, top: -60, left: -60, background: 'rgba(255,255,255,0.08)' }}
          />
          <div
            className="auth-circle"
            style={{ width: 180, height: 180, bottom: -50, right: -50, background: 'rgba(255,255,255,0.06)' }}
          />
          <div className="auth-logo">
            <img src="/StoreLogo.png" width={60} height={60} alt="" />
          </div>
          <div className="auth-wave" aria-hidden="true">
            {Array.from({ length: 17 }, (_, i) => (
              <span key={i} style={{ animationDelay: `${(i * 0.08).toFixed(2)}s` }} />
            ))}
          </div>
          <h2 style={{ fontSize: 26, fontWeight: 800, margin: '8px 0 6px', color: '#fff' }}>Quillora</h2>
          <div style={{ fontSize: 13 }}>治愈系音乐，陪伴每一天</div>
          <div style={{ fontSize: 11, marginTop: 8, opacity: 0.85 }}>云端收藏 · 歌单同步 · 多端播放</div>
        </div>
        <div
          style={{ flex: 1, background: palette.pane, padding: '32px 40px', position: 'relative', color: palette.text }}
        >
          <Button
            type="text"
            size="small"
            aria-label="关闭登录"
            icon={<CloseOutlined style={{ color: palette.secondary }} />}
            style={{ position: 'absolute', top: 14, right: 14 }}
            onClick={close}
          />
          <h2 style={{ fontSize: 22, fontWeight: 700, margin: '0 0 16px', color: palette.text }}>
            {tab === 'login' ? '欢迎回来' : '创建账号'}
          </h2>
          <div className="auth-switch" role="tablist">
            {(['login', 'register'] as const).map((t) => (
              <button
                key={t}
                type="button"
                role="tab"
                aria-selected={tab === t}
                className={tab === t ? 'selected' : ''}
                style={tab === t ? undefined : { color: palette.secondary }}
                onClick={() => setTab(t)}
              >
                {t === 'login' ? '登录' : '注册'}
              </button>
            ))}
          </div>
          <AuthForm
            name="login"
            form={loginForm}
            shown={tab === 'login'}
            onFinish={submitLogin}
            busy={busy}
            submitText={busy ? '登录中...' : '登 录'}
            prompt="还没有账号？"
            switchText="立即注册"
            onSwitch={() => setTab('register')}
            palette={palette}
          >
            <EmailField look={look} />
            <PasswordField
              look={look}
              name="password"
              label="密码"
              placeholder="请输入密码"
              rules={[{ required: true, message: '请输入密码' }]}
            />
          </AuthForm>
          <AuthForm
            name="register"
            form={registerForm}
            shown={tab === 'register'}
            onFinish={submitRegister}
            busy={busy}
            submitText={busy ? '注册中...' : '注 册'}
            prompt="已有账号？"
            switchText="去登录"
            onSwitch={() => setTab('login')}
            palette={palette}
          >
            <EmailField look={look} />
            <Form.Item
              name="emailCode"
              label={look.label('验证码')}
              rules={[{ required: true, whitespace: true, message: '请输入验证码' }]}
            >
              <Input
                placeholder="请输入验证码"
                prefix={<SafetyOutlined style={look.icon} />}
                style={look.input}
                suffix={
                  <Button
                    size="small"
                    type="text"
                    loading={sending}
                    disabled={countdown.left > 0}
                    className={countdown.left > 0 ? 'code-button counting' : 'code-button'}
                    onClick={requestCode}
                  >
                    {countdown.left > 0 ? `${countdown.left}s` : '获取验证码'}
                  </Button>
                }
              />
            </Form.Item>
            <PasswordField
              look={look}
              name="password"
              label="设置密码"
              placeholder="5-20位密码"
              rules={[
                { required: true, message: '请输入密码' },
                { min: 5, message: '密码至少5位' },
              ]}
            />
            <PasswordField
              look={look}
              name="confirmPassword"
              label="确认密码"
              placeholder="请再次输入密码"
              dependencies={['password']}
              rules={[
                { required: true, message: '请确认密码' },
                ({ getFieldValue }) => ({
                  validator: (_rule, value) =>
                    !value || value === getFieldValue('password')
                      ? Promise.resolve()
                      : Promise.reject(new Error('两次密码不一致')),
                }),
              ]}
            />
          </AuthForm>
        </div>
      </div>
    </Modal>
  );
}
