import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { browserHostAvailable, screenshotDir } from './browserHost';
import { devServiceAvailable, startDevService, type DevService } from './devService';
import { acceptAgreement } from './scenarios/shell';
import { bridgeReady, callOnPage, openSession, type Session, type TestBridge } from './session';
import { writeWav } from './wav';

const available = browserHostAvailable() && devServiceAvailable();
const shots = screenshotDir;

const call = callOnPage;

/** A call that is expected to fail; answers its error's message. */
const failingCall = async (page: Page, cmd: string, args?: Record<string, unknown>) => {
  await bridgeReady(page);
  return page.evaluate(
    ([c, a]) =>
      (window as unknown as { quilloraBridge: TestBridge }).quilloraBridge.invoke(c, a).then(
        () => 'no error',
        (e: unknown) => String((e as { message?: string })?.message ?? e),
      ),
    [cmd, args] as [string, Record<string, unknown> | undefined],
  );
};

const go = async (page: Page, route: string, ready: string) => {
  await page.evaluate((r) => (window.location.hash = r), route);
  await page.getByTestId(ready).waitFor();
};

const visibleButton = (page: Page, name: string | RegExp) =>
  page.getByRole('button', { name }).filter({ visible: true }).first();

describe.skipIf(!available)('local music, downloads, settings, about and the workbench', () => {
  let dev: DevService;
  let session: Session;
  let music: string;
  let second: string;

  beforeAll(async () => {
    mkdirSync(shots, { recursive: true });
    music = mkdtempSync(join(tmpdir(), 'quillora-local-'));
    writeWav(join(music, '一-first.wav'), 2, 330);
    writeWav(join(music, 'two.wav'), 2, 440);
    mkdirSync(join(music, 'sub'));
    writeWav(join(music, 'sub', 'three.wav'), 2, 550);
    second = mkdtempSync(join(tmpdir(), 'quillora-bench-'));
    writeWav(join(second, 'solo.wav'), 1, 600);
    dev = await startDevService();
    session = await openSession(dev.base);
    await acceptAgreement(session.driver);
    // A setting never stored answers NOT_FOUND, which Chromium reports on its console as a failed
    // resource. The pages read that as an empty field (their unit tests cover it), so the session
    // starts with both folders stored and any error on the console stays a fault. The local folder
    // is scanned as the storage page scans it (its own road is a scenario of both engines).
    await call(session.page, 'set_config', { key: 'local_music_dir', value: music });
    await call(session.page, 'set_config', { key: 'download_dir', value: '' });
    const library = await call<{ id: string }>(session.page, 'add_music_library', { path: music });
    await call(session.page, 'scan_music_library', { libraryId: library.id });
  });

  afterAll(async () => {
    await session?.close();
    await dev?.stop();
    for (const dir of [music, second]) if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('follows a download with its progress into the downloads list, and a failed one leaves with its error', async () => {
    const { page } = session;
    const [song, other] = await call<Array<Record<string, unknown>>>(page, 'list_hot_cloud_tracks', { limit: 100 });
    const track = await call<{ id: string; title: string; audioUrl: string }>(page, 'prepare_cloud_track', {
      candidate: song,
    });
    const audioPath = new URL(track.audioUrl, dev.base).pathname;
    await go(page, '#/storage', 'storage-page');
    await page.getByTestId('storage-card-downloading').click();
    await page.getByText('暂无正在下载的任务').waitFor();

    // The audio answers slowly, so the running download can be seen.
    await fetch(`${dev.base}/__dev/script`, {
      method: 'POST',
      body: JSON.stringify({
        path: audioPath,
        delayMs: 1500,
        body: 'RIFF'.padEnd(4096, '\0'),
        contentType: 'audio/wav',
      }),
    });
    const started = call<{ localPath: string }>(page, 'cache_cloud_track', { trackId: track.id });
    await page
      .getByTestId('running-download')
      .filter({ hasText: `歌曲 ${track.id}` })
      .waitFor();
    await page.getByText('1 个任务下载中，见上方进度').waitFor();
    const cached = await started;
    await page.getByText('暂无正在下载的任务').waitFor();
    await page.getByTestId('storage-card-downloaded').click();
    await page.getByTestId('storage-table').locator('tbody tr', { hasText: track.title }).first().waitFor();

    // A cached song cached again keeps its one file, rather than a copy beside it.
    const again = await call<{ localPath: string }>(page, 'cache_cloud_track', { trackId: track.id });
    expect(again.localPath).toBe(cached.localPath);

    // A song not cached yet whose audio is gone fails.
    const missing = await call<{ id: string; audioUrl: string }>(page, 'prepare_cloud_track', { candidate: other });
    await fetch(`${dev.base}/__dev/script`, {
      method: 'POST',
      body: JSON.stringify({ path: new URL(missing.audioUrl, dev.base).pathname, status: 404, body: 'gone' }),
    });
    await page.getByTestId('storage-card-downloading').click();
    const seen = session.problems.length;
    expect(await failingCall(page, 'cache_cloud_track', { trackId: missing.id })).toContain(
      '下载音频返回 HTTP 404 Not Found',
    );
    // The refused command is expected; the session counts no failed load as a page error, and
    // nothing else may have gone wrong meanwhile.
    expect(session.problems.slice(seen)).toEqual([]);
    await page.getByTestId('download-error').filter({ hasText: '下载音频返回 HTTP 404 Not Found' }).waitFor();
    await page.getByText('暂无正在下载的任务').waitFor();
    await page.screenshot({ path: join(shots, 'storage-failed-download.png') });
    await page.getByRole('button', { name: '移除' }).click();
    await page.getByTestId('running-download').waitFor({ state: 'detached' });
  });

  it('changes the accent on the settings page and lists the settings', async () => {
    const { page } = session;
    await go(page, '#/settings', 'settings-page');
    const table = page.getByTestId('config-table');
    await table.getByText('local_music_dir').waitFor();
    await table.getByText(music).waitFor();
    const info = await call<{ app_version: string }>(page, 'get_system_info');
    await page.getByText(`当前版本: ${info.app_version}`).waitFor();

    await page.getByTestId('accent-input').fill('#e0457b');
    await expect
      .poll(() => page.evaluate(() => document.documentElement.style.getPropertyValue('--accent')))
      .toBe('#e0457b');
    await visibleButton(page, /恢复默认/).click();
    await expect.poll(() => page.evaluate(() => document.documentElement.style.getPropertyValue('--accent'))).toBe('');
  });

  it('shows the version and the system information on the about page, and opens contacts through the opener', async () => {
    const { page } = session;
    await go(page, '#/about', 'about-page');
    const version = await call<string>(page, 'plugin:app|version');
    await page.getByText(`版本 v${version}`, { exact: true }).waitFor();
    await page.getByText(`当前版本 v${version}`, { exact: true }).waitFor();
    const info = await call<{ os: string; data_dir: string }>(page, 'get_system_info');
    await page.getByTestId('about-system').getByText(info.data_dir).waitFor();
    await page.getByText('项目主页').click();
    await expect
      .poll(async () =>
        (
          (await (await session.testRoute('/__test/plugins')).json()) as { calls: Array<Record<string, unknown>> }
        ).calls.filter((c) => c.kind === 'opener.open_url'),
      )
      .toEqual([{ kind: 'opener.open_url', url: 'https://quillora.invalid/' }]);
  });

  it('adds and scans a folder on the workbench and searches online', async () => {
    const { page } = session;
    await go(page, '#/music', 'music-workbench');
    await page.getByTestId('folder-input').fill(second);
    await page.getByTestId('folder-input').press('Enter');
    await page.getByText('音乐目录已添加').waitFor();
    await page.getByText('扫描完成，发现 1 首歌曲').waitFor();
    await page.getByTestId('workbench-folders').locator('tbody tr', { hasText: second }).waitFor();
    await page.getByTestId('workbench-tracks').getByText('solo', { exact: true }).waitFor();

    await page.getByRole('tab', { name: '在线音乐' }).click();
    const [song] = await call<Array<{ name: string }>>(page, 'list_hot_cloud_tracks', { limit: 100 });
    await page.getByTestId('online-search').locator('input').fill(song.name);
    await page.getByTestId('online-results').getByText(song.name).first().waitFor();
    expect(session.problems).toEqual([]);
  });

  it('draws each page in both themes at the default and the smallest window', async () => {
    const { page } = session;
    const pages: Array<[string, string, string]> = [
      ['#/storage', 'storage-page', 'storage'],
      ['#/settings', 'settings-page', 'settings'],
      ['#/about', 'about-page', 'about'],
      ['#/music', 'music-workbench', 'music'],
    ];
    for (const [width, height] of [
      [1330, 830],
      [900, 600],
    ]) {
      await page.setViewportSize({ width, height });
      for (const scheme of ['light', 'dark'] as const) {
        await page.emulateMedia({ colorScheme: scheme });
        for (const [route, ready, name] of pages) {
          await go(page, route, ready);
          if (name === 'storage') await page.getByTestId('storage-card-local').click();
          await page.waitForTimeout(400);
          await page.screenshot({ path: join(shots, `${name}-${scheme}-${width}x${height}.png`) });
        }
      }
    }
    expect(session.problems).toEqual([]);
  });
});
