import { useEffect, useRef, useState } from 'react';
import { usePlayer } from '../../stores';
import { formatTime } from './time';

interface ProgressLineProps {
  disabled: boolean;
  /** Called once, on release, with the position chosen. */
  onSeek(seconds: number): void;
}

/**
 * The bar's position line. A drag holds its own value until the button is released, so the
 * position follows the pointer without a seek (or a command) per movement.
 *
 * It reads the position from the store itself: the element's time updates (about four a second)
 * then draw this line alone, not the whole bar with its drawers. The played part moves without a
 * transition, so a playing song draws a frame per time update and none between them.
 */
export function ProgressLine({ disabled, onSeek }: ProgressLineProps) {
  const currentTime = usePlayer((s) => s.currentTime);
  const duration = usePlayer((s) => s.duration);
  const line = useRef<HTMLDivElement>(null);
  const [dragShare, setDragShare] = useState<number | null>(null);
  const [hover, setHover] = useState(false);
  const usable = !disabled && duration > 0;

  const shareAt = (clientX: number) => {
    const rect = line.current?.getBoundingClientRect();
    if (!rect || rect.width <= 0) return 0;
    return Math.min(1, Math.max(0, (clientX - rect.left) / rect.width));
  };

  useEffect(() => {
    if (dragShare === null) return;
    const move = (e: PointerEvent) => setDragShare(shareAt(e.clientX));
    const up = (e: PointerEvent) => {
      const share = shareAt(e.clientX);
      setDragShare(null);
      onSeek(share * duration);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up, { once: true });
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    // The listeners follow one drag: they are added when it starts, not on every move.
  }, [dragShare === null, duration, onSeek]);

  const played = dragShare ?? (duration > 0 ? Math.min(1, currentTime / duration) : 0);
  const active = usable && (hover || dragShare !== null);
  return (
    <div className="progress" data-disabled={!usable || undefined}>
      <span className="progress-time" data-dragging={dragShare !== null || undefined}>
        {formatTime(dragShare !== null ? dragShare * duration : currentTime)}
      </span>
      <div
        ref={line}
        className="progress-line"
        data-active={active || undefined}
        role="slider"
        aria-label="播放进度"
        aria-valuemin={0}
        aria-valuemax={Math.round(duration)}
        aria-valuenow={Math.round(dragShare !== null ? dragShare * duration : currentTime)}
        aria-disabled={!usable}
        tabIndex={usable ? 0 : -1}
        onPointerEnter={() => setHover(true)}
        onPointerLeave={() => setHover(false)}
        onPointerDown={(e) => {
          if (!usable || e.button !== 0) return;
          e.preventDefault();
          setDragShare(shareAt(e.clientX));
        }}
        onKeyDown={(e) => {
          if (!usable) return;
          if (e.key === 'ArrowRight') onSeek(Math.min(duration, currentTime + 5));
          if (e.key === 'ArrowLeft') onSeek(Math.max(0, currentTime - 5));
        }}
      >
        <div className="progress-track">
          <div className="progress-played" style={{ width: `${played * 100}%` }} />
        </div>
        {active && <div className="progress-knob" style={{ left: `${played * 100}%` }} />}
      </div>
      <span className="progress-time">{formatTime(duration)}</span>
    </div>
  );
}
