import { useCallback, useRef, useState } from 'react';
import type { AnswerOf, CallArgs, OwnCommand } from './client';
import { useClient } from './context';
import { useLatestGate } from './latest';

export interface CallState<T> {
  /**
   * The answer of the latest call; undefined before the first answer, after `reset`, and after a
   * failure unless `keepOnError` is set.
   */
  data: T | undefined;
  /** A call is under way whose outcome will still be applied. */
  loading: boolean;
  /** The rejection of the latest call, or null. */
  error: unknown;
  /** Drops every outcome still to come and forgets the answer (the list a page shows no longer applies). */
  reset: () => void;
}

export interface CommandState<C extends OwnCommand> extends CallState<AnswerOf<C>> {
  /**
   * Calls the command. Only the latest call's outcome is applied: one started before it is dropped.
   * Settles once this call's outcome has arrived (applied or dropped), never failing.
   */
  run: (...args: CallArgs<C>) => Promise<void>;
}

export interface LoadState<T> extends CallState<T> {
  /**
   * Starts a load through the typed client (a command of several, or a page of a list joined to
   * the pages before it). Only the latest load's outcome is applied: one started before it is dropped.
   * Settles once this load's outcome has arrived (applied or dropped), never failing: what follows a
   * reload (the notice that a scan is done) waits for it.
   */
  run: (load: () => Promise<T>) => Promise<void>;
}

export interface CommandOptions {
  /** Called with the latest call's rejection, once, when it arrives. */
  onError?: (error: unknown) => void;
  /**
   * A failure leaves the answer before it in place, as a list on screen that fails to load again
   * keeps its rows; without it a failure forgets the answer.
   */
  keepOnError?: boolean;
}

/**
 * The loading, error and latest answer of what a view loads. A view that loads again while an
 * earlier load is still under way (the user switching fast, an account change) would otherwise
 * show whichever answer arrives last; an answer arriving after the view is gone is dropped.
 */
export function useLoad<T>(options: CommandOptions = {}): LoadState<T> {
  const [state, setState] = useState<{ data: T | undefined; loading: boolean; error: unknown }>({
    data: undefined,
    loading: false,
    error: null,
  });
  const gate = useLatestGate();
  const latestOptions = useRef(options);
  latestOptions.current = options;

  const run = useCallback(
    (load: () => Promise<T>) => {
      setState((s) => ({ ...s, loading: true, error: null }));
      return gate.run(
        load,
        (data) => setState({ data, loading: false, error: null }),
        (error) => {
          const { keepOnError, onError } = latestOptions.current;
          setState((s) => ({ data: keepOnError ? s.data : undefined, loading: false, error }));
          onError?.(error);
        },
      );
    },
    [gate],
  );

  const reset = useCallback(() => {
    gate.cancel();
    setState({ data: undefined, loading: false, error: null });
  }, [gate]);

  return { ...state, run, reset };
}

/** One command as a view uses it: `run` calls it, the state is `useLoad`'s. */
export function useCommand<C extends OwnCommand>(command: C, options: CommandOptions = {}): CommandState<C> {
  const client = useClient();
  const load = useLoad<AnswerOf<C>>(options);
  const start = load.run;
  const run = useCallback(
    (...args: CallArgs<C>) => start(() => client.call(command, ...args)),
    [start, client, command],
  );
  return { ...load, run };
}
