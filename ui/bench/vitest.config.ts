import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Benchmarks in Chromium, run by hand (`npm run bench`), never by the test suite.
export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['bench/**/*.bench.e2e.ts'],
    fileParallelism: false,
    testTimeout: 15 * 60_000,
    hookTimeout: 90_000,
  },
});
