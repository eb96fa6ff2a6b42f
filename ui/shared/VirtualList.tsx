import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

/** The nearest enclosing element that scrolls vertically, or null. */
export function scrollParentOf(element: HTMLElement | null): HTMLElement | null {
  for (let node = element?.parentElement ?? null; node; node = node.parentElement) {
    const overflow = getComputedStyle(node).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return node;
  }
  return null;
}

interface VirtualListProps<T> {
  items: T[];
  rowHeight: number;
  keyOf: (item: T, index: number) => string;
  render: (item: T, index: number) => ReactNode;
  /** Lists up to this length are drawn whole. */
  windowFrom?: number;
  className?: string;
}

const OVERSCAN = 8;

/**
 * Rows of a fixed height. A long list draws only the rows in and near the view
 * of its scrolling ancestor, so a thousand songs cost as much as a screenful.
 */
export function VirtualList<T>({ items, rowHeight, keyOf, render, windowFrom = 150, className }: VirtualListProps<T>) {
  const ref = useRef<HTMLDivElement>(null);
  const windowed = items.length > windowFrom;
  const [range, setRange] = useState<[number, number]>([0, Math.min(items.length, 40)]);

  useLayoutEffect(() => {
    if (!windowed) return;
    const list = ref.current;
    const scroller = scrollParentOf(list);
    if (!list || !scroller) return;
    const update = () => {
      const top = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
      const first = Math.max(0, Math.floor(-top / rowHeight) - OVERSCAN);
      const last = Math.min(items.length, Math.ceil((scroller.clientHeight - top) / rowHeight) + OVERSCAN);
      setRange((old) => (old[0] === first && old[1] === last ? old : [first, Math.max(first, last)]));
    };
    update();
    scroller.addEventListener('scroll', update, { passive: true });
    window.addEventListener('resize', update);
    return () => {
      scroller.removeEventListener('scroll', update);
      window.removeEventListener('resize', update);
    };
  }, [windowed, items.length, rowHeight]);

  useEffect(() => {
    if (!windowed) setRange([0, items.length]);
  }, [windowed, items.length]);

  if (!windowed) {
    return (
      <div className={className} ref={ref}>
        {items.map((item, index) => (
          <div key={keyOf(item, index)} style={{ height: rowHeight }}>
            {render(item, index)}
          </div>
        ))}
      </div>
    );
  }
  const [first, last] = range;
  return (
    <div
      className={className}
      ref={ref}
      style={{ position: 'relative', height: items.length * rowHeight }}
      data-virtual="true"
    >
      {items.slice(first, last).map((item, offset) => (
        <div
          key={keyOf(item, first + offset)}
          style={{ position: 'absolute', left: 0, right: 0, top: (first + offset) * rowHeight, height: rowHeight }}
        >
          {render(item, first + offset)}
        </div>
      ))}
    </div>
  );
}
