import { pinyin } from 'pinyin-pro';

/** The letter an artist is filed under: the first letter of the first character's pinyin, or "#". */
export function artistInitial(name: string | null | undefined): string {
  const first = Array.from((name ?? '').trim())[0];
  if (first === undefined) return '#';
  const letter = pinyin(first, { pattern: 'first', toneType: 'none' }).charAt(0);
  return /^[a-z]$/i.test(letter) ? letter.toUpperCase() : '#';
}
