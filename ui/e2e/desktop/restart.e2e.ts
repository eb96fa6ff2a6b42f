import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { pollUntil } from '../driver';
import { invokeThroughPage } from '../scenarios/bridge';
import { describeDesktop, useDesktop } from './suite';

describeDesktop('restarting the desktop program with the same profile', () => {
  const run = useDesktop();

  it('finds the web storage written before the page ended the program', async () => {
    const value = `kept ${Date.now()}`;
    expect(await run.driver.evaluate(() => window.localStorage.getItem('quillora-e2e-restart'))).toBeNull();
    await run.driver.evaluate((v) => window.localStorage.setItem('quillora-e2e-restart', v), value);

    // The page ends the program itself, as it does when the user agreement is refused. The call
    // goes out once this script has answered, since no answer outlives the process.
    const program = run.app.program!;
    await run.driver.evaluate(() => {
      const bridge = (window as unknown as { quilloraBridge: { invoke(c: string, a?: unknown): Promise<unknown> } }).quilloraBridge;
      setTimeout(() => void bridge.invoke('plugin:process|exit', { code: 0 }).catch(() => undefined), 200);
    });
    const ended = await Promise.race([program.exited, new Promise((done) => setTimeout(() => done('still running'), 15_000))]);
    expect(ended).toStrictEqual({ code: 0, signal: null });
    await run.quit();

    // The web view keeps its storage under the application data folder.
    const webview = join(run.app.profile.data, 'com.brelwin.tauri', 'webview');
    expect(existsSync(webview) && readdirSync(webview).length > 0, `nothing stored in ${webview}`).toBe(true);

    const driver = await run.launch();
    expect(await driver.evaluate(() => window.localStorage.getItem('quillora-e2e-restart'))).toBe(value);
    // The restarted program answers its commands as before.
    const greeting = await pollUntil(
      () => invokeThroughPage(driver, 'greet', { name: 'again' }),
      (outcome) => 'resolved' in outcome,
    );
    expect(greeting).toMatchObject({ resolved: expect.stringMatching(/^Hello, again! /) });
    const status = { testId: 'backend-status' };
    await driver.waitFor(status);
    expect(await pollUntil(() => driver.attribute(status, 'data-status'), (s) => s !== 'checking')).not.toBe('checking');
    await driver.screenshot('desktop-restart');
  });
});
