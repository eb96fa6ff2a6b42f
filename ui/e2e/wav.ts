import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';

/** A mono 16-bit PCM WAV file of a sine tone, `seconds` long. */
export function writeWav(path: string, seconds: number, hz = 440, rate = 8000): void {
  const samples = Math.round(seconds * rate);
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++)
    data.writeInt16LE(Math.round(0.3 * 32767 * Math.sin((2 * Math.PI * hz * i) / rate)), i * 2);
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  writeFileSync(path, Buffer.concat([header, data]));
}

/** The songs of a music folder: each file's path in the folder, and its length in seconds and tone in Hz. */
export type Songs = Record<string, readonly [seconds: number, hz: number]>;

/** Writes the songs into a new temporary folder, its subfolders as the paths need, and gives its path. */
export function writeMusicFolder(prefix: string, songs: Songs): string {
  const folder = mkdtempSync(join(tmpdir(), prefix));
  for (const [path, [seconds, hz]] of Object.entries(songs)) {
    mkdirSync(dirname(join(folder, path)), { recursive: true });
    writeWav(join(folder, path), seconds, hz);
  }
  return folder;
}

/**
 * A music folder for the tests of the calling suite: written before them, removed after them.
 * The function returned gives its path once the suite has started.
 */
export function useMusicFolder(prefix: string, songs: Songs): () => string {
  let folder = '';
  beforeAll(() => {
    folder = writeMusicFolder(prefix, songs);
  });
  afterAll(() => {
    if (folder) rmSync(folder, { recursive: true, force: true });
  });
  return () => folder;
}
