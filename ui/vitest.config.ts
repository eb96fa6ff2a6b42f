import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    // Every folder's tests, so a new feature's tests cannot be skipped by accident.
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    // A few dialog tests wait on real timers (a countdown); a loaded machine needs the margin.
    testTimeout: 20_000,
  },
});
