import { expect, it } from 'vitest';
import { DEMO_ACCOUNT } from '../devService';
import { pollUntil, type Driver } from '../driver';
import { exitThroughPage, invokeResolved, waitForBridge } from './bridge';
import { endedWithin, type ProgramRun } from './run';
import {
  acceptAgreement,
  loginThroughAuthDialog,
  refuseAgreementTwice,
  registerThroughAuthDialog,
  signOutThroughAccountDialog,
} from './shell';

/** The body's computed background colour. */
export const pageBackdrop = (d: Driver) => d.evaluate(() => getComputedStyle(document.body).backgroundColor);

/** The background the resolved theme gives the page. */
export async function themeBackdrop(d: Driver): Promise<string> {
  const theme = await d.rootAttribute('data-theme');
  return theme === 'light' ? 'rgb(255, 255, 255)' : 'rgb(18, 18, 20)';
}

/**
 * The frame's main road on a fresh profile: the agreement first, then
 * signing in through the dialog and registering with the e-mailed code.
 * Runs first in its suite, since the page shows nothing else until the
 * agreement is accepted.
 */
export function frameScenarios(run: () => ProgramRun): void {
  it('shows only the user agreement until it is accepted', async () => {
    const d = run().driver();
    await d.waitForText('用户协议与法律声明');
    // The agreement sits on the page's own backdrop of the resolved theme, not on the engine's
    // (the body's colour eases over to the theme's first, so it is read until it settles).
    const wanted = await themeBackdrop(d);
    expect(
      await pollUntil(
        () => pageBackdrop(d),
        (c) => c === wanted,
      ),
    ).toBe(wanted);
    await acceptAgreement(d);
    await d.screenshot(run().screenshotPath('agreed'));
  });

  it('signs the ready account in through the dialog and out again', async () => {
    const d = run().driver();
    await loginThroughAuthDialog(d, DEMO_ACCOUNT.email, DEMO_ACCOUNT.password);
    await d.waitForText('登录成功');
    // The sidebar shows the account.
    await d.waitForText('已登录');
    await d.screenshot(run().screenshotPath('signed-in'));
    await signOutThroughAccountDialog(d);
  });

  it('closes the sign-in dialog with one Escape when the account button is clicked as the pointer reaches it', async () => {
    const d = run().driver();
    // The pointer comes over the button and clicks at once: the tooltip's show delay runs out
    // while the dialog opens, before the pointer is seen to be over the dialog (what a slow
    // machine does with a real pointer).
    await d.evaluate(() => {
      const button = document.querySelector<HTMLButtonElement>('button[aria-label="账号"]')!;
      for (const type of ['pointerover', 'mouseover'])
        button.dispatchEvent(new MouseEvent(type, { bubbles: true, relatedTarget: document.body }));
      button.click();
    });
    await d.waitForText('欢迎回来');
    // Escape once the dialog stands open.
    await pollUntil(
      () => d.evaluate(() => document.querySelector('.auth-dialog')?.className ?? ''),
      (classes) => classes !== '' && !/zoom-(appear|enter)/.test(classes),
    );
    await d.press('Escape');
    await d.waitForNoText('欢迎回来');
    // Nothing is left over the title bar: its button takes the pointer again.
    const atButton = await d.evaluate(() => {
      const button = document.querySelector<HTMLButtonElement>('button[aria-label="账号"]')!;
      const box = button.getBoundingClientRect();
      return button.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
    });
    expect(atButton).toBe(true);
  });

  it('registers an account with the e-mailed code, is signed in and signs out', async () => {
    const d = run().driver();
    const email = `e2e-${d.engine}-${Date.now()}@quillora.test`;
    const readCode = async () => {
      const codes = await pollUntil(
        () => run().service().emailCodes(),
        (c) => email in c,
      );
      expect(codes, `no e-mail code for ${email}`).toHaveProperty([email]);
      return codes[email];
    };
    await registerThroughAuthDialog(d, email, 'secret123', readCode);
    await signOutThroughAccountDialog(d);
  });
}

/**
 * On a fresh profile: refusing the agreement twice ends the program with 0,
 * it asks again on the next start, and once accepted it stays accepted after
 * the page ended the program; in the desktop window the page's web storage
 * is there again too.
 */
export function restartScenarios(run: () => ProgramRun): void {
  it('ends on a twice refused agreement, asks again, and keeps an accepted one across a restart', async () => {
    let d = run().driver();
    await refuseAgreementTwice(d, async () => {
      // Answered after the click, so the host has taken whatever the click asked of it.
      await invokeResolved(d, 'get_music_account_state');
      expect(await endedWithin(run(), 0), 'the first refusal alone ended the program').toBe('still running');
    });
    expect(await endedWithin(run(), 15_000)).toStrictEqual({ code: 0, signal: null });

    d = await run().relaunch();
    await acceptAgreement(d);
    const stored = `kept ${Date.now()}`;
    if (d.host === 'desktop') await d.evaluate((v) => window.localStorage.setItem('quillora-e2e-restart', v), stored);
    await exitThroughPage(d, 0);
    expect(await endedWithin(run(), 15_000)).toStrictEqual({ code: 0, signal: null });

    d = await run().relaunch();
    await waitForBridge(d);
    await d.waitForText('在线音乐');
    await d.waitForNoText('用户协议与法律声明');
    if (d.host === 'desktop')
      expect(await d.evaluate(() => window.localStorage.getItem('quillora-e2e-restart'))).toBe(stored);
    await d.screenshot(run().screenshotPath('restarted'));
  });
}
