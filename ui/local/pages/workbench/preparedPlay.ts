import { useCallback, useState } from 'react';
import { App } from 'antd';
import {
  applyPreparedTrack,
  getErrorMessage,
  useClient,
  type CloudSongCandidate,
  type PlayerTrack,
} from '../../../api';
import { usePlayer } from '../../../stores';

/** Keys in state (the rows whose request runs) and the setter of one key. */
export function useBusyKeys() {
  const [keys, setKeys] = useState<ReadonlySet<string>>(new Set());
  const mark = useCallback(
    (key: string, on: boolean) =>
      setKeys((s) => {
        const next = new Set(s);
        if (on) next.add(key);
        else next.delete(key);
        return next;
      }),
    [],
  );
  return [keys, mark] as const;
}

/** Plays online songs that need their source prepared first; a row is busy while its song is prepared. */
export function usePreparedPlay() {
  const client = useClient();
  const { message } = App.useApp();
  const playTrack = usePlayer((s) => s.playTrack);
  const [busy, mark] = useBusyKeys();

  /** Prepares one queue entry, merges the answer in and plays it from the queue. */
  async function prepareAndPlay(
    key: string,
    queue: PlayerTrack[],
    index: number,
    candidate: CloudSongCandidate,
    notify: boolean,
  ) {
    mark(key, true);
    try {
      const prepared = await client.musicApi.prepareCloudTrack(candidate);
      const merged = applyPreparedTrack(queue[index], prepared);
      const list = queue.map((entry, i) => (i === index ? merged : entry));
      playTrack(merged, list);
      if (notify) void message.success('音源准备完成');
    } catch (error) {
      void message.error(getErrorMessage(error));
    } finally {
      mark(key, false);
    }
  }

  return { busy, mark, prepareAndPlay };
}

export type PreparedPlay = ReturnType<typeof usePreparedPlay>;
