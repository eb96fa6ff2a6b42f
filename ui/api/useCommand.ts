import { useCallback, useEffect, useRef, useState } from 'react';
import type { AnswerOf, CallArgs, OwnCommand } from './client';
import { useClient } from './context';

export interface CallState<T> {
  /** The answer of the latest call; undefined before the first answer and after a failure or `reset`. */
  data: T | undefined;
  /** A call is under way whose outcome will still be applied. */
  loading: boolean;
  /** The rejection of the latest call, or null. */
  error: unknown;
  /** Drops every outcome still to come and forgets the answer (the list a page shows no longer applies). */
  reset: () => void;
}

export interface CommandState<C extends OwnCommand> extends CallState<AnswerOf<C>> {
  /** Calls the command. Only the latest call's outcome is applied: one started before it is dropped. */
  run: (...args: CallArgs<C>) => void;
}

export interface LoadState<T> extends CallState<T> {
  /**
   * Starts a load through the typed client (a command of several, or a page of a list joined to
   * the pages before it). Only the latest load's outcome is applied: one started before it is dropped.
   */
  run: (load: () => Promise<T>) => void;
}

export interface CommandOptions {
  /** Called with the latest call's rejection, once, when it arrives. */
  onError?: (error: unknown) => void;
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
  const generation = useRef(0);
  const onError = useRef(options.onError);
  onError.current = options.onError;
  useEffect(
    () => () => {
      generation.current++;
    },
    [],
  );

  const run = useCallback((load: () => Promise<T>) => {
    const mine = ++generation.current;
    setState((s) => ({ ...s, loading: true, error: null }));
    let answer: Promise<T>;
    try {
      answer = load();
    } catch (error) {
      answer = Promise.reject(error);
    }
    answer.then(
      (data) => {
        if (mine === generation.current) setState({ data, loading: false, error: null });
      },
      (error: unknown) => {
        if (mine !== generation.current) return;
        setState({ data: undefined, loading: false, error });
        onError.current?.(error);
      },
    );
  }, []);

  const reset = useCallback(() => {
    generation.current++;
    setState({ data: undefined, loading: false, error: null });
  }, []);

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
