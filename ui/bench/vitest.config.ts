import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Benchmarks of the page in Chromium; run by hand, never by scripts/test:
//   cd ui && npx vitest run --config bench/vitest.config.ts
export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: { environment: 'node', include: ['bench/**/*.run.ts'], fileParallelism: false, testTimeout: 180_000, hookTimeout: 60_000 },
});
