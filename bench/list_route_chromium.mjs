// Drives the browser host's page in Debian's Chromium for bench/list_route_bench: opens ADDRESS
// and runs the page script given in the file PAGE_SCRIPT, printing its result as JSON.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const [address, pageScript] = process.argv.slice(2);
const require = createRequire(new URL('../ui/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const page = await browser.newPage();
  await page.goto(address);
  const body = readFileSync(pageScript, 'utf8');
  const result = await page.evaluate(`(async () => {\n${body}\n})()`);
  console.log(JSON.stringify(result));
} finally {
  await browser.close();
}
