import { useCallback, useEffect, useRef, useState } from 'react';
import type { AnswerOf, CallArgs, OwnCommand } from './client';
import { useClient } from './context';

export interface CommandState<C extends OwnCommand> {
  /** The answer of the latest call; undefined before the first answer and after a failure or `reset`. */
  data: AnswerOf<C> | undefined;
  /** A call is under way whose outcome will still be applied. */
  loading: boolean;
  /** The rejection of the latest call, or null. */
  error: unknown;
  /** Calls the command. Only the latest call's outcome is applied: one started before it is dropped. */
  run: (...args: CallArgs<C>) => void;
  /** Drops every outcome still to come and forgets the answer (the list a page shows no longer applies). */
  reset: () => void;
}

export interface CommandOptions {
  /** Called with the latest call's rejection, once, when it arrives. */
  onError?: (error: unknown) => void;
}

/**
 * One command as a page uses it: its loading, error and latest answer. A page that loads again
 * while an earlier load is still under way (the user switching fast, an account change) would
 * otherwise show whichever answer arrives last; an answer arriving after the page is gone is
 * dropped.
 */
export function useCommand<C extends OwnCommand>(command: C, options: CommandOptions = {}): CommandState<C> {
  const client = useClient();
  const [state, setState] = useState<{ data: AnswerOf<C> | undefined; loading: boolean; error: unknown }>({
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

  const run = useCallback(
    (...args: CallArgs<C>) => {
      const mine = ++generation.current;
      setState((s) => ({ ...s, loading: true, error: null }));
      let answer: Promise<AnswerOf<C>>;
      try {
        answer = client.call(command, ...args);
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
    },
    [client, command],
  );

  const reset = useCallback(() => {
    generation.current++;
    setState({ data: undefined, loading: false, error: null });
  }, []);

  return { ...state, run, reset };
}
