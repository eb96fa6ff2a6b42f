// What the player bar does to the current track: favourite, cache to disk, and find the song
// id for a playlist. Every answer is applied only while its track is still the current one.

import { getErrorMessage, type Client, type PlayerTrack } from '../api';
import type { AuthStore, PlayerStore } from '../stores';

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

/** Prepares a track the back end does not know yet, keeping the page's id; null on failure. */
async function prepareCurrent(deps: ActionDeps, track: PlayerTrack): Promise<PlayerTrack | null> {
  if (!track.resolveCandidate) return track;
  const prepared = await deps.client.musicApi.prepareCloudTrack(track.resolveCandidate);
  const resolved: PlayerTrack = { ...prepared, id: track.id, resolveCandidate: null };
  if (isCurrent(deps.player, track.id)) deps.player.getState().resolveCurrentTrack(resolved);
  return resolved;
}

/** The service's id of the song, preparing it first when needed; null when there is none. */
async function songIdOf(deps: ActionDeps, track: PlayerTrack): Promise<string | null | 'failed'> {
  if (track.remoteId) return String(track.remoteId);
  if (!track.resolveCandidate) return null;
  try {
    const resolved = await prepareCurrent(deps, track);
    return resolved?.remoteId ? String(resolved.remoteId) : null;
  } catch (error) {
    deps.notice.error(`解析失败: ${getErrorMessage(error)}`);
    return 'failed';
  }
}

export async function toggleFavorite(deps: ActionDeps, track: PlayerTrack): Promise<void> {
  const { client, player, notice } = deps;
  const done = (favorited: boolean) => {
    if (isCurrent(player, track.id)) player.getState().updateCurrentTrack({ isFavorited: favorited });
    notice.success(favorited ? '已添加到我喜欢' : '已取消喜欢');
  };
  if (track.source === 'local') {
    try {
      const answer = await client.musicApi.toggleTrackFavorite(track.id);
      done(answerFlag(answer));
    } catch (error) {
      notice.error(getErrorMessage(error));
    }
    return;
  }
  if (!deps.auth.getState().requireLogin()) return;
  const songId = await songIdOf(deps, track);
  if (songId === 'failed') return;
  if (!songId) {
    notice.warning('该歌曲暂不支持收藏');
    return;
  }
  try {
    const answer = (await client.musicApi.toggleFavorite(songId)) as { isFavorited?: unknown } | null;
    done(answer?.isFavorited === true);
  } catch (error) {
    notice.error(getErrorMessage(error));
  }
}

/** `toggle_track_favorite` answers the new flag (or the track carrying it). */
function answerFlag(answer: unknown): boolean {
  if (typeof answer === 'boolean') return answer;
  return (answer as { isFavorited?: unknown } | null)?.isFavorited === true;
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
 * Keeps the current online track on disk. A song the back end does not know yet (a search or
 * home result) is prepared first, so the cache finds it.
 */
export async function cacheTrack(deps: ActionDeps, track: PlayerTrack): Promise<void> {
  const { client, player, notice } = deps;
  try {
    let id = track.id;
    if (track.resolveCandidate) {
      const resolved = await prepareCurrent(deps, track);
      if (!resolved?.remoteId) throw new Error('无法解析歌曲信息');
      id = `cloud:${resolved.remoteId}`;
    } else if (track.remoteId && (track.source === 'cloud' || track.source === 'cloud_candidate')) {
      id = `cloud:${track.remoteId}`;
    }
    const cached = await client.musicApi.cacheCloudTrack(id);
    if (isCurrent(player, track.id)) {
      const now = player.getState().currentTrack!;
      player.getState().updateCurrentTrack({ ...cached, id: now.id, resolveCandidate: null });
    }
  } catch (error) {
    notice.error(`缓存失败: ${getErrorMessage(error)}`);
  }
}
