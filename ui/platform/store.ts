import type { InvokePluginFn } from './plugins';

/**
 * One store file of the store plugin (a JSON object under the application
 * data folder), opened by its path and then addressed by the resource id the
 * plugin answers. Every failure rejects with the plugin's text.
 */
export interface StoreFile {
  get<T = unknown>(key: string): Promise<T | undefined>;
  set(key: string, value: unknown): Promise<void>;
  save(): Promise<void>;
}

export async function openStoreFile(invokePlugin: InvokePluginFn, path: string): Promise<StoreFile> {
  const rid: number = await invokePlugin('store', 'load', { path });
  return {
    async get<T>(key: string) {
      // The plugin answers [value, present].
      const [value, present]: [unknown, boolean] = await invokePlugin('store', 'get', { rid, key });
      return present ? (value as T) : undefined;
    },
    async set(key, value) {
      await invokePlugin('store', 'set', { rid, key, value });
    },
    async save() {
      await invokePlugin('store', 'save', { rid });
    },
  };
}
