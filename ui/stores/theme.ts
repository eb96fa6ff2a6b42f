import { createStore } from 'zustand/vanilla';

export type ThemeChoice = 'dark' | 'light' | 'system';

const CYCLE: ThemeChoice[] = ['dark', 'light', 'system'];

/** The theme after `current` in the cycle dark, light, system, dark. */
export function nextTheme(current: ThemeChoice): ThemeChoice {
  const index = CYCLE.indexOf(current);
  return CYCLE[(index + 1) % CYCLE.length];
}

export interface ThemeState {
  theme: ThemeChoice;
  accentColor: string;
  sidebarCollapsed: boolean;
  toggleTheme(): void;
  setTheme(theme: ThemeChoice): void;
  setAccentColor(color: string): void;
  toggleSidebar(): void;
}

export function createThemeStore() {
  return createStore<ThemeState>()((set) => ({
    theme: 'system',
    accentColor: '',
    sidebarCollapsed: false,
    toggleTheme: () => set((s) => ({ theme: nextTheme(s.theme) })),
    setTheme: (theme) => set({ theme }),
    setAccentColor: (accentColor) => set({ accentColor }),
    toggleSidebar: () => set((s) => ({ sidebarCollapsed: !s.sidebarCollapsed })),
  }));
}
export type ThemeStore = ReturnType<typeof createThemeStore>;
