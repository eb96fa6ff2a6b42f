import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { pollUntil } from '../driver';
import { screenshotDir } from '../playwrightDriver';
import { bridgeScenarios } from '../scenarios/bridge';
import { driverScenarios } from '../scenarios/driver';
import { frameScenarios } from '../scenarios/frame';
import { localScenarios } from '../scenarios/local';
import { serviceScenarios } from '../scenarios/service';
import { sidebarScenarios } from '../scenarios/sidebar';
import { describeDesktop, useDesktop } from './suite';

describeDesktop('the page in the desktop window', () => {
  const run = useDesktop();
  // The frame first: on a fresh profile the page shows nothing but the agreement.
  describe('the frame', () => frameScenarios(() => run));
  describe('the sidebar and the theme', () => sidebarScenarios(() => run));
  describe('the bridge', () => bridgeScenarios(() => run.driver()));
  describe('the online service', () =>
    serviceScenarios(
      () => run.driver(),
      () => run.service(),
    ));
  describe('the driver', () => driverScenarios(() => run.driver()));
  describe('the window itself', () => {
    it('draws its own frame in the theme the page shows', async () => {
      const d = run.driver();
      const framePixel = async (name: string) => {
        const path = resolve(screenshotDir, `desktop-frame-${name}.png`);
        await run.app.captureWindow(path);
        // The frame is the window's outermost few pixels, left of the page's sidebar.
        return run.app.pixel(path, 1, 300);
      };
      // From the start value "system" (light under Xvfb): dark, then light.
      await d.click('button', '跟随系统');
      await pollUntil(
        () => d.rootAttribute('data-theme'),
        (t) => t === 'dark',
      );
      await expect.poll(() => framePixel('dark'), { timeout: 10_000 }).toMatch(/^srgb\(18,18,20\)$/);
      await d.click('button', '暗色主题');
      await pollUntil(
        () => d.rootAttribute('data-theme'),
        (t) => t === 'light',
      );
      await expect.poll(() => framePixel('light'), { timeout: 10_000 }).toMatch(/^(srgb\(255,255,255\)|white)$/);
      await d.click('button', '亮色主题');
    });

    it("opens a real folder chooser with the page's title in the folder the field names", async () => {
      const d = run.driver();
      const folder = mkdtempSync(join(tmpdir(), 'quillora-chooser-'));
      mkdirSync(join(folder, 'inner'));
      await d.evaluate(() => (window.location.hash = '#/storage'));
      await d.waitFor({ testId: 'storage-page' });
      await d.clickOn({ testId: 'storage-card-local' });
      await d.fill('留空则使用默认目录', folder);
      // No answer is waiting: the program shows GTK's own chooser.
      await d.clickOn({ role: 'button', name: /^选\s*择$/, within: { testId: 'local-dir' } });
      const chooser = await run.app.windowNamed('选择本地音乐目录');
      await run.app.captureWindow(resolve(screenshotDir, 'desktop-folder-chooser.png')).catch(() => undefined);
      // Accepting at once picks the folder it opened in.
      await run.app.pressKeys(chooser, 'Return');
      const chosen = await pollUntil(
        () => d.evaluate(() => document.querySelector<HTMLInputElement>('[data-testid="local-dir"] input')?.value),
        (v) => v === folder,
      );
      expect(chosen).toBe(folder);
    });
  });
  // Last: switching the language restarts the program.
  describe('the storage and settings pages', () => localScenarios(() => run));
});
