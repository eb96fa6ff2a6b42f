import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'jsdom',
    include: ['{platform,shell,player,online,mine,local}/**/*.test.{ts,tsx}'],
  },
});
