import { pollUntil, type Driver } from '../driver';

/** The scenarios of the frame, as plain steps over a driver, so both engines can run them. */

export async function acceptAgreement(d: Driver) {
  await d.waitForText('用户协议与法律声明');
  if (await d.isEnabled('同意并继续')) throw new Error('"同意并继续" is enabled before the box is ticked');
  await d.click('checkbox', '我已阅读并同意上述《用户协议与法律声明》');
  await d.click('button', '同意并继续');
  await d.waitForText('在线音乐');
}

/** `afterFirst` checks that the first refusal alone ends nothing. */
export async function refuseAgreementTwice(d: Driver, afterFirst: () => Promise<void>) {
  await d.waitForText('用户协议与法律声明');
  await d.click('button', '不同意');
  await d.waitForText('再次点击确认退出');
  await afterFirst();
  await d.click('button', '再次点击确认退出');
}

export async function loginThroughAuthDialog(d: Driver, email: string, password: string) {
  await d.click('button', '账号');
  // The dialog opens on the tab it was last left on.
  await d.click('tab', '登录');
  await d.waitForText('欢迎回来');
  await d.fill('请输入邮箱', email);
  await d.fill('请输入密码', password);
  // By its text, as the register button below.
  await d.clickText('登 录');
}

export async function registerThroughAuthDialog(
  d: Driver,
  email: string,
  password: string,
  readCode: () => Promise<string>,
) {
  await d.click('button', '账号');
  await d.waitForText('欢迎回来');
  await d.click('tab', '注册');
  await d.waitForText('创建账号');
  await d.fill('请输入邮箱', email);
  await d.click('button', '获取验证码');
  await d.waitForText('验证码已发送');
  await d.fill('请输入验证码', await readCode());
  await d.fill('5-20位密码', password);
  await d.fill('请再次输入密码', password);
  // By its text: the button's accessible name can still hold the "loading" label of a spinner
  // that is fading out (antd keeps it in the button until its motion ends).
  await d.clickText('注 册');
  await d.waitForText('已自动登录');
}

export async function signOutThroughAccountDialog(d: Driver) {
  await d.click('button', '账号');
  await d.waitForText('账号信息');
  // By its text: the button's name also holds its icon's label.
  await d.clickText('退出登录');
  await d.waitForText('已退出登录');
}

/** Waits for the page to be drawn; on a fresh profile it first shows the agreement, which is accepted. */
export async function reachLayout(d: Driver) {
  const shown = await pollUntil(
    () =>
      d.evaluate(() =>
        document.querySelector('[data-testid="app-layout"]')
          ? 'layout'
          : document.body.innerText.includes('用户协议与法律声明')
            ? 'agreement'
            : null,
      ),
    (v) => v !== null,
    { timeoutMs: 20_000 },
  );
  if (shown === 'agreement') await acceptAgreement(d);
}
