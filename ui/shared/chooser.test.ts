import { describe, expect, it } from 'vitest';
import { createFakeClient } from '../testing';
import { chooseOne, type ChooseOptions } from './chooser';

describe('the native chooser', () => {
  it.each([
    ['a path', '/music/a.txt', '/music/a.txt'],
    ['a list of one path', ['/music/a.txt'], '/music/a.txt'],
    ['cancelled: nothing', null, null],
    ['cancelled: an empty path', '', null],
    ['cancelled: an empty list', [], null],
    ['something that is no path', [7], null],
  ])('answered with %s gives %s', async (_label, answer, chosen) => {
    const { client } = createFakeClient({ 'plugin:dialog|open': () => answer });
    expect(await chooseOne(client, { title: '选择' })).toBe(chosen);
  });

  const cases: [string, ChooseOptions, Record<string, unknown>][] = [
    [
      'a file of some kinds',
      { title: '选择歌曲列表文件', filter: { name: '文本文件', extensions: ['txt'] } },
      {
        title: '选择歌曲列表文件',
        multiple: false,
        directory: false,
        filters: [{ name: '文本文件', extensions: ['txt'] }],
      },
    ],
    [
      'a folder where the field points',
      { title: '选择下载目录', directory: true, current: ' /music ' },
      { title: '选择下载目录', multiple: false, directory: true, defaultPath: '/music' },
    ],
    [
      'a folder from the home folder when the field is blank',
      { title: '选择下载目录', directory: true, current: '  ' },
      { title: '选择下载目录', multiple: false, directory: true },
    ],
  ];
  it.each(cases)('asks the host for %s', async (_label, options, asked) => {
    const { client, calls } = createFakeClient({ 'plugin:dialog|open': () => null });
    await chooseOne(client, options);
    expect(calls.find((c) => c.cmd === 'plugin:dialog|open')?.args).toEqual({ options: asked });
  });
});
