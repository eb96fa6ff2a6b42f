import { describe, expect, it, vi } from 'vitest';
import { createFakeClient, type FakeHandler } from '../testing';
import { createAuthStore } from './auth';

function setup(handlers: Record<string, FakeHandler>) {
  const fake = createFakeClient(handlers);
  const syncHistory = vi.fn(() => Promise.resolve());
  return { fake, syncHistory, store: createAuthStore({ client: fake.client, syncHistory }) };
}

const signedIn = { loggedIn: true, userName: 'ada', accessToken: 't', expireAt: null, scope: null };

describe('auth store load', () => {
  it.each<[string, FakeHandler, object, number, object | null]>([
    ['no stored account', () => ({ loggedIn: false }), { loggedIn: false }, 1, null],
    ['a stored account', () => signedIn, signedIn, 1, { userId: 100, userName: 'ada' }],
    [
      'a failing state query',
      () => {
        throw 'boom';
      },
      { loggedIn: false },
      0,
      null,
    ],
  ])('%s', async (_name, state, expected, syncVersion, userInfo) => {
    const { store } = setup({
      get_music_account_state: state,
      get_music_user_info: () => ({ user: { userId: 100, userName: 'ada' } }),
    });
    await store.getState().load();
    await vi.waitFor(() => expect(store.getState().userInfo).toStrictEqual(userInfo));
    expect(store.getState()).toMatchObject({ accountState: expected, loaded: true, syncVersion });
  });

  it('counts a change of the signed-in flag only', async () => {
    let state: object = { loggedIn: false };
    const { store } = setup({ get_music_account_state: () => state });
    await store.getState().load();
    await store.getState().load();
    state = signedIn;
    await store.getState().load();
    expect(store.getState().syncVersion).toBe(2);
  });
});

describe('auth store login and logout', () => {
  it('closes both dialogs, counts the change and starts the history upload on login', async () => {
    const { store, syncHistory, fake } = setup({
      login_music_account: () => signedIn,
      get_music_user_info: () => ({}),
    });
    store.getState().openAuthModal();
    store.getState().openLoginModal();
    await expect(store.getState().login({ email: 'a@b.c', password: 'p' })).resolves.toBe(signedIn);
    expect(store.getState()).toMatchObject({
      loginModalOpen: false,
      authModalOpen: false,
      loggingIn: false,
      syncVersion: 1,
    });
    expect(syncHistory).toHaveBeenCalledTimes(1);
    expect(fake.calls[0]).toStrictEqual({
      cmd: 'login_music_account',
      args: { input: { email: 'a@b.c', password: 'p' } },
    });
  });

  it('passes a failed login on and keeps the dialogs open', async () => {
    const failure = { code: 'HTTP_ERROR', message: '密码错误' };
    const { store, syncHistory } = setup({
      login_music_account: () => {
        throw failure;
      },
    });
    store.getState().openLoginModal();
    await expect(store.getState().login({ email: 'a@b.c', password: 'x' })).rejects.toBe(failure);
    expect(store.getState()).toMatchObject({ loginModalOpen: true, loggingIn: false, syncVersion: 0 });
    expect(syncHistory).not.toHaveBeenCalled();
  });

  it('clears the profile on logout', async () => {
    const { store } = setup({ logout_music_account: () => ({ loggedIn: false }) });
    store.setState({ accountState: signedIn, userInfo: { userId: 1, userName: 'ada', nickName: null, avatar: null } });
    await store.getState().logout();
    expect(store.getState()).toMatchObject({
      accountState: { loggedIn: false },
      userInfo: null,
      syncVersion: 1,
      loggingOut: false,
    });
  });

  it.each([
    [signedIn, true, false],
    [{ loggedIn: false }, false, true],
    [null, false, true],
  ])('requireLogin with %j', (state, result, opened) => {
    const { store } = setup({});
    store.setState({ accountState: state });
    expect(store.getState().requireLogin()).toBe(result);
    expect(store.getState().loginModalOpen).toBe(opened);
  });
});
