import i18next, { type i18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { resources } from './resources';

/** Web-storage key of the chosen interface language. */
export const LANGUAGE_KEY = 'app-language';
export const FALLBACK_LANGUAGE = 'zh-CN';

interface LanguageEnvironment {
  storage?: Pick<Storage, 'getItem'> | null;
  navigatorLanguage?: string | null;
}

/** The stored choice, else Chinese for any "zh" browser tag and English for the rest. */
export function startLanguage(env: LanguageEnvironment | null): string {
  if (!env) return FALLBACK_LANGUAGE;
  let stored: string | null;
  try {
    stored = env.storage?.getItem(LANGUAGE_KEY) ?? null;
  } catch {
    stored = null;
  }
  if (stored) return stored;
  if (env.navigatorLanguage == null) return FALLBACK_LANGUAGE;
  return env.navigatorLanguage.toLowerCase().startsWith('zh') ? 'zh-CN' : 'en-US';
}

function browserEnvironment(): LanguageEnvironment | null {
  if (typeof window === 'undefined') return null;
  let storage: Storage | null;
  try {
    storage = window.localStorage;
  } catch {
    storage = null;
  }
  return { storage, navigatorLanguage: typeof navigator !== 'undefined' ? navigator.language : null };
}

/** Sets up the translation facility once, before the first screen is drawn. */
export function setupI18n(instance: i18n = i18next, env: LanguageEnvironment | null = browserEnvironment()): i18n {
  if (!instance.isInitialized) {
    void instance.use(initReactI18next).init({
      resources,
      lng: startLanguage(env),
      fallbackLng: FALLBACK_LANGUAGE,
      interpolation: { escapeValue: false },
      initAsync: false,
    });
  }
  return instance;
}

/** Keeps the tag under its web-storage key and switches every bound text to it. */
export function switchLanguage(tag: string, instance: i18n = i18next): Promise<unknown> {
  try {
    window.localStorage.setItem(LANGUAGE_KEY, tag);
  } catch {
    // Without web storage the choice lasts for this run only.
  }
  return instance.changeLanguage(tag);
}

export { resources };
