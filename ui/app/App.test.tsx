import { act } from 'react';
import { beforeEach, describe, expect, it } from 'vitest';
import { createAppStores } from '../stores';
import { createFakeClient, mount, type FakeHandler } from '../testing';
import { App } from './App';

beforeEach(() => {
  window.location.hash = '';
});

const backend: Record<string, FakeHandler> = {
  get_music_account_state: () => ({ loggedIn: false }),
  'plugin:app|version': () => '0.2.2',
  'plugin:window|is_maximized': () => false,
  'plugin:process|exit': () => null,
  'plugin:window|close': () => null,
};

async function start(setup?: (fake: ReturnType<typeof createFakeClient>) => void) {
  const fake = createFakeClient(backend);
  setup?.(fake);
  const stores = createAppStores(fake.client, { warn: () => {} });
  await mount(<App client={fake.client} stores={stores} />);
  await act(async () => {
    await new Promise((r) => setTimeout(r, 20));
  });
  return { fake, stores };
}

const text = () => document.body.textContent ?? '';
const button = (label: string) =>
  [...document.querySelectorAll('button')].find((b) => b.textContent?.replace(/\s/g, '') === label)!;

describe('agreement gate', () => {
  it('shows only the agreement on a first start, and loads nothing', async () => {
    const { fake } = await start();
    expect(text()).toContain('用户协议与法律声明');
    expect(document.querySelector('[data-testid="app-layout"]')).toBeNull();
    expect(button('同意并继续').disabled).toBe(true);
    expect(fake.names()).not.toContain('get_music_account_state');
  });

  it('skips the agreement once accepted and loads the account and the history once', async () => {
    const { fake } = await start((f) => f.files.set('settings.json', { agreementAccepted: true }));
    expect(document.querySelector('[data-testid="app-layout"]')).not.toBeNull();
    expect(fake.names().filter((n) => n === 'get_music_account_state')).toHaveLength(1);
    expect(fake.calls.filter((c) => c.cmd === 'plugin:store|load').map((c) => c.args.path)).toContain(
      'play-history.json',
    );
  });

  it('asks again when the store cannot be opened', async () => {
    const { fake } = await start((f) => {
      f.client.plugins.openStore = () => Promise.reject('no store');
    });
    expect(fake.names()).toHaveLength(0);
    expect(text()).toContain('用户协议与法律声明');
  });

  it('saves the acceptance with a UTC time and shows the layout', async () => {
    const { fake } = await start();
    await act(async () => (document.querySelector('input[type="checkbox"]') as HTMLInputElement).click());
    expect(button('同意并继续').disabled).toBe(false);
    await act(async () => button('同意并继续').click());
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    const saved = fake.files.get('settings.json')!;
    expect(saved.agreementAccepted).toBe(true);
    expect(String(saved.agreementAcceptedAt)).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(document.querySelector('[data-testid="app-layout"]')).not.toBeNull();
  });

  it('exits with code 0 on the second refusal only', async () => {
    const { fake } = await start();
    await act(async () => button('不同意').click());
    expect(fake.names()).not.toContain('plugin:process|exit');
    expect(text()).toContain('再次点击确认退出');
    await act(async () => button('再次点击确认退出').click());
    expect(fake.calls.find((c) => c.cmd === 'plugin:process|exit')?.args).toStrictEqual({ code: 0 });
  });

  it('closes the window when the exit is refused', async () => {
    const { fake } = await start((f) => {
      f.client.plugins.exitProcess = () => Promise.reject('Command plugin:process|exit not allowed by ACL');
    });
    await act(async () => button('不同意').click());
    await act(async () => button('再次点击确认退出').click());
    expect(fake.names()).toContain('plugin:window|close');
  });
});

describe('buttons', () => {
  it('show two-character labels as written, and the spaced sign-in label with its space', async () => {
    const { stores } = await start((f) => f.files.set('settings.json', { agreementAccepted: true }));
    await act(async () => stores.auth.getState().openLoginModal());
    await act(async () => stores.auth.getState().openAuthModal());
    await act(async () => {
      await new Promise((r) => setTimeout(r, 50));
    });
    const labels = (selector: string) => [...document.querySelectorAll(selector)].map((b) => b.textContent);
    // The compact dialog's "登录" and the larger dialog's deliberate "登 录" stay apart.
    expect(labels('.login-dialog .ant-btn-primary')).toEqual(['登录']);
    expect(labels('.auth-dialog button[type="submit"]')).toEqual(['登 录', '注 册']);
  });
});
