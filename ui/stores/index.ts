export {
  createAppStores,
  StoresProvider,
  useAuth,
  useHistory,
  usePlayer,
  useSettings,
  useStores,
  useTheme,
  type AppStores,
} from './context';
export { createAuthStore, type AuthState, type AuthStore, type KnownAccount } from './auth';
export { createHistoryStore, HISTORY_FILE, type HistoryState, type HistoryStore } from './history';
export {
  addPlay,
  HISTORY_LIMIT,
  mergeLoaded,
  recordMatches,
  removeUploaded,
  type LocalHistoryRecord,
} from './historyRules';
export { createPlayerStore, initialPlayerState, type PlayerState, type PlayerStore } from './player';
export { createSettingsStore, type SettingsState, type SettingsStore } from './settings';
export { createThemeStore, nextTheme, type ThemeChoice, type ThemeState, type ThemeStore } from './theme';
export { type PlayerActions, type PlayerFields } from './player';
export * from './queueRules';
