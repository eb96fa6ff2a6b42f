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
export type { MediaControlRequest, MediaControls, MediaControlsState } from '../platform';
export * from './track';
export type * from './types';
export { createFakeClient, type FakeCall, type FakeHandler } from './fakeClient';
