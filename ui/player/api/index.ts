export {
  createClient,
  pageClient,
  getErrorMessage,
  parseCommandError,
  type ArgsOf,
  type Client,
  type OwnCommand,
} from './client';
export { ClientProvider, useClient } from './context';
export * from './track';
export type * from './types';
export { createFakeClient, type FakeCall, type FakeHandler } from './fakeClient';
