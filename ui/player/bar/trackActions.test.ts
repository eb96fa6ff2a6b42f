import { describe, expect, it } from 'vitest';
import { blankTrack, type MusicTrack, type PlayerTrack } from '../../api';
import { createFakeClient, type FakeHandler } from '../../testing';
import { createAuthStore, createPlayerStore } from '../../stores';
import * as rules from '../../stores';
import { cacheTrack, syncFavoriteFlag, toggleFavorite, type ActionDeps } from './trackActions';

const signedIn = { loggedIn: true, userName: 'ada', accessToken: 't', expireAt: null, scope: null };

/** A song of the home page: its service id and its address, never stored in the back end. */
const homeSong: PlayerTrack = {
  ...blankTrack(),
  id: 'cloud:1001',
  source: 'cloud',
  remoteId: '1001',
  title: '春日序曲',
  artistName: '林晓',
  duration: 3,
  audioUrl: 'http://127.0.0.1:5504/resource/audio/1001.wav',
};

/** A song of the favourites page: known by its id only, with the heart the list gave it. */
const favouriteSong: PlayerTrack = {
  ...blankTrack(),
  id: 'cloud:1002',
  source: 'cloud',
  remoteId: '1002',
  title: '夜空中的灯塔',
  isFavorited: true,
  resolveCandidate: {
    id: null,
    name: '夜空中的灯塔',
    artistName: null,
    album: null,
    duration: null,
    coverUrl: null,
    audioUrl: '/music/1002',
  },
};

const preparedRow = (id: string, extra: Partial<MusicTrack> = {}): MusicTrack => ({
  ...blankTrack(),
  id,
  source: 'cloud',
  remoteId: id.slice('cloud:'.length),
  title: 'prepared',
  audioUrl: `http://127.0.0.1:5504/resource/audio/${id.slice(6)}.wav`,
  lyric: '[00:00.00]la',
  isFavorited: false, // the preparation is anonymous
  createdAt: 'now',
  updatedAt: 'now',
  ...extra,
});

function setup(handlers: Record<string, FakeHandler>, current: PlayerTrack) {
  const fake = createFakeClient(handlers);
  const player = createPlayerStore();
  player.setState(rules.playTrack(player.getState(), current, [current]));
  const auth = createAuthStore({ client: fake.client, syncHistory: async () => {} });
  auth.setState({ accountState: signedIn, loaded: true });
  const notices: string[] = [];
  const deps: ActionDeps = {
    client: fake.client,
    player,
    auth,
    notice: {
      success: (t) => notices.push(`ok ${t}`),
      warning: (t) => notices.push(`warn ${t}`),
      error: (t) => notices.push(`error ${t}`),
    },
  };
  return { fake, player, deps, notices, current: () => player.getState().currentTrack! };
}

describe('caching the current song', () => {
  it('prepares a song that came with an address first, then caches the stored track, keeping the heart', async () => {
    const { fake, deps, notices, current } = setup(
      {
        prepare_cloud_track: () => preparedRow('cloud:1001'),
        cache_cloud_track: ({ trackId }) =>
          trackId === 'cloud:1001'
            ? { ...preparedRow('cloud:1001'), localPath: '/cache/春日序曲.wav' }
            : Promise.reject({ code: 'NOT_FOUND', message: `未找到: 歌曲不存在: ${String(trackId)}` }),
      },
      { ...homeSong, isFavorited: true },
    );
    await cacheTrack(deps, current());
    expect(notices).toEqual([]);
    expect(fake.names()).toEqual(['prepare_cloud_track', 'cache_cloud_track']);
    expect(fake.calls[0].args.candidate).toMatchObject({ name: '春日序曲', audioUrl: homeSong.audioUrl });
    expect(current()).toMatchObject({ id: 'cloud:1001', localPath: '/cache/春日序曲.wav', isFavorited: true });
  });

  it('caches a page-made candidate under the id the back end stored it with', async () => {
    const candidateSong: PlayerTrack = {
      ...blankTrack(),
      id: 'cloud-candidate:none:无名',
      source: 'cloud_candidate',
      title: '无名',
      resolveCandidate: {
        id: null,
        name: '无名',
        artistName: null,
        album: null,
        duration: null,
        coverUrl: null,
        audioUrl: 'http://x/a.mp3',
      },
    };
    const { fake, deps, current } = setup(
      {
        prepare_cloud_track: () => preparedRow('cloud:url:/a.mp3', { remoteId: null }),
        cache_cloud_track: () => ({ ...preparedRow('cloud:url:/a.mp3'), localPath: '/cache/a.mp3' }),
      },
      candidateSong,
    );
    await cacheTrack(deps, current());
    expect(fake.calls[1].args).toEqual({ trackId: 'cloud:url:/a.mp3' });
    expect(current()).toMatchObject({ id: candidateSong.id, localPath: '/cache/a.mp3' });
  });

  it('says why when the preparation fails', async () => {
    const { fake, deps, notices, current } = setup(
      { prepare_cloud_track: () => Promise.reject({ code: 'INTERNAL', message: '服务端歌曲缺少 audioUrl' }) },
      homeSong,
    );
    await cacheTrack(deps, current());
    expect(notices).toEqual(['error 缓存失败: 服务端歌曲缺少 audioUrl']);
    expect(fake.names()).toEqual(['prepare_cloud_track']);
  });
});

describe('the favourite heart', () => {
  it('keeps the heart of a favourite when it is prepared, and a click removes it', async () => {
    let favourite = true;
    const { fake, deps, notices, current, player } = setup(
      {
        prepare_cloud_track: () => preparedRow('cloud:1002'),
        toggle_music_favorite: ({ songId }) => {
          favourite = !favourite;
          return { isFavorited: favourite, songId };
        },
      },
      { ...favouriteSong, remoteId: null },
    );
    const hearts: boolean[] = [];
    player.subscribe((s, p) => {
      if (s.currentTrack !== p.currentTrack) hearts.push(!!s.currentTrack?.isFavorited);
    });
    await toggleFavorite(deps, current());
    expect(hearts).toEqual([true, false]); // filled once prepared, empty once removed
    expect(fake.names()).toEqual(['prepare_cloud_track', 'toggle_music_favorite']);
    expect(notices).toEqual(['ok 已取消喜欢']);
    expect(current().isFavorited).toBe(false);
    expect(favourite).toBe(false);
  });

  it.each([
    [false, ['ok 已添加到我喜欢'], true],
    [true, ['ok 已取消喜欢'], false],
  ])(
    'a click on a heart that shows %s does what it shows, even when the account held the other state',
    async (shown, said, after) => {
      let favourite = shown; // the account is the other way round from the heart
      favourite = !favourite;
      const { deps, notices, current } = setup(
        {
          toggle_music_favorite: ({ songId }) => {
            favourite = !favourite;
            return { isFavorited: favourite, songId };
          },
        },
        { ...homeSong, isFavorited: shown },
      );
      await toggleFavorite(deps, current());
      expect(notices).toEqual(said);
      expect({ heart: current().isFavorited, account: favourite }).toEqual({ heart: after, account: after });
    },
  );

  it("shows the account's favourites for a song whose page did not know them", async () => {
    const { deps, current } = setup(
      { list_music_favorites: () => [{ id: '1', songId: '1001', createTime: 'x' }] },
      { ...homeSong, isFavorited: false },
    );
    await syncFavoriteFlag(deps, current());
    expect(current().isFavorited).toBe(true);
  });

  it('drops a favourites list asked for before a click on the heart', async () => {
    let answer!: (list: unknown) => void;
    const { deps, current } = setup(
      {
        list_music_favorites: () => new Promise((done) => (answer = done)),
        toggle_music_favorite: ({ songId }) => ({ isFavorited: true, songId }),
      },
      homeSong,
    );
    const sync = syncFavoriteFlag(deps, current());
    await toggleFavorite(deps, current());
    answer([]);
    await sync;
    expect(current().isFavorited).toBe(true);
  });

  it('asks nothing while signed out', async () => {
    const { fake, deps, current, player } = setup({}, homeSong);
    deps.auth.setState({ accountState: { loggedIn: false } as never });
    await syncFavoriteFlag(deps, current());
    expect(fake.names()).toEqual([]);
    expect(player.getState().currentTrack?.isFavorited).toBe(false);
  });
});

describe('a favourite or a cache follows the song, not the copy the queue took of it', () => {
  it.each<[string, (deps: ActionDeps, track: PlayerTrack) => Promise<void>, Partial<PlayerTrack>]>([
    ['the heart', toggleFavorite, { isFavorited: true }],
    ['the cached file', cacheTrack, { localPath: '/cache/春日序曲.wav' }],
  ])('%s stays after the queue comes round to the song again in repeat all', async (_name, act, kept) => {
    const { deps, player, current } = setup(
      {
        toggle_music_favorite: ({ songId }) => ({ isFavorited: true, songId }),
        prepare_cloud_track: () => preparedRow('cloud:1001'),
        cache_cloud_track: () => ({ ...preparedRow('cloud:1001'), localPath: '/cache/春日序曲.wav' }),
      },
      homeSong,
    );
    player.getState().setPlayMode('repeat_all');
    await act(deps, current());
    expect(current()).toMatchObject(kept);
    player.getState().playNext(); // the only song, once more
    expect(current()).toMatchObject(kept);
    expect(player.getState().queue[0]).toMatchObject(kept);
  });

  it('the heart reaches every copy of the song in the queue, and tells the lists to load again', async () => {
    const { deps, player, current } = setup(
      { toggle_music_favorite: ({ songId }) => ({ isFavorited: true, songId }) },
      homeSong,
    );
    const other = { ...homeSong, id: 'cloud-candidate:1001', source: 'cloud_candidate' as const };
    player.setState(rules.playTrack(player.getState(), homeSong, [homeSong, local, other]));
    const before = deps.auth.getState().syncVersion;
    await toggleFavorite(deps, current());
    expect(player.getState().queue.map((t) => t.isFavorited)).toEqual([true, false, true]);
    expect(deps.auth.getState().syncVersion).toBe(before + 1);
  });
});

const local: PlayerTrack = {
  ...blankTrack(),
  id: 'local:/m/a.wav',
  source: 'local',
  title: 'a',
  localPath: '/m/a.wav',
};
