import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { pollUntil } from '../driver';
import { screenshotDir } from '../playwrightDriver';
import { bridgeScenarios, invokeResolved } from '../scenarios/bridge';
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

describeDesktop('a large answer in the desktop window', () => {
  const run = useDesktop();

  it('is fetched from the loopback server and reaches the caller whole, every name as written', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'quillora-large-'));
    const count = 12_000;
    for (let i = 0; i < count; i++) {
      const dir = join(folder, `歌手 ${Math.floor(i / 500)}`);
      if (i % 500 === 0) mkdirSync(dir);
      writeFileSync(join(dir, `歌曲 ${i} ${'新'.repeat(i % 7)}.mp3`), '');
    }
    const d = run.driver();
    const library = await invokeResolved<{ id: string }>(d, 'add_music_library', { path: folder });
    await invokeResolved(d, 'scan_music_library', { libraryId: library.id });

    const seen = await d.evaluate(
      async ([folder, count]) => {
        const page = window as unknown as {
          __QUILLORA__: { key: string };
          webkit: { messageHandlers: { ipc: { postMessage(m: string): Promise<string> } } };
          quilloraBridge: { invoke(c: string): Promise<unknown> };
        };
        // The host's own reply, before the bridge reads it: the answer waits on the server.
        const message = JSON.stringify({ cmd: 'list_local_tracks', args: {}, key: page.__QUILLORA__.key });
        const reply = JSON.parse(await page.webkit.messageHandlers.ipc.postMessage(message)) as { status: string };
        const tracks = (await page.quilloraBridge.invoke('list_local_tracks')) as Array<{ localPath: string }>;
        const paths = new Set(tracks.map((t) => t.localPath));
        const missing: string[] = [];
        for (let i = 0; i < count; i++) {
          const path = `${folder}/歌手 ${Math.floor(i / 500)}/歌曲 ${i} ${'新'.repeat(i % 7)}.mp3`;
          if (!paths.has(path)) missing.push(path);
        }
        return { status: reply.status, tracks: tracks.length, missing: missing.slice(0, 3) };
      },
      [folder, count] as [string, number],
    );

    expect(seen).toStrictEqual({ status: 'fetch', tracks: count, missing: [] });
  });
});
