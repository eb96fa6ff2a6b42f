import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { App as KitApp } from 'antd';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ClientProvider, createFakeClient, type FakeHandler } from '../../player/api';
import { createAppStores, StoresProvider } from '../../player/stores';
import { settleUntil } from '../../shared';
import { AuthDialog } from './AuthDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
beforeEach(() => {
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
});
afterEach(() => {
  vi.useRealTimers();
  act(() => root.unmount());
  container.remove();
  document.body.innerHTML = '';
});

async function openRegistration(handlers: Record<string, FakeHandler>) {
  const fake = createFakeClient(handlers);
  const stores = createAppStores(fake.client, { warn: () => {} });
  stores.auth.getState().openAuthModal();
  await act(async () =>
    root.render(
      <ClientProvider client={fake.client}>
        <StoresProvider stores={stores}>
          <KitApp>
            <AuthDialog />
          </KitApp>
        </StoresProvider>
      </ClientProvider>,
    ),
  );
  const tab = () => [...document.querySelectorAll<HTMLElement>('[role="tab"]')].find((t) => t.textContent === '注册');
  await settleUntil(() => !!tab(), 'registration tab');
  await act(async () => tab()!.click());
  return { fake, stores };
}

function typeInto(placeholder: string, text: string) {
  const input = [...document.querySelectorAll<HTMLInputElement>(`input[placeholder="${placeholder}"]`)].find(
    (i) => i.offsetParent !== null || i.closest('[style*="display: block"]'),
  )!;
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
  input.dispatchEvent(new Event('input', { bubbles: true }));
}

const codeButton = () => document.querySelector<HTMLButtonElement>('.code-button')!;
const notices = () => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent);

describe('e-mail code button', () => {
  it('counts down after a sent code, and starts afresh once the dialog was closed', async () => {
    // The countdown's clock is the test's: a second passes when the test says so, however slow
    // the machine. The kit's own timeouts (animations, notices) stay real.
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    const { fake, stores } = await openRegistration({ send_email_code: () => '发送成功' });
    await act(async () => typeInto('请输入邮箱', 'new@quillora.test'));
    await act(async () => codeButton().click());
    await settleUntil(() => notices().includes('验证码已发送'), 'notice of the sent code');
    expect(fake.calls.find((c) => c.cmd === 'send_email_code')?.args).toStrictEqual({ email: 'new@quillora.test' });
    expect(codeButton().textContent).toBe('60s');
    expect(codeButton().disabled).toBe(true);
    await act(async () => vi.advanceTimersByTime(1000));
    expect(codeButton().textContent).toBe('59s');
    await act(async () => vi.advanceTimersByTime(57_000));
    expect(codeButton().textContent).toBe('2s');
    expect(codeButton().disabled).toBe(true);

    await act(async () => stores.auth.getState().closeAuthModal());
    await act(async () => stores.auth.getState().openAuthModal());
    expect(codeButton().textContent?.replace(/\s/g, '')).toBe('获取验证码');
    expect(codeButton().disabled).toBe(false);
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
});
