import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, expect } from 'vitest';
import { startDevService, type DevService } from './devService';
import type { Driver } from './driver';
import { screenshotDir } from './playwrightDriver';
import { waitForBridge } from './scenarios/bridge';
import type { DialogCall, ProgramRun } from './scenarios/run';
import { describeCalls, openSession, type Session } from './session';

/**
 * The browser host with Chromium for one suite, as the scenarios see a
 * program: its own development service and per-user folders that a relaunch
 * keeps. Started before the suite's tests, ended after them.
 */
export function useBrowserHost(): ProgramRun {
  const root = mkdtempSync(join(tmpdir(), 'quillora-e2e-run-'));
  let service: DevService | undefined;
  let session: Session | undefined;
  // The page errors of the sessions the current test closed (a relaunch), of the session open
  // now from the test's start, and the errors the test said it causes.
  let closedProblems: string[] = [];
  let problemsBefore = 0;
  let allowed: RegExp[] = [];
  const testProblems = () => [...closedProblems, ...(session?.problems.slice(problemsBefore) ?? [])];

  async function open() {
    session = await openSession(service!.base, { root });
    await waitForBridge(session.driver);
  }

  const run: ProgramRun = {
    driver: () => session!.driver as Driver,
    service: () => service!,
    ended: () => session!.host.exited,
    async relaunch() {
      closedProblems = testProblems();
      problemsBefore = 0;
      await session?.close();
      await open();
      return session!.driver;
    },
    screenshotPath: (name) => resolve(screenshotDir, `${name}.png`),
    allowPageErrors: (pattern) => allowed.push(pattern),
    // The browser host's scripted dialogs, through its test routes.
    dialogs: {
      async answer(answers) {
        const reply = await session!.testRoute('/__test/dialog/answers', {
          method: 'POST',
          body: JSON.stringify(answers),
        });
        if (!reply.ok) throw new Error(`the dialog answers were refused: ${reply.status}`);
      },
      async calls() {
        const { calls } = (await (await session!.testRoute('/__test/plugins')).json()) as {
          calls: DialogCall[];
        };
        return calls.filter((c) => c.kind.startsWith('dialog.'));
      },
    },
  };

  beforeAll(async () => {
    service = await startDevService();
    await open();
  });

  beforeEach(() => {
    closedProblems = [];
    problemsBefore = session?.problems.length ?? 0;
    allowed = [];
  });

  // A failed test leaves a picture of how the page looked, and the page's calls to its host, for
  // a look afterwards; a test passes only without page errors it did not cause on purpose.
  afterEach(async (context) => {
    if (context.task.result?.state === 'fail' && session) {
      const name = context.task.name.replace(/[^\p{L}\p{N}]+/gu, '-').slice(0, 60);
      await session.driver.screenshot(resolve(screenshotDir, `failed-${name}.png`)).catch(() => undefined);
      console.log(`${context.task.name}\n${describeCalls(session)}`);
    }
    expect(testProblems().filter((problem) => !allowed.some((pattern) => pattern.test(problem)))).toEqual([]);
  });

  afterAll(async () => {
    await session?.close();
    await service?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  return run;
}
