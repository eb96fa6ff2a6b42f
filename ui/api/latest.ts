import { useEffect, useMemo } from 'react';

/**
 * Applies only the answer of the latest request. Lists that load again while
 * an earlier load is still under way (the user switching fast, an account
 * change) would otherwise show whichever answer arrives last.
 */
export interface LatestGate {
  /**
   * Starts `task`; `apply` or `fail` runs only if no later run started and the gate is open.
   * Settles, never failing, once the task's outcome has arrived and was applied or dropped, so
   * that what follows a reload (a notice that it is done) can wait for it.
   */
  run<T>(task: () => Promise<T>, apply: (value: T) => void, fail?: (error: unknown) => void): Promise<void>;
  /** Drops every answer still to come (on unmount). */
  cancel(): void;
}

export function createLatestGate(): LatestGate {
  let generation = 0;
  return {
    run(task, apply, fail) {
      const mine = ++generation;
      let promise: Promise<Parameters<typeof apply>[0]>;
      try {
        promise = task();
      } catch (error) {
        promise = Promise.reject(error);
      }
      return promise.then(
        (value) => {
          if (mine === generation) apply(value);
        },
        (error: unknown) => {
          if (mine === generation) fail?.(error);
        },
      );
    },
    cancel() {
      generation++;
    },
  };
}

/** A gate that lives as long as the component and drops late answers after it unmounts. */
export function useLatestGate(): LatestGate {
  const gate = useMemo(createLatestGate, []);
  useEffect(() => () => gate.cancel(), [gate]);
  return gate;
}
