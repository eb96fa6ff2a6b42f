import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The page in the desktop program's own window, driven through WebKitWebDriver.
// Each suite starts its own X server, program and driver, one suite at a time.
export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['e2e/desktop/**/*.e2e.ts'],
    fileParallelism: false,
    sequence: { concurrent: false },
    testTimeout: 60_000,
    // expect.poll waits 1 s unless told otherwise: too little on a busy machine.
    expect: { poll: { timeout: 20_000 } },
    hookTimeout: 90_000,
  },
});
