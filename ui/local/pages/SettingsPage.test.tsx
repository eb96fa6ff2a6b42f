import { describe, expect, it } from 'vitest';
import { AboutPage } from './AboutPage';
import { SettingsPage } from './SettingsPage';
import { bodyText, buttonNamed, click, renderPage, settle, type } from '../../testing';

const settings = {
  get_all_config: () => [
    { key: 'download_dir', value: '/d' },
    { key: 'theme', value: 'dark' },
  ],
  get_config: () => '/d',
  set_config: () => null,
};

describe('settings and about pages', () => {
  it('shows the starting versions until the back end answers', async () => {
    const never = () => new Promise(() => {});
    const page = await renderPage(<SettingsPage />, { handlers: { ...settings, get_system_info: never } });
    expect(document.querySelector('[data-testid="settings-version"]')?.textContent).toBe('当前版本: 0.1.0');
    page.unmount();
    await renderPage(<AboutPage />, { handlers: { 'plugin:app|version': never, get_system_info: never } });
    expect(bodyText()).toContain('版本 v0.1.1');
    expect(bodyText()).toContain('当前版本 v0.1.1');
  });

  it('lists the settings and refuses to save a blank download folder', async () => {
    const page = await renderPage(<SettingsPage />, {
      handlers: {
        ...settings,
        get_system_info: () => ({ os: 'linux', arch: 'x86_64', app_version: '2.0.0', data_dir: '/x' }),
      },
    });
    expect(document.querySelector('[data-testid="settings-version"]')?.textContent).toBe('当前版本: 2.0.0');
    expect(document.querySelector('[data-testid="config-table"]')?.textContent).toContain('theme');
    const folder = document.querySelector<HTMLInputElement>('input[placeholder="留空则使用默认应用数据目录"]')!;
    expect(folder.value).toBe('/d');
    await type(folder, '   ');
    await click(buttonNamed('保存'));
    expect(bodyText()).toContain('请输入存储路径');
    expect(page.fake.names()).not.toContain('set_config');

    await type(folder, ' /new ');
    await click(buttonNamed('保存'));
    await settle();
    expect(page.fake.calls.find((c) => c.cmd === 'set_config')?.args).toEqual({ key: 'download_dir', value: '/new' });
    expect(page.fake.names().filter((n) => n === 'get_all_config')).toHaveLength(2);
  });

  it('writes a typed colour to the theme store unchecked, and offers the reset only while one is set', async () => {
    const page = await renderPage(<SettingsPage />, { handlers: { ...settings, get_system_info: () => ({}) } });
    const accent = document.querySelector<HTMLInputElement>('[data-testid="accent-input"]')!;
    expect([accent.value, accent.placeholder]).toEqual(['', '#5090f0']);
    expect(buttonNamed('恢复默认')).toBeUndefined();
    await type(accent, '#12');
    expect(page.stores.theme.getState().accentColor).toBe('#12');
    // Emptied, the field stays empty, and what is typed next is the whole colour.
    await type(accent, '');
    expect([accent.value, page.stores.theme.getState().accentColor]).toEqual(['', '']);
    await type(accent, '#ff8800');
    expect([accent.value, page.stores.theme.getState().accentColor]).toEqual(['#ff8800', '#ff8800']);
    await click(buttonNamed('恢复默认'));
    expect(page.stores.theme.getState().accentColor).toBe('');
    expect(buttonNamed('恢复默认')).toBeUndefined();
  });
});
