import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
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
      <WindowControl label="最小化" onClick={() => win?.minimize().catch(ignore)}>
        <MinimizeIcon />
      </WindowControl>
      <WindowControl label={maximizeLabel} maximized={maximized} onClick={() => win?.toggleMaximize().catch(ignore)}>
        {maximized ? <RestoreIcon /> : <MaximizeIcon />}
      </WindowControl>
      <WindowControl label="关闭" close onClick={() => win?.close().catch(ignore)}>
        <CloseIcon />
      </WindowControl>
    </div>
  );
}

/**
 * One button with its tooltip. A click takes the window away from under the pointer (minimised,
 * hidden to the tray, or resized), so no pointer-leave ever closes the tooltip: the click closes
 * it, and so does the page being hidden, before the window shows again.
 */
function WindowControl({
  label,
  maximized,
  close = false,
  onClick,
  children,
}: {
  label: string;
  maximized?: boolean;
  close?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  const [tip, setTip] = useState(false);
  useEffect(() => {
    const hidden = () => {
      if (document.visibilityState === 'hidden') setTip(false);
    };
    document.addEventListener('visibilitychange', hidden);
    return () => document.removeEventListener('visibilitychange', hidden);
  }, []);
  return (
    <Tooltip title={label} open={tip} onOpenChange={setTip}>
      <button
        type="button"
        aria-label={label}
        data-maximized={maximized}
        className={close ? 'window-control window-control-close' : 'window-control'}
        onClick={() => {
          setTip(false);
          onClick();
        }}
      >
        {children}
      </button>
    </Tooltip>
  );
}
