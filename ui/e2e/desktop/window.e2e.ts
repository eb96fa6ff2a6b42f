import { expect, it } from 'vitest';
import { pollUntil } from '../driver';
import { reachLayout } from '../scenarios/shell';
import { describeDesktop, useDesktop } from './suite';

/**
 * The desktop window around the page, as the desktop sees it: the sizes it asks for, what its
 * title bar's buttons leave behind when they take the window away, and the page's language
 * under a locale of no language.
 */
describeDesktop('the desktop window around the page', () => {
  // A system without a language of its own (containers, services): C.UTF-8.
  const run = useDesktop({ env: { LANG: 'C.UTF-8', LC_ALL: '', LANGUAGE: '' } });

  /** The page's own size, as its layout sees it. */
  const pageSize = () => run.driver().evaluate(() => ({ width: window.innerWidth, height: window.innerHeight }));
  /**
   * Whether window "main" is mapped, as the X server says (the page of a hidden window answers
   * late): the tray's icon, the program's other window, is far smaller.
   */
  const visible = () =>
    run.app.mainWindow().then(
      async (id) => (await run.app.windowSize(id)).width >= 900,
      () => false,
    );

  it('opens with the page at its default size and stops shrinking with the page at 900 by 600', async () => {
    await reachLayout(run.driver());
    const id = await run.app.mainWindow();
    expect(await pollUntil(pageSize, (s) => s.width === 1330 && s.height === 830)).toEqual({
      width: 1330,
      height: 830,
    });
    // The frame the window draws around the page, whatever it is on this desktop.
    const outer = await run.app.windowSize(id);
    const frame = { width: outer.width - 1330, height: outer.height - 830 };
    const smallest = await run.app.minimumSize(id);
    expect(smallest).toEqual({ width: 900 + frame.width, height: 600 + frame.height });

    // Dragged down to the smallest size it asks for, the window shows the page at 900 by 600.
    await run.app.resizeWindow(id, smallest!.width, smallest!.height);
    expect(await pollUntil(pageSize, (s) => s.width < 1330)).toEqual({ width: 900, height: 600 });
    await run.app.resizeWindow(id, outer.width, outer.height);
    await pollUntil(pageSize, (s) => s.width === 1330);
  });

  it('shows no tooltip of the title bar once the window is back from the tray', async () => {
    const d = run.driver();
    await reachLayout(d);
    /** The tooltips that are open: neither hidden nor on their way out. */
    const tooltips = () =>
      d.evaluate(() =>
        [...document.querySelectorAll('.ant-tooltip')]
          .filter((t) => !t.classList.contains('ant-tooltip-hidden') && !/-leave/.test(t.className))
          .map((t) => t.textContent ?? ''),
      );
    // The screen's pointer away from the window, as it is at the tray: showing the window again
    // moves nothing over or out of the page.
    await run.app.movePointer(2, 1078);
    await d.hover({ role: 'button', name: '关闭' });
    expect(await pollUntil(tooltips, (t) => t.includes('关闭'))).toContain('关闭');
    // The press itself, as the page gets it: WebDriver's own click waits on a window that the
    // click takes away.
    await d.evaluate(() => document.querySelector<HTMLElement>('button[aria-label="关闭"]')!.click());
    // Hidden to the tray, then shown again.
    expect(await pollUntil(visible, (v) => !v)).toBe(false);
    await raise();
    expect(await pollUntil(visible, Boolean)).toBe(true);
    // As soon as the page answers again: the tooltip closed with the click.
    expect(await tooltips()).toEqual([]);
    await d.screenshot(run.screenshotPath('back-from-tray'));
  }, 180_000);

  it('starts under LANG=C.UTF-8 in the language the page is in, and its selector says so', async () => {
    const d = run.driver();
    await reachLayout(d);
    await d.evaluate(() => (window.location.hash = '#/music'));
    await d.waitForText('本地曲库');
    await d.evaluate(() => (window.location.hash = '#/settings'));
    await d.waitFor({ testId: 'language-select' });
    expect(await d.text({ testId: 'language-select' })).toBe('简体中文');
    await d.screenshot(run.screenshotPath('settings-c-locale'));
  });

  /** Shows the hidden window as the tray's "显示窗口" does: a second start hands over to this one. */
  async function raise() {
    const again = await run.app.startAgain();
    expect(
      await Promise.race([again.exited, new Promise((done) => setTimeout(() => done('still running'), 30_000))]),
    ).toEqual({ code: 0, signal: null });
  }
});
