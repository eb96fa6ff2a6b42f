// Test helpers, for the unit tests only: the lint rule keeps every other file from importing them.
export { deferred } from './deferred';
export { createFakeClient, type FakeCall, type FakeHandler } from './fakeClient';
export {
  bodyText,
  buttonNamed,
  byText,
  click,
  mount,
  renderPage,
  settle,
  settleUntil,
  type,
  type PageOptions,
  type RenderedPage,
} from './render';
