import type { DownloadEvent } from '../../api';

export type UpdatePhase = 'found' | 'downloading' | 'downloaded';

export interface DownloadState {
  phase: UpdatePhase;
  percent: number;
  received: number;
  total: number;
}

export const FOUND: DownloadState = { phase: 'found', percent: 0, received: 0, total: 0 };
export const DOWNLOAD_START: DownloadState = { phase: 'downloading', percent: 0, received: 0, total: 0 };

/** The dialog's state after one step of the download. */
export function applyDownloadEvent(state: DownloadState, step: DownloadEvent): DownloadState {
  switch (step.event) {
    case 'Started':
      return step.data.contentLength ? { ...state, total: step.data.contentLength } : state;
    case 'Progress': {
      const received = state.received + step.data.chunkLength;
      const percent = state.total > 0 ? Math.round((received / state.total) * 100) : state.percent;
      return { ...state, received, percent };
    }
    case 'Finished':
      // All bytes are in, but the package is checked only after this: the dialog says
      // "downloaded" once the installation call has returned.
      return { ...state, percent: 100 };
  }
}
