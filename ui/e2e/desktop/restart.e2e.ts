import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { restartScenarios } from '../scenarios/frame';
import { describeDesktop, useDesktop } from './suite';

describeDesktop('restarting the desktop program with the same profile', () => {
  const run = useDesktop();
  restartScenarios(() => run);

  it('keeps the web view storage under the application data folder', () => {
    const webview = join(run.app.profile.data, 'com.brelwin.tauri', 'webview');
    expect(existsSync(webview) && readdirSync(webview).length > 0, `nothing stored in ${webview}`).toBe(true);
  });
});
