import { expect, it } from 'vitest';
import { pollUntil, type Driver } from '../driver';
import { useMusicFolder } from '../wav';
import { invokeResolved as resolved, waitForBridge } from './bridge';
import type { ProgramRun } from './run';

/** Opens a route of the page by its address and waits for the element that marks it drawn. */
export async function go(d: Driver, route: string, ready: string): Promise<void> {
  await d.evaluate((r) => (window.location.hash = r), route);
  await d.waitFor({ testId: ready });
}

async function chooseLanguage(d: Driver, label: string) {
  await go(d, '#/settings', 'settings-page');
  await d.clickOn({ testId: 'language-select' });
  // The list's entry: the select itself shows the other language while it is open.
  await d.clickText(label);
}

/**
 * The local pages once the agreement is accepted: a folder chosen through the chooser, saved and
 * scanned on the storage page with its progress reported, its songs listed and one played; the
 * interface language switched on the settings page and kept after a reload.
 */
export function localScenarios(run: () => ProgramRun): void {
  const music = useMusicFolder('quillora-e2e-local-', {
    '一-first.wav': [2, 330],
    'two.wav': [2, 440],
    'sub/three.wav': [2, 550],
  });

  it('chooses a folder through the chooser, saves and scans it with progress, lists its songs and plays one', async () => {
    const d = run().driver();
    await go(d, '#/storage', 'storage-page');
    await d.clickOn({ testId: 'storage-card-local' });
    await run().dialogs.answer([music()]);
    const before = (await run().dialogs.calls()).length;
    await d.clickOn({ role: 'button', name: /^选\s*择$/, within: { testId: 'local-dir' } });
    const chosen = await pollUntil(
      () => d.evaluate(() => document.querySelector<HTMLInputElement>('[data-testid="local-dir"] input')?.value),
      (v) => v === music(),
    );
    expect(chosen).toBe(music());
    expect((await run().dialogs.calls()).slice(before)).toEqual([
      expect.objectContaining({ kind: 'dialog.open', title: '选择本地音乐目录', directory: true, multiple: false }),
    ]);

    // The scan reports its progress to the page as it goes, and the page shows it while the
    // command runs; watchers note both.
    await d.evaluate(async () => {
      const w = window as unknown as {
        __scanProgress: string[];
        __scanBar?: string;
        quilloraBridge: { listen(e: string, h: (event: { payload: unknown }) => void): Promise<unknown> };
      };
      w.__scanProgress = [];
      delete w.__scanBar;
      await w.quilloraBridge.listen('music-scan-progress', ({ payload }) => {
        const p = payload as { phase: string; current: number; total: number };
        w.__scanProgress.push(`${p.phase} ${p.current}/${p.total}`);
      });
      new MutationObserver(() => {
        const bar = document.querySelector('[data-testid="storage-scan-progress"]');
        if (bar) w.__scanBar = bar.textContent ?? '';
      }).observe(document.body, { childList: true, subtree: true, characterData: true });
    });
    await d.click('button', '保存并扫描');
    await d.waitForText('扫描完成，发现 3 首歌曲');
    const progress = await pollUntil(
      () => d.evaluate(() => (window as unknown as { __scanProgress: string[] }).__scanProgress),
      (seen) => seen.includes('done 3/3'),
    );
    // Every tenth file and the last.
    expect(progress).toStrictEqual(['scanning 0/3', 'importing 1/3', 'importing 3/3', 'done 3/3']);
    // Three files scan within milliseconds. The browser host's answer comes over HTTP after the
    // page has drawn a report; the desktop's message reply can come before the next frame, and
    // then the bar is never drawn, so only the browser host is held to it.
    if (d.host === 'browser')
      expect(await d.evaluate(() => (window as unknown as { __scanBar?: string }).__scanBar)).toMatch(/\d\/3/);
    expect(await resolved(d, 'get_config', { key: 'local_music_dir' })).toBe(music());
    const card = await pollUntil(
      () => d.text({ testId: 'storage-card-local' }),
      (t) => t.includes('3 首'),
    );
    expect(card).toContain('3 首');
    for (const name of ['一-first.wav', 'two.wav', 'three.wav'])
      await d.waitFor({ role: 'row', name: new RegExp(name.replace('.', '\\.')), within: { testId: 'storage-table' } });
    await d.screenshot(run().screenshotPath('storage-scanned'));

    await d.clickOn({ role: 'button', name: '播放', within: { role: 'row', name: /three\.wav/ } });
    const title = await pollUntil(
      () => d.text({ testId: 'player-title' }).catch(() => ''),
      (t) => t.includes('three'),
    );
    expect(title).toContain('three');
    // Local files reach the element through the host's asset route, in both hosts.
    expect(await d.evaluate(() => document.querySelector('audio')?.src ?? '')).toContain('/asset?');
    const heard = await pollUntil(
      () =>
        d.evaluate(() => [...document.querySelectorAll('audio')].filter((a) => !a.paused).map((a) => a.currentTime)),
      (playing) => playing.length === 1 && playing[0] > 0.2,
    );
    expect(heard).toHaveLength(1);
    expect(heard[0]).toBeGreaterThan(0.2);
    await d.evaluate(() => document.querySelectorAll('audio').forEach((a) => a.pause()));
  });

  it('switches the workbench to English on the settings page, keeps it after a reload, and back to Chinese', async () => {
    const d = run().driver();
    await go(d, '#/music', 'music-workbench');
    // Until one is chosen the page follows the system's language: Chinese in Chromium, English in
    // the desktop window under the machine's C locale. Chinese first, then.
    const english = await pollUntil(
      () => d.evaluate(() => document.querySelector('[data-testid="music-workbench"]')?.textContent ?? ''),
      (t) => t.includes('本地曲库') || t.includes('Local Library'),
    );
    if (english.includes('Local Library')) {
      await chooseLanguage(d, '简体中文');
      await go(d, '#/music', 'music-workbench');
    }
    await d.waitFor({ role: 'tab', name: '本地曲库' });
    await d.screenshot(run().screenshotPath('music-zh-light'));

    await chooseLanguage(d, 'English');
    expect(await d.evaluate(() => window.localStorage.getItem('app-language'))).toBe('en-US');
    await go(d, '#/music', 'music-workbench');
    await d.waitFor({ role: 'heading', name: 'Music' });
    await d.waitFor({ role: 'tab', name: 'Local Library' });
    await d.screenshot(run().screenshotPath('music-en-light'));
    // The same in the dark look (from the system's light look: dark, light, the system's again).
    await d.click('button', '跟随系统');
    await pollUntil(
      () => d.rootAttribute('data-theme'),
      (t) => t === 'dark',
    );
    await d.screenshot(run().screenshotPath('music-en-dark'));
    await d.click('button', '暗色主题');
    await d.click('button', '亮色主题');
    await d.waitFor({ role: 'button', name: '跟随系统' });

    // Loaded again, the page starts in the chosen language. (That the desktop window's web
    // storage outlives the program is a restart scenario of its own.)
    await d.open('');
    await waitForBridge(d);
    await go(d, '#/music', 'music-workbench');
    await d.waitFor({ role: 'tab', name: 'Local Library' });

    await chooseLanguage(d, '简体中文');
    expect(await d.evaluate(() => window.localStorage.getItem('app-language'))).toBe('zh-CN');
    await go(d, '#/music', 'music-workbench');
    await d.waitFor({ role: 'tab', name: '本地曲库' });
    await d.waitForNoText('Local Library');
  });
}
