import { useEffect, useState } from 'react';
import { useTheme } from '../stores';
import { applyAccent, type ResolvedTheme } from './theme';

const DARK_QUERY = '(prefers-color-scheme: dark)';

// Read through the global object, where the build's render of the first screen (no window) gives
// the scheme it draws.
function systemTheme(): ResolvedTheme {
  return globalThis.matchMedia?.(DARK_QUERY).matches ? 'dark' : 'light';
}

/** Resolves the theme store's choice, follows the system while it is "system", and applies it to the document. */
export function useAppliedTheme(): { resolved: ResolvedTheme; accent: string } {
  const theme = useTheme((s) => s.theme);
  const accent = useTheme((s) => s.accentColor);
  const [resolved, setResolved] = useState<ResolvedTheme>(() => (theme === 'system' ? systemTheme() : theme));

  useEffect(() => {
    if (theme !== 'system') {
      setResolved(theme);
      return;
    }
    setResolved(systemTheme());
    const query = window.matchMedia?.(DARK_QUERY);
    if (!query) return;
    const onChange = (event: MediaQueryListEvent) => setResolved(event.matches ? 'dark' : 'light');
    query.addEventListener('change', onChange);
    return () => query.removeEventListener('change', onChange);
  }, [theme]);

  useEffect(() => {
    document.documentElement.setAttribute('data-theme', resolved);
  }, [resolved]);

  useEffect(() => {
    applyAccent(document.documentElement, accent);
  }, [accent, resolved]);

  return { resolved, accent };
}
