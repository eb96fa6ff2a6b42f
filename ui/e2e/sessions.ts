import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import { startDevService, type DevService } from './devService';
import { describeCalls, openSession, type Session, type SessionOptions } from './session';

export interface Sessions {
  /** The suite's development service. */
  service(): DevService;
  /** Opens the test's session against the suite's service; it is closed after the test. */
  open(options?: SessionOptions): Promise<Session>;
}

/**
 * For a suite whose tests each open a session of their own: one development service for the
 * suite, and after each test its session closed, the service reset, and the test failed on any
 * page error the session saw. A failed test prints the page's calls to its host.
 */
export function useSessions(): Sessions {
  let service: DevService | undefined;
  let opened: Session[] = [];

  beforeAll(async () => {
    service = await startDevService();
  });
  afterAll(async () => {
    await service?.stop();
  });
  afterEach(async (context) => {
    const ended = opened;
    opened = [];
    const failed = context.task.result?.state === 'fail';
    for (const session of ended) if (failed) console.log(`${context.task.name}\n${describeCalls(session)}`);
    await Promise.all(ended.map((session) => session.close()));
    await service!.reset();
    expect(ended.flatMap((session) => session.problems)).toEqual([]);
  });

  return {
    service: () => service!,
    async open(options) {
      const session = await openSession(service!.base, options);
      opened.push(session);
      return session;
    },
  };
}
