import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createHash, generateKeyPairSync, randomBytes, sign, type KeyObject } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { browserHostAvailable, browserHostPath, startBrowserHost, type BrowserHost } from './browserHost';
import { launchChromium } from './chromium';
import type { Driver } from './driver';
import { playwrightDriver } from './playwrightDriver';
import { acceptAgreement } from './scenarios/shell';

const available = browserHostAvailable();
const skipNote = `skipped: no browser host executable at ${browserHostPath} (build it or set QUILLORA_BROWSER_HOST)`;
if (!available) console.warn(`update.e2e.ts ${skipNote}`);

/** A minisign key pair made for this run, and signatures in minisign's prehashed ("ED") form. */
function makeSigner() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const keyId = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x!, 'base64url');
  const keyLine = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  const pubkey = Buffer.from(`untrusted comment: minisign public key e2e\n${keyLine}\n`).toString('base64');
  const signWith = (key: KeyObject, data: Buffer, comment: string) => {
    const digest = createHash('blake2b512').update(data).digest();
    const signature = sign(null, digest, key);
    const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), key);
    const text =
      'untrusted comment: e2e signature\n' +
      `${Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64')}\n` +
      `trusted comment: ${comment}\n${global.toString('base64')}\n`;
    return Buffer.from(text).toString('base64');
  };
  // The trusted comment names the version the package is, as the program requires.
  return {
    pubkey,
    signature: (data: Buffer, version: string) =>
      signWith(privateKey, data, `timestamp:1700000000\tfile:quillora\tversion:${version}`),
  };
}

/** The update server: a manifest and a package that the test changes between steps. */
interface Offer {
  version: string;
  notes?: string;
  package: Buffer;
  signedPackage: Buffer;
  /** How long the manifest takes to come. */
  delayMs?: number;
}

describe.skipIf(!available)(`updating from the title bar${available ? '' : ` (${skipNote})`}`, () => {
  const signer = makeSigner();
  const root = mkdtempSync(join(tmpdir(), 'quillora-update-e2e-'));
  const installed = join(root, 'quillora');
  let offer: Offer;
  let server: Server;
  let serverUrl = '';
  let host: BrowserHost | undefined;
  let browser: Browser | undefined;
  let page: Page;
  let d: Driver;

  const newPackage = Buffer.alloc(200_000, 7);
  const tampered = Buffer.from(newPackage);
  tampered[100_000] = 8;

  beforeAll(async () => {
    writeFileSync(installed, 'the installed program 0.2.2', { mode: 0o755 });
    offer = { version: '0.3.0', notes: 'Line one\nLine two', package: tampered, signedPackage: newPackage };
    server = createServer((req, res) => {
      if (req.url === '/latest.json') {
        res.setHeader('Content-Type', 'application/json');
        const answer = () =>
          res.end(
            JSON.stringify({
              version: offer.version,
              notes: offer.notes,
              pub_date: '2026-12-01T08:00:00Z',
              platforms: {
                'linux-x86_64': {
                  url: `${serverUrl}/package`,
                  signature: signer.signature(offer.signedPackage, offer.version),
                },
                'linux-aarch64': {
                  url: `${serverUrl}/package`,
                  signature: signer.signature(offer.signedPackage, offer.version),
                },
              },
            }),
          );
        setTimeout(answer, offer.delayMs ?? 0);
        return;
      }
      if (req.url === '/package') {
        // Ten pieces a little apart, so that the page is seen downloading.
        const body = offer.package;
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
        let sent = 0;
        const piece = Math.ceil(body.length / 10);
        const next = () => {
          if (sent >= body.length) return res.end();
          res.write(body.subarray(sent, sent + piece));
          sent += piece;
          setTimeout(next, 150);
        };
        next();
        return;
      }
      res.statusCode = 404;
      res.end();
    });
    await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
    serverUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;

    host = await startBrowserHost({
      args: [
        '--test-hooks',
        '--service-base-url',
        'http://127.0.0.1:9',
        '--updater-endpoint',
        `${serverUrl}/latest.json`,
        '--updater-pubkey',
        signer.pubkey,
        '--updater-install-path',
        installed,
      ],
    });
    browser = await launchChromium();
    page = await browser.newPage({ viewport: { width: 1330, height: 830 }, locale: 'zh-CN' });
    d = playwrightDriver(page, host.url);
    await page.goto(host.url);
    await acceptAgreement(d);
  });

  afterAll(async () => {
    await browser?.close();
    await host?.stop();
    await new Promise((done) => server?.close(done));
    rmSync(root, { recursive: true, force: true });
  });

  const dialog = () => page.getByRole('dialog').filter({ hasText: '软件更新' });

  it('finds the update 2 s after the main UI shows and shows its notes', async () => {
    const badge = page.getByRole('button', { name: 'v0.2.2', exact: true });
    await badge.waitFor();
    await page.locator('.version-badge-dot').waitFor({ timeout: 10_000 });
    await badge.click();
    await d.waitForText('发现新版本');
    await d.waitForText('v0.3.0');
    await page.getByRole('button', { name: /立即更新/ }).click();
    await dialog().waitFor();
    await expect.poll(() => dialog().innerText()).toContain('新版本：0.3.0');
    await expect.poll(() => dialog().locator('.update-notes').innerText()).toBe('Line one\nLine two');
  });

  it('cannot be closed while downloading, and a tampered package fails', async () => {
    // The finished download of a package that does not verify never reads as done.
    await page.evaluate(() => {
      const seen = window as unknown as { sawDownloaded?: boolean };
      seen.sawDownloaded = false;
      new MutationObserver(() => {
        if (document.body.textContent?.includes('下载完成')) seen.sawDownloaded = true;
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await d.click('button', '安装更新');
    await d.waitForText('正在下载更新...');
    await expect(dialog().getByRole('button', { name: 'Close' }).count()).resolves.toBe(0);
    await page.keyboard.press('Escape');
    await page.mouse.click(20, 800);
    await d.waitForText('正在下载更新...');
    await expect.poll(() => dialog().innerText()).toMatch(/KB \/ 195\.3 KB/);

    const failure = page.getByRole('dialog').filter({ hasText: '更新失败' });
    await failure.waitFor({ timeout: 15_000 });
    await expect.poll(() => failure.innerText()).toContain('signature does not verify');
    expect(await page.evaluate(() => (window as unknown as { sawDownloaded?: boolean }).sawDownloaded)).toBe(false);
    expect(readFileSync(installed, 'utf8')).toBe('the installed program 0.2.2');
    await failure.getByRole('button').last().click();
    await dialog().getByRole('button', { name: '安装更新' }).waitFor();
  });

  it('installs a package that verifies and offers the restart', async () => {
    offer = { ...offer, package: newPackage };
    await d.click('button', '安装更新');
    await d.waitForText('下载完成，重启应用以完成更新');
    expect(readFileSync(installed).equals(newPackage)).toBe(true);
    await dialog().getByRole('button', { name: '重启应用' }).waitFor();
    await page.keyboard.press('Escape');
    await dialog().waitFor({ state: 'hidden' });
  });

  it('shows a running check, then an up-to-date manifest, in the popover', async () => {
    offer = { ...offer, version: '0.2.2', delayMs: 1500 };
    await page.getByRole('button', { name: 'v0.2.2', exact: true }).click();
    await d.click('button', '检查更新');
    await page.getByRole('button', { name: 'v0.2.2', exact: true }).click();
    await d.waitForText('正在检查更新...');
    await page.getByRole('button', { name: /检查中\.\.\./ }).waitFor();
    await d.waitForText('当前已是最新版本');
    offer = { ...offer, delayMs: 0 };
    await expect(page.getByRole('button', { name: /立即更新/ }).count()).resolves.toBe(0);
  });

  it('restarts through the process plugin', async () => {
    offer = { ...offer, version: '0.3.0' };
    await d.click('button', '检查更新');
    await page.locator('.version-badge-dot').waitFor();
    await page.getByRole('button', { name: 'v0.2.2', exact: true }).click();
    await page.getByRole('button', { name: /立即更新/ }).click();
    await d.click('button', '安装更新');
    await d.click('button', '重启应用');
    // The browser host cannot start itself anew, so its restart ends it with code 0.
    await expect(host!.exited).resolves.toMatchObject({ code: 0 });
  });
});
