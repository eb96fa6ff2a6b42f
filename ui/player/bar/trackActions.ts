// What the player bar does to the current track: favourite, cache to disk, and find the song
// id for a playlist. Every answer is applied only while its track is still the current one.

import { candidateOf, getErrorMessage, mergePrepared, type Client, type PlayerTrack } from '../../api';
import type { AuthStore, PlayerStore } from '../../stores';

export interface Notice {
  success(text: string): void;
  warning(text: string): void;
  error(text: string): void;
}

export interface ActionDeps {
  client: Client;
  player: PlayerStore;
  auth: AuthStore;
  notice: Notice;
}

const isCurrent = (player: PlayerStore, id: string) => player.getState().currentTrack?.id === id;

/**
 * Prepares the track from its candidate (its own, or one made of what it carries), keeping the
 * page's id and what the page knew of the track; answers the stored track's id with it.
 */
async function prepareCurrent(
  deps: ActionDeps,
  track: PlayerTrack,
  candidate = track.resolveCandidate,
): Promise<{ resolved: PlayerTrack; storedId: string }> {
  if (!candidate) return { resolved: track, storedId: track.id };
  const prepared = await deps.client.musicApi.prepareCloudTrack(candidate);
  const now = deps.player.getState().currentTrack;
  const current = now && now.id === track.id ? now : track;
  const resolved = mergePrepared(current, prepared);
  if (isCurrent(deps.player, track.id)) deps.player.getState().resolveCurrentTrack(resolved);
  return { resolved, storedId: prepared.id };
}

/** The service's id of the song, preparing it first when needed; null when there is none. */
async function songIdOf(deps: ActionDeps, track: PlayerTrack): Promise<string | null | 'failed'> {
  if (track.remoteId) return String(track.remoteId);
  if (!track.resolveCandidate) return null;
  try {
    const { resolved } = await prepareCurrent(deps, track);
    return resolved.remoteId ? String(resolved.remoteId) : null;
  } catch (error) {
    deps.notice.error(`解析失败: ${getErrorMessage(error)}`);
    return 'failed';
  }
}

/** Bumped by every toggle, so that a favourites list asked for before it is not applied after it. */
let favoriteToggles = 0;

export async function toggleFavorite(deps: ActionDeps, track: PlayerTrack): Promise<void> {
  const { client, player, notice } = deps;
  const done = (favorited: boolean, songId: string | null = null) => {
    if (isCurrent(player, track.id)) player.getState().updateCurrentTrack({ isFavorited: favorited });
    // Every copy of the song in the queue, and the pages' lists, follow the heart.
    if (songId) player.getState().updateSong(songId, { isFavorited: favorited });
    deps.auth.setState((s) => ({ syncVersion: s.syncVersion + 1 }));
    notice.success(favorited ? '已添加到我喜欢' : '已取消喜欢');
  };
  if (track.source === 'local') {
    try {
      done(await client.musicApi.toggleTrackFavorite(track.id));
    } catch (error) {
      notice.error(getErrorMessage(error));
    }
    return;
  }
  if (!deps.auth.getState().requireLogin()) return;
  // The click means the other state than the heart shows.
  const wanted = !track.isFavorited;
  const songId = await songIdOf(deps, track);
  if (songId === 'failed') return;
  if (!songId) {
    notice.warning('该歌曲暂不支持收藏');
    return;
  }
  favoriteToggles++;
  try {
    let favorited = (await client.musicApi.toggleFavorite(songId)).isFavorited;
    // The service decides the new state; when it already held the one asked for (the heart
    // was behind the account), one more toggle does what the heart offered.
    if (favorited !== wanted) favorited = (await client.musicApi.toggleFavorite(songId)).isFavorited;
    done(favorited, songId);
  } catch (error) {
    notice.error(getErrorMessage(error));
  }
}

/**
 * Sets the heart of the current online track from the signed-in account's favourites, which
 * the pages' lists and the preparation of a song do not know.
 */
export async function syncFavoriteFlag(deps: ActionDeps, track: PlayerTrack): Promise<void> {
  const songId = track.remoteId ? String(track.remoteId) : null;
  if (track.source === 'local' || !songId) return;
  if (deps.auth.getState().accountState?.loggedIn !== true) return;
  const toggles = favoriteToggles;
  let favorites;
  try {
    favorites = await deps.client.musicApi.listFavorites();
  } catch {
    return; // the heart keeps what the page knew
  }
  const now = deps.player.getState().currentTrack;
  if (toggles !== favoriteToggles || !now || now.id !== track.id || String(now.remoteId ?? '') !== songId) return;
  const favorited = favorites.some((f) => String(f.songId) === songId);
  if (now.isFavorited !== favorited) deps.player.getState().updateCurrentTrack({ isFavorited: favorited });
}

/** The song id for the add-to-playlist dialog, or null after telling the user why not. */
export async function playlistSongId(deps: ActionDeps, track: PlayerTrack): Promise<string | null> {
  if (!deps.auth.getState().requireLogin()) return null;
  const songId = await songIdOf(deps, track);
  if (songId === 'failed') return null;
  if (!songId) {
    deps.notice.warning('无法获取歌曲信息');
    return null;
  }
  return songId;
}

/**
 * Keeps the current online track on disk. The song is prepared first, whatever page it came
 * from, so that the back end has its track (the home, search and playlist pages hand over songs
 * with an address that were never stored), and the stored track is cached.
 */
export async function cacheTrack(deps: ActionDeps, track: PlayerTrack): Promise<void> {
  const { client, player, notice } = deps;
  try {
    const candidate = candidateOf(track);
    if (!candidate) throw new Error('无法解析歌曲信息');
    const { storedId } = await prepareCurrent(deps, track, candidate);
    const cached = await client.musicApi.cacheCloudTrack(storedId);
    const now = player.getState().currentTrack;
    if (now && now.id === track.id) {
      player.getState().updateCurrentTrack({
        ...cached,
        id: now.id,
        resolveCandidate: null,
        isFavorited: now.isFavorited,
        lyric: cached.lyric ?? now.lyric,
      });
    }
  } catch (error) {
    notice.error(`缓存失败: ${getErrorMessage(error)}`);
  }
}
