import { act } from 'react';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mount } from '../../testing';
import { VirtualRows } from './VirtualRows';

// The page's layout, which the test document does not have: every box 560 px high, scrolled
// where it was told to be.
const scrolled = new WeakMap<Element, number>();
const saved = {
  clientHeight: Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight'),
  scrollTop: Object.getOwnPropertyDescriptor(Element.prototype, 'scrollTop'),
};
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => 560 });
  Object.defineProperty(Element.prototype, 'scrollTop', {
    configurable: true,
    get(this: Element) {
      return scrolled.get(this) ?? 0;
    },
    set(this: Element, v: number) {
      scrolled.set(this, v);
    },
  });
});
afterAll(() => {
  for (const [proto, name] of [
    [HTMLElement.prototype, 'clientHeight'],
    [Element.prototype, 'scrollTop'],
  ] as const) {
    const before = saved[name];
    if (before) Object.defineProperty(proto, name, before);
    else delete (proto as unknown as Record<string, unknown>)[name];
  }
});

const ROW = 56; // ten rows in view

describe('rows that follow the current one', () => {
  it.each<[string, number, number, number, number | 'kept']>([
    // [case, where the list is scrolled, the current row before, the current row after → scrolled to]
    ['follows a change while the current row is in view', 0, 3, 40, 40 * ROW - 280 + 28],
    ['stays put when the new row is in view already', 0, 3, 4, 'kept'],
    ['stays where the listener scrolled to, away from the current row', 2000 * ROW, 3, 4, 'kept'],
    ['follows from a current row partly in view', 3.5 * ROW, 3, 400, 400 * ROW - 280 + 28],
  ])('%s', async (_name, at, before, after, expected) => {
    const draw = (scrollTo: number) => (
      <VirtualRows count={50_000} rowHeight={ROW} scrollTo={scrollTo} renderRow={(i) => <div key={i}>{i}</div>} />
    );
    const { root, container } = await mount(draw(before));
    const box = container.firstElementChild!;
    await act(async () => {
      box.scrollTop = at;
    });
    await act(async () => root.render(draw(after)));
    expect(box.scrollTop).toBe(expected === 'kept' ? at : expected);
  });

  it('scrolls to the current row when the list opens', async () => {
    const { container } = await mount(
      <VirtualRows count={50_000} rowHeight={ROW} scrollTo={30_000} renderRow={(i) => <div key={i}>{i}</div>} />,
    );
    expect(container.firstElementChild!.scrollTop).toBe(30_000 * ROW - 280 + 28);
  });
});
