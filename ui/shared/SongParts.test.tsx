import { act } from 'react';
import { expect, it } from 'vitest';
import { click, mount, settleUntil } from '../testing';
import { SongAlbum, SongArtist, SongPlay, SongPos, SongRow, SongTitle } from './SongParts';

it('fills the cells of a song row, service text as text, with the fallbacks for missing names', async () => {
  const { container } = await mount(
    <SongRow columns="1fr">
      <SongPos index={0} />
      <SongTitle title="<b>晚风</b>" artist={null} />
      <SongArtist name="" />
      <SongAlbum name={null} />
    </SongRow>,
  );
  expect([...container.querySelectorAll('.song-row > span')].map((c) => [c.className, c.textContent])).toEqual([
    ['pos', '1'],
    ['', '<b>晚风</b>未知歌手'],
    ['cell dim', '未知歌手'],
    ['cell dim', '-'],
  ]);
  expect(container.querySelector('b')).toBeNull();
});

it.each([
  [0, false, 'pos'],
  [0, true, 'pos top'],
  [2, true, 'pos top'],
  [3, true, 'pos'],
])('places row %i (ranked: %s) as "%s"', async (index, ranked, className) => {
  const { container } = await mount(<SongPos index={index} ranked={ranked} />);
  expect(container.firstElementChild!.className).toBe(className);
  expect(container.textContent).toBe(String(index + 1));
});

it('plays from its button without the click reaching the row, and names itself in its tooltip', async () => {
  const seen: string[] = [];
  const { container } = await mount(
    <SongRow columns="1fr" onClick={() => seen.push('row')}>
      <SongPlay tooltip onPlay={() => seen.push('play')} />
    </SongRow>,
  );
  const button = container.querySelector<HTMLButtonElement>('button[aria-label="播放"]')!;
  await click(button);
  expect(seen).toEqual(['play']);
  await act(async () => button.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));
  await settleUntil(() => document.querySelector('.ant-tooltip')?.textContent === '播放', 'the tooltip');
  expect(document.querySelector('.ant-tooltip')?.textContent).toBe('播放');
});
