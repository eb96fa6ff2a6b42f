import { mkdirSync, mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { browserHostAvailable, screenshotDir } from './browserHost';
import { devServiceAvailable, startDevService, type DevService } from './devService';
import { acceptAgreement } from './scenarios/shell';
import { callOnPage, openSession } from './session';
import { writeWav } from './wav';

const available = browserHostAvailable() && devServiceAvailable();
const shots = screenshotDir;

/**
 * A folder with a broken link among its songs: the scan from the storage page finds the songs,
 * and the page names what it skipped under the folder box, in the interface language.
 */
describe.skipIf(!available)('the storage page after a scan that skipped an entry', () => {
  let dev: DevService;
  let music: string;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    music = mkdtempSync(join(tmpdir(), 'quillora-skipped-'));
    writeWav(join(music, 'one.wav'), 1, 330);
    mkdirSync(join(music, 'sub'));
    writeWav(join(music, 'sub', 'two.wav'), 1, 440);
    symlinkSync(join(music, 'gone.mp3'), join(music, 'sub', 'broken.mp3'));
    dev = await startDevService();
  });
  afterAll(async () => {
    await dev?.stop();
    if (music) rmSync(music, { recursive: true, force: true });
  });

  const cases = [
    ['light', 'zh-CN', 1330, 830, '1 个项目无法读取，已跳过'],
    ['dark', 'en-US', 1330, 830, '1 item could not be read and was skipped'],
    ['dark', 'zh-CN', 900, 600, '1 个项目无法读取，已跳过'],
    ['light', 'en-US', 900, 600, '1 item could not be read and was skipped'],
  ] as const;

  it.each(cases)('%s, %s, %ix%i', async (scheme, language, width, height, note) => {
    const session = await openSession(dev.base, { viewport: { width, height }, colorScheme: scheme, locale: language });
    try {
      const { page, driver } = session;
      await page.evaluate((tag) => window.localStorage.setItem('app-language', tag), language);
      await acceptAgreement(driver);
      await page.reload();
      await callOnPage(page, 'set_config', { key: 'download_dir', value: '' });
      await callOnPage(page, 'set_config', { key: 'local_music_dir', value: music });
      await page.evaluate(() => (window.location.hash = '#/storage'));
      await page.getByTestId('storage-card-local').click();
      await page.getByRole('button', { name: /保存并扫描/ }).click();
      const shown = page.getByTestId('storage-scan-skipped');
      await shown.waitFor();
      expect(await shown.textContent()).toBe(note);
      await page.getByTestId('storage-table').locator('tbody tr', { hasText: 'two' }).waitFor();
      await shown.hover();
      await page.getByText(join(music, 'sub', 'broken.mp3')).waitFor();
      await page.screenshot({ path: resolve(shots, `storage-skipped-${scheme}-${language}-${width}x${height}.png`) });
      expect(session.problems).toEqual([]);
    } finally {
      await session.close();
    }
  });
});
