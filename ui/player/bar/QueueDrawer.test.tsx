import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { renderPage, settleUntil } from '../../testing';
import type { PlayerTrack } from '../../api';
import { followPresses } from '../engine/loadAhead';
import { QueueDrawer } from './QueueDrawer';

const track = (id: string): PlayerTrack =>
  ({ id, title: id, source: 'local', artistName: null, album: null }) as unknown as PlayerTrack;

it('closes on Escape, also while a tooltip of one of its rows shows', { timeout: 20_000 }, async () => {
  let closed = 0;
  const page = await renderPage([{ path: '*', element: <QueueDrawer open onClose={() => closed++} /> }]);
  await act(async () => page.stores.player.setState({ queue: [track('a'), track('b')], currentIndex: 0 }));
  await settleUntil(() => document.querySelectorAll('[data-testid="queue-row"]').length > 0, 'the rows');
  expect(document.querySelectorAll('[data-testid="queue-row"]').length).toBeGreaterThan(0);
  const play = document.querySelector<HTMLElement>('[data-testid="queue-row"] button[aria-label="播放"]')!;
  await act(async () => {
    play.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    play.dispatchEvent(new MouseEvent('mouseenter', { bubbles: false }));
  });
  await settleUntil(() => document.querySelector('.ant-tooltip')?.textContent === '播放', 'the tooltip');
  expect(document.querySelector('.ant-tooltip')?.textContent).toBe('播放');
  await act(async () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
  expect(closed).toBe(1);
  page.unmount();
});

describe('the rows', () => {
  const rows = () => [...document.querySelectorAll<HTMLElement>('[data-testid="queue-row"]')];
  const titles = (page: Awaited<ReturnType<typeof renderPage>>) => page.stores.player.getState().queue.map((t) => t.id);
  /** A drag event as the web view sends it, with the little of dataTransfer the rows use. */
  const drag = (type: string, target: HTMLElement) => {
    const event = Object.assign(new Event(type, { bubbles: true, cancelable: true }), {
      dataTransfer: { setData() {}, effectAllowed: '', dropEffect: '' },
    });
    target.dispatchEvent(event);
  };
  const open = async () => {
    const page = await renderPage([{ path: '*', element: <QueueDrawer open onClose={() => undefined} /> }]);
    await act(async () =>
      page.stores.player.setState({
        queue: ['a', 'b', 'c', 'd'].map(track),
        currentIndex: 1,
        currentTrack: track('b'),
      }),
    );
    await settleUntil(() => rows().length === 4, 'the rows');
    return page;
  };

  it.each<[string, number, number, string[], number]>([
    ['down past the current entry', 0, 2, ['b', 'c', 'a', 'd'], 0],
    ['up over the current entry', 3, 0, ['d', 'a', 'b', 'c'], 2],
    ['the current entry itself', 1, 3, ['a', 'c', 'd', 'b'], 3],
    ['onto itself: nothing changes', 2, 2, ['a', 'b', 'c', 'd'], 1],
  ])('a row dragged %s', { timeout: 20_000 }, async (_, source, target, order, current) => {
    const page = await open();
    await act(async () => {
      drag('dragstart', rows()[source]);
      drag('dragover', rows()[target]);
      drag('drop', rows()[target]);
      drag('dragend', rows()[source]);
    });
    expect(titles(page)).toEqual(order);
    expect(page.stores.player.getState().currentIndex).toBe(current);
    expect(rows().filter((r) => r.dataset.dragging)).toEqual([]);
    page.unmount();
  });

  it.each<[string, number, string[]]>([
    ['the primary button loads the track ahead', 0, ['c']],
    ['another button does not', 2, []],
  ])('a press on a play button: %s', { timeout: 20_000 }, async (_, button, loaded) => {
    const page = await open();
    const pressed: string[] = [];
    const stop = followPresses((t) => pressed.push(t.id));
    const play = rows()[2].querySelector<HTMLElement>('button[aria-label="播放"]')!;
    await act(async () => play.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button })));
    expect(pressed).toEqual(loaded);
    expect(page.stores.player.getState().currentIndex).toBe(1); // only the click chooses
    await act(async () => play.click());
    expect(page.stores.player.getState().currentTrack?.id).toBe('c');
    stop();
    page.unmount();
  });
});
