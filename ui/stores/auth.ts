import { createStore } from 'zustand/vanilla';
import type { Client, MusicAccountState, MusicLoginInput, MusicUserInfo } from '../api';

/**
 * What the page knows of the account: the back end's state, or no more than that no one is
 * signed in (after a failed load, or a request the service refused for want of a login).
 */
export type KnownAccount = Pick<MusicAccountState, 'loggedIn'> & Partial<MusicAccountState>;

export interface AuthState {
  accountState: KnownAccount | null;
  loaded: boolean;
  loggingIn: boolean;
  loggingOut: boolean;
  loginModalOpen: boolean;
  authModalOpen: boolean;
  syncVersion: number;
  userInfo: MusicUserInfo | null;
  load(): Promise<void>;
  login(input: MusicLoginInput): Promise<MusicAccountState>;
  logout(): Promise<MusicAccountState>;
  openLoginModal(): void;
  openAuthModal(): void;
  closeAuthModal(): void;
  closeLoginModal(): void;
  requireLogin(): boolean;
}

export interface AuthDeps {
  client: Client;
  /** Uploads the local play history after a login; started without waiting. */
  syncHistory(): Promise<void>;
}

export function createAuthStore({ client, syncHistory }: AuthDeps) {
  return createStore<AuthState>()((set, get) => {
    /** Asks for the profile without waiting; a failure leaves the profile as it is. */
    function requestProfile() {
      client.musicApi.getUserInfo().then(
        (info) => set({ userInfo: info?.user ?? null }),
        () => {},
      );
    }

    return {
      accountState: null,
      loaded: false,
      loggingIn: false,
      loggingOut: false,
      loginModalOpen: false,
      authModalOpen: false,
      syncVersion: 0,
      userInfo: null,

      async load() {
        try {
          const state = await client.musicApi.getAccountState();
          const before = get().accountState;
          const changed = before === null || Boolean(before.loggedIn) !== Boolean(state?.loggedIn);
          set((s) => ({ accountState: state, loaded: true, syncVersion: s.syncVersion + (changed ? 1 : 0) }));
          if (state?.loggedIn) requestProfile();
          else set({ userInfo: null });
        } catch {
          set({ accountState: { loggedIn: false }, loaded: true, userInfo: null });
        }
      },

      async login(input) {
        set({ loggingIn: true });
        try {
          const state = await client.musicApi.loginAccount(input);
          set((s) => ({
            accountState: state,
            loginModalOpen: false,
            authModalOpen: false,
            syncVersion: s.syncVersion + 1,
          }));
          requestProfile();
          void syncHistory();
          return state;
        } finally {
          set({ loggingIn: false });
        }
      },

      async logout() {
        set({ loggingOut: true });
        try {
          const state = await client.musicApi.logoutAccount();
          set((s) => ({ accountState: state, syncVersion: s.syncVersion + 1, userInfo: null }));
          return state;
        } finally {
          set({ loggingOut: false });
        }
      },

      openLoginModal: () => set({ loginModalOpen: true }),
      openAuthModal: () => set({ authModalOpen: true }),
      closeAuthModal: () => set({ authModalOpen: false }),
      closeLoginModal: () => set({ loginModalOpen: false }),

      requireLogin() {
        if (get().accountState?.loggedIn === true) return true;
        set({ loginModalOpen: true });
        return false;
      },
    };
  });
}
export type AuthStore = ReturnType<typeof createAuthStore>;
