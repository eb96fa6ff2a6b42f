import { fileURLToPath } from 'node:url';
import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

const root = fileURLToPath(new URL('.', import.meta.url));

// Two pages share one runtime: the main window's page and the desktop-lyrics
// page. Whatever both import (the UI runtime, the bridge, the stylesheet) is
// gathered into one chunk named "global" that both pages preload, so the
// embedded file table holds it once.
export default defineConfig({
  base: '/',
  plugins: [react(), tailwindcss()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    rolldownOptions: {
      input: {
        main: resolve(root, 'index.html'),
        lyrics: resolve(root, 'desktop-lyrics.html'),
      },
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
        codeSplitting: {
          // Every module that both pages import goes into "global". The
          // bundler still emits its own small helper module for CommonJS
          // interop (rolldown-runtime-[hash].js) as a separate shared file,
          // because both entry chunks call those helpers directly.
          groups: [{ name: 'global', minShareCount: 2 }],
        },
      },
    },
  },
});
