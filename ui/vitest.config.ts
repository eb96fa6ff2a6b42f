import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    // Every folder's tests, so a new feature's tests cannot be skipped by accident.
    include: ['**/*.test.{ts,tsx}'],
    setupFiles: ['./vitest.setup.ts'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    // Component tests render the kit's dialogs in jsdom, which is slow on a busy machine.
    testTimeout: 20_000,
  },
});
