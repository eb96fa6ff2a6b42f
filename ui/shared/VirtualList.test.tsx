import { act } from 'react';
import { expect, it } from 'vitest';
import { mount } from '../testing';
import { VirtualList } from './VirtualList';

const rect = (top: number) =>
  ({ top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON() {} }) as DOMRect;

it.each([
  [100, 100, 0, 100],
  [1000, 18, 0, 18],
])('of %i rows draws %i, from row %i', async (count, drawn, first) => {
  const scroller = document.createElement('div');
  scroller.style.overflowY = 'auto';
  Object.defineProperty(scroller, 'clientHeight', { value: 560 });
  document.body.append(scroller);
  const items = Array.from({ length: count }, (_, i) => `song ${i}`);
  await mount(
    <VirtualList items={items} rowHeight={56} keyOf={(s) => s} render={(s) => <span className="row">{s}</span>} />,
    { into: scroller },
  );
  const shown = () => [...scroller.querySelectorAll('.row')].map((r) => r.textContent);
  expect(shown()).toHaveLength(drawn);
  expect(shown()[0]).toBe(`song ${first}`);
  expect(shown()).toContain(`song ${Math.min(count, 9) - 1}`);
});

it('moves its window with the scrolling ancestor and keeps the full height', async () => {
  const scroller = document.createElement('div');
  scroller.style.overflowY = 'auto';
  Object.defineProperty(scroller, 'clientHeight', { value: 560 });
  document.body.append(scroller);
  const items = Array.from({ length: 1000 }, (_, i) => `song ${i}`);
  await mount(
    <VirtualList items={items} rowHeight={56} keyOf={(s) => s} render={(s) => <span className="row">{s}</span>} />,
    { into: scroller },
  );
  const list = scroller.firstElementChild as HTMLElement;
  expect(list.style.height).toBe(`${1000 * 56}px`);
  // 100 rows scrolled past: the list's top sits 5,600 pixels above the view.
  list.getBoundingClientRect = () => rect(-5600);
  await act(async () => scroller.dispatchEvent(new Event('scroll')));
  const shown = [...scroller.querySelectorAll('.row')].map((r) => r.textContent);
  expect(shown[0]).toBe('song 92');
  expect(shown).toContain('song 100');
  expect(shown).toContain('song 109');
  expect(shown.length).toBeLessThan(30);
});
