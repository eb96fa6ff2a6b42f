import { act } from 'react';
import { expect, it } from 'vitest';
import { renderPage, settleUntil } from '../../testing';
import type { PlayerTrack } from '../../api';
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
