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
  if (env.navigatorLanguage == null || namesNoLanguage(env.navigatorLanguage)) return FALLBACK_LANGUAGE;
  return env.navigatorLanguage.toLowerCase().startsWith('zh') ? 'zh-CN' : 'en-US';
}

/**
 * Whether a browser language tag is the system's locale of no language: the C and POSIX locales
 * (WebKitGTK reports "C" under LANG=C.UTF-8) choose nothing, so the interface keeps the language
 * all its other texts are in instead of switching its translated ones to English.
 */
function namesNoLanguage(tag: string): boolean {
  const name = tag.trim().toLowerCase().split('.')[0];
  return name === '' || name === 'c' || name === 'posix';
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
