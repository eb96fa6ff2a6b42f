import { useEffect, useRef } from 'react';
import { useClient } from '../api';

/** Listens to one back-end event while the component is shown. */
export function useBackendEvent<T>(event: string, handler: (payload: T) => void) {
  const client = useClient();
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    client.plugins
      .listen(event, ({ payload }) => latest.current(payload as T))
      .then(
        (unlisten) => {
          if (gone) unlisten();
          else stop = unlisten;
        },
        (error: unknown) => console.warn(`listening to ${event} failed`, error),
      );
    return () => {
      gone = true;
      stop?.();
    };
  }, [client, event]);
}
