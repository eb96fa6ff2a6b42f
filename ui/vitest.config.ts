import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    // Every folder's tests, so a new feature's tests cannot be skipped by accident.
    include: ['**/*.test.{ts,tsx}'],
    setupFiles: ['./testing/setup.ts'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    // Component tests render the kit's dialogs in jsdom, which is slow on a busy or small
    // machine (a test of a page took over 30 s at a load of 30): a limit for a hang, not a pace.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
