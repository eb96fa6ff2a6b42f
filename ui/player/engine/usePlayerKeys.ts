import { useEffect } from 'react';
import { useStores } from '../../stores';
import { windowKeyAction } from './hostControls';

/** Space, Ctrl+Left and Ctrl+Right act on the player anywhere in the window but in text fields. */
export function usePlayerKeys(): void {
  const { player } = useStores();
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const state = player.getState();
      const action = windowKeyAction(e, state.currentTrack !== null);
      if (!action) return;
      e.preventDefault();
      if (action === 'toggle') state.togglePlay();
      else if (action === 'previous') state.playPrevious();
      else state.playNext();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [player]);
}
