import { expect, it } from 'vitest';
import { DEMO_ACCOUNT } from '../devService';
import { pollUntil } from '../driver';
import { invokeThroughPage } from './bridge';
import type { ProgramRun } from './run';
import { loginThroughAuthDialog, signOutThroughAccountDialog } from './shell';

/**
 * The sidebar's own playlists and the title bar's theme, once the agreement
 * has been accepted: a signed-in user creates a playlist and renames it, and
 * the service holds it under the new name; the theme button cycles through
 * dark, light and the system's look.
 */
export function sidebarScenarios(run: () => ProgramRun): void {
  it('creates a playlist from the sidebar and renames it', async () => {
    const d = run().driver();
    await run().service().reset();
    await loginThroughAuthDialog(d, DEMO_ACCOUNT.email, DEMO_ACCOUNT.password);
    await d.waitForText('已登录');
    await d.waitForText('暂无自建歌单，点 + 创建');

    await d.click('button', '新建歌单');
    await d.waitForText('已创建歌单');
    await d.waitFor({ testId: 'sidebar-playlist' });
    expect(await d.text({ testId: 'sidebar-playlist' })).toMatch(/^新建歌单\s*0 首$/);

    // The row's menu button shows while the pointer is over the row.
    await d.hover({ testId: 'sidebar-playlist' });
    await d.click('button', '更多');
    await d.click('menuitem', '重命名');
    await d.waitForText('重命名歌单');
    await d.fill('歌单名称', '通勤路上');
    await d.press('Enter');
    await d.waitForText('已重命名');
    const renamed = await pollUntil(
      () => d.text({ testId: 'sidebar-playlist' }),
      (t) => t.startsWith('通勤路上'),
    );
    expect(renamed).toMatch(/^通勤路上\s*0 首$/);
    await d.screenshot(run().screenshotPath('sidebar-playlist'));

    const listed = await invokeThroughPage(d, 'list_music_playlists');
    expect(listed).toMatchObject({ resolved: [expect.objectContaining({ name: '通勤路上' })] });
    await signOutThroughAccountDialog(d);
    await d.waitForText('登录后查看歌单');
  });

  it('cycles the theme through dark, light and the system look', async () => {
    const d = run().driver();
    // Both engines run with a light system look.
    expect(await d.rootAttribute('data-theme')).toBe('light');
    for (const [label, resolved] of [
      ['跟随系统', 'dark'],
      ['暗色主题', 'light'],
      ['亮色主题', 'light'],
    ] as const) {
      await d.click('button', label);
      expect(
        await pollUntil(
          () => d.rootAttribute('data-theme'),
          (t) => t === resolved,
        ),
      ).toBe(resolved);
    }
    await d.waitFor({ role: 'button', name: '跟随系统' });
  });
}
