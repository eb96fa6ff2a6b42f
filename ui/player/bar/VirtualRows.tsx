import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

interface VirtualRowsProps {
  count: number;
  rowHeight: number;
  renderRow(index: number): ReactNode;
  /**
   * The row to keep in view (-1: none). It is brought into view when it is first given, and when
   * it changes while the row before it was in view: a list scrolled elsewhere stays where it is.
   */
  scrollTo?: number;
  className?: string;
  overscan?: number;
}

/** Rows of one height, of which only those in view (and a few around them) are in the document. */
export function VirtualRows({ count, rowHeight, renderRow, scrollTo = -1, className, overscan = 8 }: VirtualRowsProps) {
  const box = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(600);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    setHeight(el.clientHeight || 600);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setHeight(el.clientHeight || 600));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  // The row kept in view before the latest change (-1: none yet, as when the list opens).
  const followed = useRef(-1);
  useEffect(() => {
    const el = box.current;
    const before = followed.current;
    followed.current = scrollTo;
    if (!el || scrollTo < 0 || scrollTo >= count || before === scrollTo) return;
    const top = (row: number) => row * rowHeight;
    const bottom = el.scrollTop + el.clientHeight;
    const wholly = (row: number) => top(row) >= el.scrollTop && top(row) + rowHeight <= bottom;
    const partly = (row: number) => top(row) + rowHeight > el.scrollTop && top(row) < bottom;
    if (before >= 0 && before < count && !partly(before)) return;
    if (!wholly(scrollTo)) el.scrollTop = Math.max(0, scrollTo * rowHeight - el.clientHeight / 2 + rowHeight / 2);
  }, [scrollTo, count, rowHeight]);

  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const last = Math.min(count, Math.ceil((scrollTop + height) / rowHeight) + overscan);
  const rows: ReactNode[] = [];
  for (let i = first; i < last; i++) rows.push(renderRow(i));

  return (
    <div
      ref={box}
      className={className}
      style={{ overflowY: 'auto', flex: 1, minHeight: 0 }}
      onScroll={(e) => setScrollTop(e.currentTarget.scrollTop)}
    >
      <div style={{ height: count * rowHeight, position: 'relative' }}>
        <div style={{ position: 'absolute', top: first * rowHeight, left: 0, right: 0 }}>{rows}</div>
      </div>
    </div>
  );
}
