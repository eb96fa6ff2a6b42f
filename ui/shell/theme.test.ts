import { describe, expect, it } from 'vitest';
import { accentVariables, applyAccent, themeConfig } from './theme';
import { searchPath } from './titlebar/SearchBox';

// The CSS engine's answer for the few colours used below.
const validColours = new Set(['#ff0000', '#f00', 'red', 'rgb(1, 2, 3)', '#ff000080']);
const isColor = (text: string) => validColours.has(text);

describe('accent colour', () => {
  it.each<[string, { accent: string; hover: string } | null]>([
    ['#ff0000', { accent: '#ff0000', hover: '#ff0000cc' }],
    ['#f00', { accent: '#f00', hover: '#ff0000cc' }],
    ['red', { accent: 'red', hover: 'color-mix(in srgb, red 80%, transparent)' }],
    ['rgb(1, 2, 3)', { accent: 'rgb(1, 2, 3)', hover: 'color-mix(in srgb, rgb(1, 2, 3) 80%, transparent)' }],
    ['#ff000080', { accent: '#ff000080', hover: 'color-mix(in srgb, #ff000080 80%, transparent)' }],
    ['not a colour', null],
    ['', null],
  ])('%s', (accent, expected) => {
    expect(accentVariables(accent, isColor)).toStrictEqual(expected);
  });

  it('writes the variables and removes them again, and gives the kit only a valid accent', () => {
    const root = document.createElement('div');
    applyAccent(root, '#ff0000', isColor);
    expect([root.style.getPropertyValue('--accent'), root.style.getPropertyValue('--accent-hover')]).toEqual([
      '#ff0000',
      '#ff0000cc',
    ]);
    applyAccent(root, 'banana', isColor);
    expect(root.style.getPropertyValue('--accent')).toBe('');
    expect(themeConfig('dark', '#ff0000', isColor).token?.colorPrimary).toBe('#ff0000');
    expect(themeConfig('light', 'banana', isColor).token?.colorPrimary).toBe('#5090f0');
    expect(themeConfig('light', '', isColor).token?.colorWarning).toBe('#d97706');
  });
});

describe('search box', () => {
  it.each<[string, string | null]>([
    ['a b', '/search?q=a%20b'],
    ['  周杰伦 ', '/search?q=%E5%91%A8%E6%9D%B0%E4%BC%A6'],
    ['a&b=c', '/search?q=a%26b%3Dc'],
    ['   ', null],
  ])('%j', (text, expected) => {
    expect(searchPath(text)).toBe(expected);
  });
});
