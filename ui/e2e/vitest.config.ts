import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// End-to-end suites start real processes (the browser host and Chromium), so
// their files run one after the other in a plain Node environment.
export default defineConfig({
  root: fileURLToPath(new URL('..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    // The desktop window's suites have a runner of their own (e2e/desktop/vitest.config.ts).
    exclude: ['e2e/desktop/**'],
    fileParallelism: false,
    sequence: { concurrent: false },
    testTimeout: 60_000,
    // expect.poll waits 1 s unless told otherwise: too little on a busy machine.
    expect: { poll: { timeout: 20_000 } },
    hookTimeout: 60_000,
  },
});
