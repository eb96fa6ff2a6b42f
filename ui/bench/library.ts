import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { writeWav } from '../e2e/wav';

/** `count` empty WAV files (a header and no samples) in folders of 500 under `folder`: a large library that scans fast. */
export function writeLibrary(folder: string, count: number): void {
  for (let i = 0; i < count; i++) {
    const dir = join(folder, `artist-${Math.floor(i / 500)}`);
    if (i % 500 === 0) mkdirSync(dir, { recursive: true });
    writeWav(join(dir, `song-${i}.wav`), 0);
  }
}
