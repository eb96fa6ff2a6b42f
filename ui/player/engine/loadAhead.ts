// The page's way to tell the mounted player engine which track the listener is about to choose,
// so that it starts loading before the click arrives (see PlayerEngine.loadAhead). Buttons that
// play a track call `pressedToPlay` when the pointer goes down on them.

import type { PointerEvent } from 'react';
import type { PlayerTrack } from '../../api';

let target: ((track: PlayerTrack) => void) | null = null;

/** Gives the presses to `load` until the returned function is called. */
export function followPresses(load: (track: PlayerTrack) => void): () => void {
  target = load;
  return () => {
    if (target === load) target = null;
  };
}

/** The pointer went down on a button that plays `track`: only the primary button's press counts. */
export function pressedToPlay(event: Pick<PointerEvent, 'button'>, track: PlayerTrack | null | undefined): void {
  if (event.button === 0 && track) target?.(track);
}
