import { act } from 'react';
import { createHashRouter, RouterProvider } from 'react-router-dom';
import { expect, it } from 'vitest';
import { mount, settleUntil } from '../../testing';
import { HistoryButtons } from './HistoryButtons';

const usable = () =>
  Object.fromEntries(
    [...document.querySelectorAll('button')].map((b) => [b.getAttribute('aria-label'), !b.disabled] as const),
  );

it('offers "前进" only when the page went back, and not after a new entry', async () => {
  // The tab held entries before the page: the window's history counts them, the page cannot go there.
  window.history.pushState(null, '', '#/elsewhere');
  window.history.pushState(null, '', '#/');
  const router = createHashRouter([{ path: '*', element: <HistoryButtons /> }]);
  await mount(<RouterProvider router={router} />);
  expect(usable()).toEqual({ 后退: false, 前进: false });

  await act(() => router.navigate('/music-hall'));
  await act(() => router.navigate('/favorites'));
  expect(usable()).toEqual({ 后退: true, 前进: false });

  await act(() => router.navigate(-1));
  await settleUntil(() => usable().前进, 'the forward entry');
  expect(usable()).toEqual({ 后退: true, 前进: true });
  await act(() => router.navigate(-1));
  await settleUntil(() => !usable().后退, 'the first entry');
  expect(usable()).toEqual({ 后退: false, 前进: true });
  await act(() => router.navigate(1));
  await settleUntil(() => usable().后退, 'the entry ahead');
  expect(usable()).toEqual({ 后退: true, 前进: true });

  // A new entry drops the ones ahead of it.
  await act(() => router.navigate('/history'));
  expect(usable()).toEqual({ 后退: true, 前进: false });
  // Replacing an entry keeps them.
  await act(() => router.navigate(-1));
  await settleUntil(() => usable().前进, 'the forward entry');
  await act(() => router.navigate('/storage', { replace: true }));
  expect(usable()).toEqual({ 后退: true, 前进: true });
});
