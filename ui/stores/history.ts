import { createStore } from 'zustand/vanilla';
import { getErrorMessage, type Client, type PlayerTrack } from '../api';
import {
  addPlay,
  mergeLoaded,
  pendingUploads,
  alreadyReported,
  removeUploaded,
  uploadDuration,
  type LocalHistoryRecord,
} from './historyRules';

export const HISTORY_FILE = 'play-history.json';

export interface HistoryState {
  records: LocalHistoryRecord[];
  loaded: boolean;
  load(): Promise<void>;
  addRecord(
    track: PlayerTrack,
    duration?: number,
    options?: { reported?: boolean },
  ): Promise<LocalHistoryRecord | null>;
  /** Marks a record whose play the service was told of, so a later login does not upload it again. */
  markReported(id: string): Promise<void>;
  clear(): Promise<void>;
  syncToCloud(): Promise<void>;
}

export interface HistoryDeps {
  client: Client;
  now?: () => number;
  random?: () => number;
  log?: Pick<Console, 'warn'>;
}

export function createHistoryStore({ client, now = Date.now, random = Math.random, log = console }: HistoryDeps) {
  return createStore<HistoryState>()((set, get) => {
    let loading: Promise<void> | null = null;
    // Records added before the first read of the file finished.
    let addedBeforeLoad: LocalHistoryRecord[] = [];
    let syncing: Promise<void> | null = null;

    async function save(records: LocalHistoryRecord[]) {
      try {
        const file = await client.plugins.openStore(HISTORY_FILE);
        await file.set('records', records);
        await file.save();
      } catch (error) {
        log.warn('保存本地播放历史失败:', error);
      }
    }

    function load(): Promise<void> {
      loading ??= (async () => {
        let stored: LocalHistoryRecord[] = [];
        try {
          const file = await client.plugins.openStore(HISTORY_FILE);
          const value = await file.get<LocalHistoryRecord[]>('records');
          stored = Array.isArray(value) ? value : [];
        } catch (error) {
          log.warn('加载本地播放历史失败:', error);
        }
        const added = addedBeforeLoad;
        addedBeforeLoad = [];
        const records = added.length ? mergeLoaded(stored, added) : stored;
        set({ records, loaded: true });
        if (added.length) await save(records);
      })();
      return loading;
    }

    return {
      records: [],
      loaded: false,
      load,

      async addRecord(track, duration, options) {
        const records = addPlay(get().records, track, { now: now(), duration, reported: options?.reported, random });
        const record = records[0];
        set({ records });
        if (!get().loaded) {
          // Saving now would write a shorter list over the file: wait for the read and merge.
          addedBeforeLoad = [record, ...addedBeforeLoad.filter((r) => r.id !== record.id)];
          await load();
          return get().records.find((r) => r.id === record.id) ?? null;
        }
        await save(records);
        return record;
      },

      async markReported(id) {
        if (!get().loaded) await load();
        const records = get().records.map((r) => (r.id === id ? { ...r, reported: true } : r));
        set({ records });
        await save(records);
      },

      async clear() {
        set({ records: [] });
        await save([]);
      },

      syncToCloud() {
        syncing ??= (async () => {
          try {
            if (!get().loaded) await load();
            const batch = pendingUploads(get().records);
            // The service has these already: they leave the list with the ones uploaded now.
            const uploaded: LocalHistoryRecord[] = alreadyReported(get().records);
            if (batch.length === 0 && uploaded.length === 0) return;
            for (const record of batch) {
              try {
                await client.musicApi.recordPlayHistory({
                  songId: record.songId!,
                  playDuration: uploadDuration(record),
                });
                uploaded.push(record);
              } catch (error) {
                // Kept for the next login.
                log.warn('同步播放记录失败:', record.songName, getErrorMessage(error));
              }
            }
            if (uploaded.length === 0) return;
            const records = removeUploaded(get().records, uploaded);
            set({ records });
            await save(records);
          } finally {
            syncing = null;
          }
        })();
        return syncing;
      },
    };
  });
}
export type HistoryStore = ReturnType<typeof createHistoryStore>;
