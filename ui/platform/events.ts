/** Events that the back end pushes to the page. */
export const BACKEND_EVENTS = {
  musicScanProgress: 'music-scan-progress',
  musicCacheProgress: 'music-cache-progress',
  /** Progress of an update's download: {rid, event, data}. */
  updateDownload: 'quillora://update-download',
} as const;

export type BackendEventName = (typeof BACKEND_EVENTS)[keyof typeof BACKEND_EVENTS];
