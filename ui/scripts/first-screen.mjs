// The main page's first screen rendered in Node from the page's own components
// (app/firstScreenRender.tsx), through a server of Vite's own that loads them as the page's build
// does. The build (vite.config.ts) calls it in its own production mode; run as a program,
// `node scripts/first-screen.mjs [development|production]` prints the result as JSON, which the
// unit tests read with React's development build, from a process of its own: one process may not
// render the same tree on the server and in the page at once.
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));

/** The markup of each language and the kit's theme variables of each scheme. */
export async function renderFirstScreen(mode = 'production') {
  const [{ createServer }, { default: react }] = await Promise.all([import('vite'), import('@vitejs/plugin-react')]);
  const server = await createServer({
    configFile: false,
    root,
    mode,
    logLevel: 'warn',
    appType: 'custom',
    plugins: [react()],
    server: { middlewareMode: true, hmr: false, ws: false, watch: null },
    optimizeDeps: { noDiscovery: true, include: [] },
  });
  try {
    const module = await server.ssrLoadModule('/app/firstScreenRender.tsx');
    return await module.renderFirstScreen();
  } finally {
    await server.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const mode = process.argv[2] ?? 'production';
  // The kit and React read it when they load: the markup's class names follow it.
  process.env.NODE_ENV = mode;
  process.stdout.write(JSON.stringify(await renderFirstScreen(mode)));
}
