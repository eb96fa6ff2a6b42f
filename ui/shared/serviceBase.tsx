import { createContext, useContext } from 'react';

/** The online service's base address, for addresses it gives relative to itself. */
export const ServiceBaseContext = createContext<string | null>(null);

export function useServiceBase(): string | null {
  return useContext(ServiceBaseContext);
}
