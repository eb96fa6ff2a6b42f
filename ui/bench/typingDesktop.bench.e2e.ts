import { expect, it } from 'vitest';
import { reachLayout } from '../e2e/scenarios/shell';
import { describeDesktop, useDesktop } from '../e2e/desktop/suite';

/** Keys a round of typing sends, and the pause between two of them (a quick typist). */
const KEYS = Number(process.env.QUILLORA_BENCH_KEYS ?? 30);
const PAUSE_MS = Number(process.env.QUILLORA_BENCH_KEY_PAUSE_MS ?? 150);

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((sorted.length - 1) * p))];
}

/**
 * Keystroke to character drawn in the registration form of the desktop window: real key events
 * through the X server (xdotool, XTEST) to the focused e-mail field, one every PAUSE_MS, each sent
 * by an xdotool of its own. A key's time runs to the end of the task after the frame that drew its
 * character (the page's clock, which is the machine's wall clock as the benchmark's is), from
 * when its xdotool started (an upper bound: xdotool's own start counts) and from when it ended (a
 * lower bound: the key went out before). The load of the machine goes with the figures.
 */
describeDesktop('keystroke to character in the desktop window', () => {
  const run = useDesktop();

  it('draws each typed character soon after its key', async () => {
    const d = run.driver();
    await reachLayout(d);
    await d.click('button', '账号');
    await d.click('tab', '注册');
    await d.waitForText('创建账号');
    await d.evaluate(() => {
      const drawn: number[] = [];
      (window as unknown as { __drawn: number[] }).__drawn = drawn;
      addEventListener('input', () => requestAnimationFrame(() => setTimeout(() => drawn.push(Date.now()))), true);
    });
    const field = await d.evaluate(() => {
      const input = document.querySelector<HTMLInputElement>(
        '.auth-dialog form:has(input[placeholder="请输入验证码"]) input[placeholder="请输入邮箱"]',
      );
      const box = input!.getBoundingClientRect();
      return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
    });
    const win = await run.app.mainWindow();
    await run.app.xdotool('windowfocus', '--sync', win);
    await run.app.xdotool('mousemove', '--window', win, String(field.x), String(field.y), 'click', '1');
    await run.app.xdotool('key', 'End');
    const letters = Array.from({ length: KEYS }, (_, i) => 'abcdefghijklmnopqrstuvwxyz'[i % 26]);
    const sent: Array<{ started: number; ended: number }> = [];
    for (const letter of letters) {
      const started = Date.now();
      await run.app.xdotool('key', letter);
      sent.push({ started, ended: Date.now() });
      await new Promise((done) => setTimeout(done, PAUSE_MS));
    }
    // Every key has gone out: each character is drawn once the window has handled its key.
    const drawnAt = await (async () => {
      const deadline = Date.now() + 60_000;
      for (;;) {
        const got = await d.evaluate(() => (window as unknown as { __drawn: number[] }).__drawn);
        if (got.length >= KEYS || Date.now() > deadline) return got;
        await new Promise((done) => setTimeout(done, 200));
      }
    })();
    const load = (await import('node:os')).loadavg()[0].toFixed(1);
    const fromStart = drawnAt.map((at, i) => at - sent[i].started);
    const fromEnd = drawnAt.map((at, i) => at - sent[i].ended);
    const xdotool = sent.map((s) => s.ended - s.started);
    const line = (what: string, values: number[]) =>
      `${what}: median ${percentile(values, 0.5).toFixed(1)} ms, 90th ${percentile(values, 0.9).toFixed(1)} ms, ` +
      `largest ${Math.max(...values).toFixed(1)} ms`;
    console.log(
      `registration form, ${drawnAt.length} keys ${PAUSE_MS} ms apart, load ${load}\n` +
        `${line('keystroke to character drawn, from xdotool started', fromStart)}\n` +
        `${line('keystroke to character drawn, from xdotool ended', fromEnd)}\n` +
        `${line('xdotool itself', xdotool)}`,
    );
    expect(drawnAt.length).toBe(KEYS);
  });
});
