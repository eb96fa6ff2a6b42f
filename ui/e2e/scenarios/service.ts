import { afterAll, expect, it } from 'vitest';
import type { PageDriver } from '../driver';
import { invokeThroughPage } from './bridge';

/**
 * The back end behind the page reaches the development service the test run
 * started (never a built-in address): the ready account logs in and out.
 */
export function serviceScenarios(driver: () => PageDriver, serviceUrl: () => string): void {
  afterAll(async () => {
    await invokeThroughPage(driver(), 'logout_music_account');
  });

  it('refuses a wrong password with the error payload object', async () => {
    const outcome = await invokeThroughPage(driver(), 'login_music_account', {
      input: { email: 'demo@quillora.test', password: 'not-the-password' },
    });
    expect(outcome).toMatchObject({ rejectedType: 'object', rejected: { code: expect.any(String), message: expect.any(String) } });
  });

  it('logs the ready account in, shows its profile and logs it out', async () => {
    const d = driver();
    await fetch(`${serviceUrl()}/__dev/reset`, { method: 'POST' });
    const login = await invokeThroughPage(d, 'login_music_account', { input: { email: 'demo@quillora.test', password: 'demo1234' } });
    expect(login).toHaveProperty('resolved');
    // It was this run's service that answered.
    const requests = (await (await fetch(`${serviceUrl()}/__dev/requests`)).json()) as { method: string; target: string }[];
    expect(requests.filter((r) => r.method === 'POST' && r.target.startsWith('/auth/userLogin'))).toHaveLength(1);
    expect(await invokeThroughPage(d, 'get_music_account_state')).toMatchObject({ resolved: { loggedIn: true } });
    expect(await invokeThroughPage(d, 'get_music_user_info')).toHaveProperty('resolved');

    expect(await invokeThroughPage(d, 'logout_music_account')).toHaveProperty('resolved');
    expect(await invokeThroughPage(d, 'get_music_account_state')).toMatchObject({ resolved: { loggedIn: false } });
  });
}
