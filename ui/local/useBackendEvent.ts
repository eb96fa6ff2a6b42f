import { useEffect, useRef } from 'react';
import { useClient, type BackendEventName, type EventPayloads } from '../api';

/** Listens to one back-end event while the component is shown; the payload has the event's type. */
export function useBackendEvent<E extends BackendEventName>(event: E, handler: (payload: EventPayloads[E]) => void) {
  const client = useClient();
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    client.plugins
      .listen(event, ({ payload }) => latest.current(payload))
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
