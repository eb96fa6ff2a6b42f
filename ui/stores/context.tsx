import { createContext, useContext, type ReactNode } from 'react';
import { useStore } from 'zustand';
import type { Client } from '../api';
import { createAuthStore, type AuthState, type AuthStore } from './auth';
import { createHistoryStore, type HistoryState, type HistoryStore } from './history';
import { createPlayerStore, type PlayerState, type PlayerStore } from './player';
import { createSettingsStore, type SettingsState, type SettingsStore } from './settings';
import { createThemeStore, type ThemeState, type ThemeStore } from './theme';

export interface AppStores {
  player: PlayerStore;
  theme: ThemeStore;
  settings: SettingsStore;
  auth: AuthStore;
  history: HistoryStore;
}

/** The page's five stores, all over one client. */
export function createAppStores(client: Client, log: Pick<Console, 'warn'> = console): AppStores {
  const history = createHistoryStore({ client, log });
  return {
    player: createPlayerStore(),
    theme: createThemeStore(),
    settings: createSettingsStore(),
    history,
    auth: createAuthStore({ client, syncHistory: () => history.getState().syncToCloud() }),
  };
}

const StoresContext = createContext<AppStores | null>(null);

export function StoresProvider({ stores, children }: { stores: AppStores; children: ReactNode }) {
  return <StoresContext.Provider value={stores}>{children}</StoresContext.Provider>;
}

export function useStores(): AppStores {
  const stores = useContext(StoresContext);
  if (!stores) throw new Error('useStores outside StoresProvider');
  return stores;
}

export const useAuth = <T,>(select: (s: AuthState) => T) => useStore(useStores().auth, select);
export const useTheme = <T,>(select: (s: ThemeState) => T) => useStore(useStores().theme, select);
export const useSettings = <T,>(select: (s: SettingsState) => T) => useStore(useStores().settings, select);
export const usePlayer = <T,>(select: (s: PlayerState) => T) => useStore(useStores().player, select);
export const useHistory = <T,>(select: (s: HistoryState) => T) => useStore(useStores().history, select);
