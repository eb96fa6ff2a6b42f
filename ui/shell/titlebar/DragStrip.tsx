import type { MouseEvent } from 'react';
import { useClient } from '../../api';

const ignore = () => {};

/** The empty part of the header that moves the window; a double click maximises or restores it. */
export function DragStrip() {
  const win = useClient().plugins.window;
  function onMouseDown(event: MouseEvent) {
    if (!win || event.button !== 0 || event.buttons !== 1) return;
    if (event.detail === 2) win.toggleMaximize().catch(ignore);
    else win.startDragging().catch(ignore);
  }
  return <div className="drag-strip" data-testid="drag-strip" onMouseDown={onMouseDown} />;
}
