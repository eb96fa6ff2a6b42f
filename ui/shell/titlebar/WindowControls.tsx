import { useCallback, useEffect, useRef, useState } from 'react';
import { Tooltip } from 'antd';
import { useClient } from '../../api';
import { CloseIcon, MaximizeIcon, MinimizeIcon, RestoreIcon } from './icons';

const ignore = () => {};

/** Minimise, maximise/restore and close of the frameless window. */
export function WindowControls() {
  const win = useClient().plugins.window;
  const [maximized, setMaximized] = useState(false);
  const mounted = useRef(false);
  const refresh = useCallback(() => {
    win?.isMaximized().then((value) => {
      if (mounted.current) setMaximized(value);
    }, ignore);
  }, [win]);

  useEffect(() => {
    if (!win) return;
    let active = true;
    mounted.current = true;
    let unlisten: (() => void) | null = null;
    refresh();
    win.onResized(refresh).then((stop) => {
      if (active) unlisten = stop;
      else stop();
    }, ignore);
    return () => {
      active = false;
      mounted.current = false;
      unlisten?.();
    };
  }, [win, refresh]);

  const maximizeLabel = maximized ? '还原' : '最大化';
  return (
    <div className="window-controls">
      <Tooltip title="最小化">
        <button
          type="button"
          aria-label="最小化"
          className="window-control"
          onClick={() => win?.minimize().catch(ignore)}
        >
          <MinimizeIcon />
        </button>
      </Tooltip>
      <Tooltip title={maximizeLabel}>
        <button
          type="button"
          aria-label={maximizeLabel}
          data-maximized={maximized}
          className="window-control"
          onClick={() => win?.toggleMaximize().catch(ignore)}
        >
          {maximized ? <RestoreIcon /> : <MaximizeIcon />}
        </button>
      </Tooltip>
      <Tooltip title="关闭">
        <button
          type="button"
          aria-label="关闭"
          className="window-control window-control-close"
          onClick={() => win?.close().catch(ignore)}
        >
          <CloseIcon />
        </button>
      </Tooltip>
    </div>
  );
}
