// How long the playlist page takes to draw a 1,000-song playlist once its answer is in, in
// Debian's Chromium against the browser host and the development service's big playlist.
// Prints the medians of RUNS runs: the whole open (route change to painted rows), the
// command's own round trip, and the difference, which is the page's share.
import { afterAll, beforeAll, it } from 'vitest';
import { DEMO_ACCOUNT, startDevService, type DevService } from '../e2e/devService';
import { acceptAgreement } from '../e2e/scenarios/shell';
import { openSession, type Session } from '../e2e/session';

const RUNS = Number(process.env.RUNS ?? 9);
const PLAYLIST = '599';

let dev: DevService;
let session: Session;

beforeAll(async () => {
  dev = await startDevService();
  session = await openSession(dev.base);
  await acceptAgreement(session.driver);
  await session.page.evaluate(
    (input) =>
      (
        window as unknown as { quilloraBridge: { invoke(c: string, a: unknown): Promise<unknown> } }
      ).quilloraBridge.invoke('login_music_account', { input }),
    DEMO_ACCOUNT,
  );
  await session.page.reload();
  await session.page.getByTestId('player-bar').waitFor();
});

afterAll(async () => {
  await session?.close();
  await dev?.stop();
});

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

it('opens the 1,000-song playlist', async () => {
  const { page } = session;
  const open: number[] = [];
  const answer: number[] = [];
  let drawnRows = 0;
  for (let run = 0; run <= RUNS; run++) {
    await page.evaluate(() => (location.hash = '#/'));
    await page.getByTestId('home-page').waitFor();
    const result = await page.evaluate(async (id) => {
      const bridge = (window as unknown as { quilloraBridge: { invoke(c: string, a: unknown): Promise<unknown> } })
        .quilloraBridge;
      const a0 = performance.now();
      await bridge.invoke('list_music_playlist_songs', { playlistId: id });
      const roundTrip = performance.now() - a0;
      const t0 = performance.now();
      history.pushState(
        { usr: { name: '千首串烧', coverUrl: null, songCount: 1000 }, key: 'bench', idx: history.length },
        '',
        `#/playlist/${id}`,
      );
      dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
      await new Promise<void>((done) => {
        const check = () => {
          const ready =
            document.body.textContent?.includes('1000 首 · 双击歌曲播放') &&
            document.querySelector('[data-testid="playlist-song"]');
          if (ready) requestAnimationFrame(() => requestAnimationFrame(() => done()));
          else requestAnimationFrame(check);
        };
        check();
      });
      return {
        open: performance.now() - t0,
        roundTrip,
        rows: document.querySelectorAll('[data-testid="playlist-song"]').length,
      };
    }, PLAYLIST);
    if (run === 0) continue; // the first run also loads the page's chunk
    open.push(result.open);
    answer.push(result.roundTrip);
    drawnRows = result.rows;
  }
  const o = median(open);
  const a = median(answer);
  console.log(
    `playlist page, 1000 songs, ${RUNS} runs: open ${o.toFixed(1)} ms, command round trip ${a.toFixed(1)} ms, ` +
      `page's share ${(o - a).toFixed(1)} ms; rows in the document: ${drawnRows}`,
  );
});
