/** Events that the back end pushes to the page. */
export const BACKEND_EVENTS = {
  musicScanProgress: 'music-scan-progress',
  musicCacheProgress: 'music-cache-progress',
} as const;

export type BackendEventName = (typeof BACKEND_EVENTS)[keyof typeof BACKEND_EVENTS];
