import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderPage, settleUntil, type FakeHandler } from '../../testing';
import { AuthDialog } from './AuthDialog';

afterEach(() => {
  vi.useRealTimers();
});

async function openRegistration(handlers: Record<string, FakeHandler>) {
  const { fake, stores } = await renderPage(<AuthDialog />, { handlers, auth: { authModalOpen: true } });
  const tab = () => [...document.querySelectorAll<HTMLElement>('[role="tab"]')].find((t) => t.textContent === '注册');
  await settleUntil(() => !!tab(), 'registration tab');
  await act(async () => tab()!.click());
  return { fake, stores };
}

function typeInto(placeholder: string, text: string) {
  // The form of the tab shown: the other tab's pane is hidden.
  const input = [...document.querySelectorAll<HTMLInputElement>(`input[placeholder="${placeholder}"]`)].find(
    (i) => (i.closest('form')?.parentElement as HTMLElement | null)?.style.display !== 'none',
  )!;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

const codeButton = () => document.querySelector<HTMLButtonElement>('.code-button')!;
const notices = () => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent);

// Rendering the kit's dialog in jsdom is slow when the machine is busy.
describe('e-mail code button', { timeout: 30_000 }, () => {
  it('counts down after a sent code, and keeps counting while the dialog is closed', async () => {
    const { fake, stores } = await openRegistration({ send_email_code: () => '发送成功' });
    await act(async () => typeInto('请输入邮箱', 'new@quillora.test'));
    vi.useFakeTimers();
    try {
      await act(async () => codeButton().click());
      await act(() => vi.advanceTimersByTimeAsync(0));
      expect(fake.calls.find((c) => c.cmd === 'send_email_code')?.args).toStrictEqual({
        email: 'new@quillora.test',
      });
      expect(notices()).toContain('验证码已发送');
      expect(codeButton().textContent).toBe('60s');
      expect(codeButton().disabled).toBe(true);
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(codeButton().textContent).toBe('59s');

      // Closing and reopening gets around nothing: the same count goes on.
      await act(async () => stores.auth.getState().closeAuthModal());
      await act(() => vi.advanceTimersByTimeAsync(10_000));
      await act(async () => stores.auth.getState().openAuthModal());
      expect(codeButton().textContent).toBe('49s');
      expect(codeButton().disabled).toBe(true);

      await act(() => vi.advanceTimersByTimeAsync(49_000));
      expect(codeButton().textContent?.replace(/\s/g, '')).toBe('获取验证码');
      expect(codeButton().disabled).toBe(false);
      expect(fake.names().filter((n) => n === 'send_email_code')).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each<[string, string, FakeHandler, string]>([
    ['a blank before the address', ' new@quillora.test', () => 'ok', '邮箱格式不正确'],
    ['no address', '', () => 'ok', '请先输入邮箱地址'],
    [
      'a refused request',
      'new@quillora.test',
      () => {
        throw { code: 'HTTP_ERROR', message: '发送太频繁' };
      },
      '发送太频繁',
    ],
  ])('starts no countdown for %s', async (_name, email, handler, notice) => {
    const { fake } = await openRegistration({ send_email_code: handler });
    if (email) await act(async () => typeInto('请输入邮箱', email));
    await act(async () => codeButton().click());
    await settleUntil(() => notices().includes(notice), `notice "${notice}"`);
    expect(codeButton().textContent?.replace(/\s/g, '')).toBe('获取验证码');
    expect(fake.names().filter((n) => n === 'send_email_code')).toHaveLength(email.startsWith('new') ? 1 : 0);
  });

  it.each([
    ['registration', '注 册', '请再次输入密码'],
    ['sign-in', '登 录', null],
  ])('refuses an e-mail of blanks in the %s form itself', async (_form, submit, confirm) => {
    const { fake } = await openRegistration({});
    if (!confirm) {
      const tab = [...document.querySelectorAll<HTMLElement>('[role="tab"]')].find((t) => t.textContent === '登录')!;
      await act(async () => tab.click());
    }
    await act(async () => typeInto('请输入邮箱', '   '));
    if (confirm) {
      await act(async () => typeInto('请输入验证码', '1234'));
      await act(async () => typeInto('5-20位密码', 'secret1'));
      await act(async () => typeInto(confirm, 'secret1'));
    } else {
      await act(async () => typeInto('请输入密码', 'secret1'));
    }
    const button = [...document.querySelectorAll<HTMLButtonElement>('button[type="submit"]')].find(
      (b) => b.textContent === submit,
    )!;
    await act(async () => button.click());
    const errors = () =>
      [...button.closest('form')!.querySelectorAll('.ant-form-item-explain-error')].map((e) => e.textContent);
    await settleUntil(() => errors().length > 0, 'the form error');
    expect(errors()).toEqual(['请输入邮箱']);
    expect(fake.names()).toEqual([]);
  });
});
