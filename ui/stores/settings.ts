import { createStore } from 'zustand/vanilla';

export interface SettingsState {
  language: string;
  setLanguage(language: string): void;
}

export function createSettingsStore() {
  return createStore<SettingsState>()((set) => ({
    language: 'zh-CN',
    setLanguage: (language) => set({ language }),
  }));
}
export type SettingsStore = ReturnType<typeof createSettingsStore>;
