import { expect, it } from 'vitest';
import type { Driver } from '../driver';
import { reachLayout } from '../scenarios/shell';
import { describeDesktop, useDesktop } from './suite';

/** Where the registration form's fields are in the window, and what they hold. */
const FIELDS = ['请输入邮箱', '请输入验证码', '5-20位密码'] as const;

async function fields(d: Driver) {
  return d.evaluate((placeholders: readonly string[]) => {
    const form = document.querySelector('.auth-dialog form:has(input[placeholder="请输入验证码"])');
    return placeholders.map((placeholder) => {
      const input = form?.querySelector<HTMLInputElement>(`input[placeholder="${placeholder}"]`);
      const box = input?.getBoundingClientRect();
      return {
        value: input?.value ?? null,
        x: box ? Math.round(box.left + box.width / 2) : 0,
        y: box ? Math.round(box.top + box.height / 2) : 0,
      };
    });
  }, FIELDS);
}

/**
 * Typing and clicking as a user does, through the X server to the window: the keys of a fast typist
 * go out all at once, and the click on the next field follows the last of them at once.
 */
describeDesktop('typing in the desktop window', () => {
  const run = useDesktop();

  it('keeps every keystroke in the field it was typed in when a click on the next field follows', async () => {
    const d = run.driver();
    await reachLayout(d);
    await d.click('button', '账号');
    await d.click('tab', '注册');
    await d.waitForText('创建账号');
    const [email, code, password] = await fields(d);
    const win = await run.app.mainWindow();
    await run.app.xdotool('windowfocus', '--sync', win);
    const typed = { email: 'listener.one@example.com', code: '482915', password: 'secret-word' };
    const at = (field: { x: number; y: number }) => ['mousemove', '--window', win, String(field.x), String(field.y)];
    // Each character by its key name (xdotool's `type` maps keys of its own). The first key that
    // XTEST sends after a click into a field that follows another text field does not reach the
    // page under Xvfb, even a second later, so each field's keys start with End, which types nothing.
    const KEY_NAMES: Record<string, string> = { '.': 'period', '@': 'at', '-': 'minus' };
    const keys = (text: string) => ['End', ...[...text].map((c) => KEY_NAMES[c] ?? c)];
    await run.app.xdotoolInTurn(
      [...at(email), 'click', '1'],
      ['key', '--delay', '0', ...keys(typed.email)],
      [...at(code), 'click', '1'],
      ['key', '--delay', '0', ...keys(typed.code)],
      [...at(password), 'click', '1'],
      ['key', '--delay', '0', ...keys(typed.password)],
    );
    // What the user waits for: every character typed shown, in whichever field it landed.
    const length = (values: Array<{ value: string | null }>) => values.reduce((n, f) => n + (f.value ?? '').length, 0);
    await expect.poll(async () => length(await fields(d))).toBe(Object.values(typed).join('').length);
    expect((await fields(d)).map((f) => f.value)).toEqual([typed.email, typed.code, typed.password]);
  });
});
