import { useState, type ReactNode } from 'react';

/**
 * Draws `children` from the first time `open` holds, and keeps them drawn after that. A dialog or
 * drawer that was never opened costs the page's first frame nothing; once opened it stays
 * mounted, so it can play its closing animation and keeps what was typed into it.
 */
export function OnceOpened({ open, children }: { open: boolean; children: ReactNode }) {
  const [opened, setOpened] = useState(open);
  // Set during render, so the first open draws the dialog in the same frame.
  if (open && !opened) setOpened(true);
  return opened || open ? children : null;
}
