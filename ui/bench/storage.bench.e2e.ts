import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, it } from 'vitest';
import { browserHostAvailable } from '../e2e/browserHost';
import { devServiceAvailable, startDevService, type DevService } from '../e2e/devService';
import { acceptAgreement } from '../e2e/scenarios/shell';
import { callOnPage, openSession, type Session } from '../e2e/session';

/**
 * Time from opening the storage page to its rows shown, with a library of
 * QUILLORA_BENCH_TRACKS (default 50,000) local songs, and the part of it from the
 * last answer read to the rows shown, as medians of QUILLORA_BENCH_ROUNDS (default 3)
 * runs. Run with
 * `npm run bench -- bench/storage.bench.e2e.ts` in ui/ after a build.
 */
const COUNT = Number(process.env.QUILLORA_BENCH_TRACKS ?? 50_000);
const ROUNDS = Number(process.env.QUILLORA_BENCH_ROUNDS ?? 3);

const call = callOnPage;

/** The smallest valid WAV file: a header and no samples. */
function tinyWav(): Buffer {
  const b = Buffer.alloc(44);
  b.write('RIFF', 0);
  b.writeUInt32LE(36, 4);
  b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);
  b.writeUInt16LE(1, 22);
  b.writeUInt32LE(8000, 24);
  b.writeUInt32LE(16000, 28);
  b.writeUInt16LE(2, 32);
  b.writeUInt16LE(16, 34);
  b.write('data', 36);
  b.writeUInt32LE(0, 40);
  return b;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

let dev: DevService;
let session: Session;
let folder: string;

beforeAll(async () => {
  if (!browserHostAvailable() || !devServiceAvailable())
    throw new Error('build the browser host and the development service first');
  folder = mkdtempSync(join(tmpdir(), 'quillora-bench-'));
  const wav = tinyWav();
  for (let i = 0; i < COUNT; i++) {
    const dir = join(folder, `artist-${Math.floor(i / 500)}`);
    if (i % 500 === 0) mkdirSync(dir);
    writeFileSync(join(dir, `song-${i}.wav`), wav);
  }
  dev = await startDevService();
  session = await openSession(dev.base);
  await acceptAgreement(session.driver);
  const library = await call<{ id: string }>(session.page, 'add_music_library', { path: folder });
  const started = Date.now();
  const result = await call<{ scanned: number }>(session.page, 'scan_music_library', { libraryId: library.id });
  console.log(`scan of ${result.scanned} files: ${Date.now() - started} ms`);
});

afterAll(async () => {
  await session?.close();
  await dev?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

it(`storage page with ${COUNT} tracks`, async () => {
  const { page } = session;
  // Notes when the page has read the body of each command answer, so that the time the host takes
  // to answer can be told apart from the page's own drawing.
  await page.evaluate(() => {
    const w = window as unknown as { __answerAt: number };
    const text = Response.prototype.text;
    Response.prototype.text = function (this: Response) {
      return text.call(this).then((body) => {
        if (this.url.endsWith('/ipc')) w.__answerAt = performance.now();
        return body;
      });
    };
  });
  const opens: number[] = [];
  const draws: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    await page.evaluate(() => (window.location.hash = '#/'));
    await page.getByTestId('storage-page').waitFor({ state: 'detached' });
    const [open, draw] = await page.evaluate(
      (count) =>
        new Promise<[number, number]>((done) => {
          const start = performance.now();
          window.location.hash = '#/storage';
          const check = () => {
            const rows = document.querySelectorAll('[data-testid="storage-page"] tbody tr.ant-table-row');
            const cards = ['local', 'downloaded'].map(
              (v) => document.querySelector(`[data-testid="storage-card-${v}"]`)?.textContent ?? '',
            );
            if (rows.length > 0 && cards.every((c) => c.includes(`${count} 首`))) {
              const now = performance.now();
              done([now - start, now - (window as unknown as { __answerAt: number }).__answerAt]);
            } else requestAnimationFrame(check);
          };
          requestAnimationFrame(check);
        }),
      COUNT,
    );
    opens.push(open);
    draws.push(draw);
  }
  console.log(
    `storage page, open to rows shown: median ${median(opens).toFixed(0)} ms (${opens.map((x) => x.toFixed(0)).join(', ')})`,
  );
  console.log(
    `storage page, last answer read to rows shown: median ${median(draws).toFixed(0)} ms (${draws.map((x) => x.toFixed(0)).join(', ')})`,
  );
});
