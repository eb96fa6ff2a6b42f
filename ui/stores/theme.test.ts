import { describe, expect, it } from 'vitest';
import { createThemeStore, nextTheme } from './theme';

describe('theme cycle', () => {
  it.each([
    ['dark', 'light'],
    ['light', 'system'],
    ['system', 'dark'],
  ] as const)('%s is followed by %s', (from, to) => {
    expect(nextTheme(from)).toBe(to);
  });

  it('steps from the start value through dark, light and back to system', () => {
    const store = createThemeStore();
    const seen = [0, 1, 2].map(() => {
      store.getState().toggleTheme();
      return store.getState().theme;
    });
    expect(seen).toEqual(['dark', 'light', 'system']);
  });
});
