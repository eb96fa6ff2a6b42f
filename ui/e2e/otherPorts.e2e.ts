import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { browserHostAvailable } from './browserHost';
import { devServiceAvailable, startDevService, type DevService } from './devService';
import { callOnPage, openSession, type Session } from './session';

const available = browserHostAvailable() && devServiceAvailable();
if (!available) console.warn('otherPorts.e2e.ts skipped: the browser host or the development service is not built');

/**
 * Another user's server on another loopback port, which the user's browser visits. Browsers
 * keep cookies per host, not per port, so it receives the host's session cookie.
 */
async function startOtherServer(frameTarget: () => string) {
  const cookies: string[] = [];
  const server: Server = createServer((req, res) => {
    cookies.push(req.headers.cookie ?? '');
    res.setHeader('Content-Type', 'text/html; charset=utf-8');
    res.end(req.url === '/frame' ? `<iframe id="framed" src="${frameTarget()}/"></iframe>` : '<p>another page</p>');
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  return {
    origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`,
    cookies,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}

describe.skipIf(!available)('pages of other loopback ports in Chromium against the browser host', () => {
  let service: DevService;
  let session: Session;
  let other: Awaited<ReturnType<typeof startOtherServer>>;

  beforeAll(async () => {
    service = await startDevService();
    session = await openSession(service.base);
    other = await startOtherServer(() => session.host.origin);
  });
  afterAll(async () => {
    await session?.close();
    await other?.close();
    await service?.stop();
  });

  it('gets the session cookie, and with it neither the key nor any command', async () => {
    const { context, page, host } = session;
    const visitor = await context.newPage();
    try {
      await visitor.goto(other.origin + '/');
    } finally {
      await visitor.close();
    }
    const cookieName = `quillora_session_${new URL(host.origin).port}=`;
    const leaked = other.cookies.flatMap((c) => c.split('; ')).find((c) => c.startsWith(cookieName));
    expect(leaked, 'the browser sent the cookie to the other port').toBeDefined();

    const key = await page.evaluate(() => (window as unknown as { __QUILLORA__: { key: string } }).__QUILLORA__.key);
    expect(key).not.toBe('');
    const replayed = { Cookie: leaked! };
    for (const path of ['/', '/index.html', '/desktop-lyrics.html']) {
      const answer = await fetch(host.origin + path, { headers: replayed });
      expect(answer.status).toBe(200);
      expect(await answer.text()).not.toContain(key);
    }
    const call = await fetch(host.origin + '/ipc', {
      method: 'POST',
      headers: { ...replayed, 'Content-Type': 'application/json' },
      body: JSON.stringify({ cmd: 'read_text_file', args: { path: '/etc/hostname' } }),
    });
    expect(call.status).toBe(403);
    expect((await fetch(host.origin + '/__test/plugins', { headers: replayed })).status).toBe(403);
    expect((await fetch(host.origin + '/events', { headers: replayed })).status).toBe(403);

    // The page itself keeps its key across a reload and calls on.
    await page.reload();
    expect(await callOnPage(page, 'greet', { name: 'Ada' })).toContain('Hello, Ada!');
  });

  it('cannot show the page in a frame', async () => {
    const visitor = await session.context.newPage();
    try {
      await visitor.goto(other.origin + '/frame');
      await visitor.locator('#framed').waitFor({ state: 'attached' });
      await visitor.waitForLoadState('load');
      const framed = visitor.frames().find((f) => f !== visitor.mainFrame());
      expect(framed).toBeDefined();
      const loaded = await framed!
        .evaluate(() => Boolean((window as unknown as { __QUILLORA__?: { key?: string } }).__QUILLORA__?.key))
        .catch(() => false);
      expect(loaded, 'the page ran inside the other page with its key').toBe(false);
      expect(framed!.url()).not.toContain(session.host.origin);
    } finally {
      await visitor.close();
    }
  });
});
