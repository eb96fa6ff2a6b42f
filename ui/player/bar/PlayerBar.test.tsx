import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { blankTrack, type PlayerTrack } from '../../api';
import { COVER_PLACEHOLDER } from '../../shared';
import { click, renderPage, settle } from '../../testing';
import { followPresses } from '../engine/loadAhead';
import { PlayerBar } from './PlayerBar';

const twoHours: PlayerTrack = {
  ...blankTrack(),
  id: 'local:/m/long.wav',
  source: 'local',
  title: 'long',
  localPath: '/m/long.wav',
  coverUrl: 'http://127.0.0.1:1/missing.jpg',
};

async function barWith(track: PlayerTrack, position: number, duration: number) {
  const page = await renderPage(<PlayerBar />, {
    handlers: { load_play_queue: () => ({ queue: [], snapshot: null }), save_play_queue: () => null },
  });
  await act(async () =>
    page.stores.player.setState({
      queue: [track],
      currentIndex: 0,
      currentTrack: track,
      currentTime: position,
      duration,
    }),
  );
  await settle();
  return page;
}

const texts = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent);

describe('the player bar', () => {
  it('shows times from an hour on as h:mm:ss, in the bar and in the full-screen player', async () => {
    await barWith(twoHours, 7063, 7200);
    expect(texts('.progress-time')).toEqual(['1:57:43', '2:00:00']);
    await click(document.querySelector('button[aria-label="展开歌曲详情页"]')!);
    expect(texts('.fullscreen-progress > span')).toEqual(['1:57:43', '2:00:00']);
  });

  it('shows the music-note tile for a cover that fails to load, in the bar and in the full-screen player', async () => {
    await barWith(twoHours, 0, 7200);
    await click(document.querySelector('button[aria-label="展开歌曲详情页"]')!);
    const covers = () => [...document.querySelectorAll<HTMLImageElement>('.player-cover img, .fullscreen-player img')];
    expect(covers()).toHaveLength(3); // the bar's, the full-screen backdrop and cover
    await act(async () => {
      for (const img of covers()) img.dispatchEvent(new Event('error'));
    });
    expect(covers().map((img) => img.getAttribute('src'))).toEqual([
      COVER_PLACEHOLDER,
      COVER_PLACEHOLDER,
      COVER_PLACEHOLDER,
    ]);
  });
});

describe('a press on 上一首 or 下一首 loads ahead what the click will play', () => {
  const entry = (n: number): PlayerTrack => ({
    ...twoHours,
    id: `local:/m/${n}.wav`,
    title: `t${n}`,
    localPath: `/m/${n}.wav`,
  });
  const queue = [entry(0), entry(1), entry(2)];

  it.each<[string, number, string, string | null]>([
    ['sequence', 1, '下一首', entry(2).id],
    ['sequence', 1, '上一首', entry(0).id],
    ['repeat_all', 2, '下一首', entry(0).id],
    ['repeat_all', 0, '上一首', entry(2).id],
    ['sequence', 2, '下一首', null], // the last entry: the click stops, nothing new plays
    ['shuffle', 1, '下一首', null], // drawn at the click
  ])('%s at entry %i, %s', async (mode, index, label, expected) => {
    const page = await barWith(queue[index], 0, 10);
    await act(async () => page.stores.player.setState({ queue, currentIndex: index, playMode: mode as 'sequence' }));
    const pressed: string[] = [];
    const stop = followPresses((t) => pressed.push(t.id));
    const button = document.querySelector<HTMLElement>(`button[aria-label="${label}"]`)!;
    await act(async () => button.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0 })));
    stop();
    // The mounted engine ignores a press on the current track itself.
    expect(pressed.filter((id) => id !== queue[index].id)).toEqual(expected ? [expected] : []);
    page.unmount();
  });
});
