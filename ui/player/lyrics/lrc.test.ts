import { describe, expect, it } from 'vitest';
import { findCurrentLine, parseLrc } from './lrc';

describe('parseLrc', () => {
  it.each([
    ['[00:12.34]A', [{ time: 12.34, text: 'A' }]],
    ['[00:12.3]A', [{ time: 12.3, text: 'A' }]],
    ['[00:12:345]A', [{ time: 12.345, text: 'A' }]],
    ['[00:12.05]A', [{ time: 12.05, text: 'A' }]],
    ['[1:02.5]x', [{ time: 62.5, text: 'x' }]],
    ['[00:2.5]x', [{ time: 0, text: '[00:2.5]x' }]],
    ['[00:75.00]late', [{ time: 75, text: 'late' }]],
    ['[00:05.00]', [{ time: 5, text: '' }]],
    ['plain words', [{ time: 0, text: 'plain words' }]],
    ['  [00:01.00]  padded  ', [{ time: 1, text: 'padded' }]],
    ['[ti:T]\n[OFFSET:+500]\n[by:someone]', []],
    ['', []],
    ['   \n  ', []],
  ])('%j gives its lines', (text, lines) => {
    const parsed = parseLrc(text);
    expect(parsed.lines.map((l) => ({ ...l, time: Math.round(l.time * 1000) / 1000 }))).toEqual(lines);
  });

  it('repeats a line for each of its tags and sorts all lines by time, ties in written order', () => {
    const { lines } = parseLrc('[00:15.00]mid\n[00:10.00][00:20.00]B\n[00:15.00]mid two');
    expect(lines).toEqual([
      { time: 10, text: 'B' },
      { time: 15, text: 'mid' },
      { time: 15, text: 'mid two' },
      { time: 20, text: 'B' },
    ]);
  });

  it('reads the metadata tags and never shifts times by the offset', () => {
    const parsed = parseLrc('[ti: Title ]\n[AR:Artist]\n[al:Album]\n[offset:+500]\n[00:01.00]one');
    expect(parsed.meta).toEqual({ title: 'Title', artist: 'Artist', album: 'Album', offset: 500 });
    expect(parsed.lines).toEqual([{ time: 1, text: 'one' }]);
    expect(parseLrc('[offset:soon]').meta.offset).toBe(0);
    expect(parseLrc('[offset:-20ms]').meta.offset).toBe(-20);
  });

  it('reads carriage-return line ends like line feeds', () => {
    expect(parseLrc('[00:01.00]a\r\n[00:02.00]b\r\n')).toEqual(parseLrc('[00:01.00]a\n[00:02.00]b\n'));
  });

  it('treats a text of tags only inside a line as its text when the tags are not time tags', () => {
    expect(parseLrc('[xx:yy]hello').lines).toEqual([{ time: 0, text: '[xx:yy]hello' }]);
  });
});

describe('findCurrentLine', () => {
  const lines = [
    { time: 12, text: 'a' },
    { time: 20, text: 'b' },
  ];
  it.each([
    [11.9, -1],
    [12, 0],
    [19.99, 0],
    [20, 1],
    [25, 1],
  ])('at %s s answers %s', (position, index) => {
    expect(findCurrentLine(lines, position)).toBe(index);
  });
  it('answers -1 without lines', () => {
    expect(findCurrentLine([], 3)).toBe(-1);
  });
});
