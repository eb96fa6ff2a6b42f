import { expect, it } from 'vitest';
import { artistInitial } from './artistInitial';

it.each([
  ['aurora', 'A'],
  ['Nova Lane', 'N'],
  ['周杰伦', 'Z'],
  ['陈默', 'C'],
  ['林晓', 'L'],
  ['5566', '#'],
  ['★乐队', '#'],
  ['  ', '#'],
  [null, '#'],
])('%s is filed under %s', (name, letter) => expect(artistInitial(name)).toBe(letter));
