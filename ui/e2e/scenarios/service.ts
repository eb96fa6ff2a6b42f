import { afterAll, expect, it } from 'vitest';
import { DEMO_ACCOUNT, type DevService } from '../devService';
import type { Driver } from '../driver';
import { invokeThroughPage } from './bridge';

/**
 * The back end behind the page reaches the development service the test run
 * started (never a built-in address): the ready account logs in and out
 * through the commands.
 */
export function serviceScenarios(driver: () => Driver, service: () => DevService): void {
  afterAll(async () => {
    await invokeThroughPage(driver(), 'logout_music_account');
  });

  it('refuses a wrong password with the error payload object', async () => {
    const outcome = await invokeThroughPage(driver(), 'login_music_account', {
      input: { email: DEMO_ACCOUNT.email, password: 'not-the-password' },
    });
    expect(outcome).toMatchObject({
      rejectedType: 'object',
      rejected: { code: expect.any(String), message: expect.any(String) },
    });
  });

  it("logs the ready account in at this run's service, shows its profile and logs it out", async () => {
    const d = driver();
    await service().reset();
    const login = await invokeThroughPage(d, 'login_music_account', { input: DEMO_ACCOUNT });
    expect(login).toHaveProperty('resolved');
    const requests = (await (await fetch(`${service().base}/__dev/requests`)).json()) as {
      method: string;
      target: string;
    }[];
    expect(requests.filter((r) => r.method === 'POST' && r.target.startsWith('/auth/userLogin'))).toHaveLength(1);
    expect(await invokeThroughPage(d, 'get_music_account_state')).toMatchObject({ resolved: { loggedIn: true } });
    expect(await invokeThroughPage(d, 'get_music_user_info')).toHaveProperty('resolved');

    expect(await invokeThroughPage(d, 'logout_music_account')).toHaveProperty('resolved');
    expect(await invokeThroughPage(d, 'get_music_account_state')).toMatchObject({ resolved: { loggedIn: false } });
  });
}
