// What jsdom lacks and the page's components expect, for every unit test. Only the tests load
// this file (vitest.config.ts), so none of it reaches the built page.
import { afterEach } from 'vitest';
import { unmountAll } from './mounted';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// No media queries: the page treats the system as light.
window.matchMedia ??= ((query: string) => ({
  matches: false,
  media: query,
  addEventListener() {},
  removeEventListener() {},
  addListener() {},
  removeListener() {},
  onchange: null,
  dispatchEvent: () => false,
})) as unknown as typeof window.matchMedia;

// jsdom measures nothing; the kit's tabs and lists only need the observer to exist.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

// Whatever a test mounted comes down after it.
afterEach(unmountAll);
