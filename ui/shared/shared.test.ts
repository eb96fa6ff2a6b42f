import { describe, expect, it } from 'vitest';
import { resolveServiceUrl } from './serviceUrl';
import { startLanguage } from './i18n';
import { clockText, formatDuration, initialOf } from './format';

describe('resolveServiceUrl', () => {
  it.each<[string | null, string | null, string | null]>([
    ['/resource/image/1', 'http://127.0.0.1:5504', 'http://127.0.0.1:5504/resource/image/1'],
    ['/resource/image/1', 'http://svc.example/api/', 'http://svc.example/api/resource/image/1'],
    ['resource/x.png', 'http://svc.example', 'http://svc.example/resource/x.png'],
    ['https://cdn.example/a.jpg', 'http://svc.example', 'https://cdn.example/a.jpg'],
    ['data:image/png;base64,AA', null, 'data:image/png;base64,AA'],
    ['/resource/image/1', null, null],
    ['javascript:alert(1)', 'http://svc.example', null],
    ['//other.example/a.jpg', 'http://svc.example', null],
    ['  ', 'http://svc.example', null],
    [null, 'http://svc.example', null],
  ])('%s against %s', (url, base, expected) => {
    expect(resolveServiceUrl(url, base)).toBe(expected);
  });
});

describe('start language', () => {
  const storage = (value: string | null) => ({ getItem: () => value });
  it.each<[string, Parameters<typeof startLanguage>[0], string]>([
    ['stored choice', { storage: storage('en-US'), navigatorLanguage: 'zh-CN' }, 'en-US'],
    ['stored unknown value kept as is', { storage: storage('fr-FR'), navigatorLanguage: 'zh-CN' }, 'fr-FR'],
    ['Traditional Chinese browser', { storage: storage(null), navigatorLanguage: 'zh-TW' }, 'zh-CN'],
    ['British English browser', { storage: storage(null), navigatorLanguage: 'en-GB' }, 'en-US'],
    ['German browser', { storage: storage(null), navigatorLanguage: 'de-DE' }, 'en-US'],
    ['no browser environment', null, 'zh-CN'],
    // The C locale chooses no language: the whole interface stays in the one its texts are in.
    ['WebKit under LANG=C.UTF-8', { storage: storage(null), navigatorLanguage: 'C' }, 'zh-CN'],
    ['a lower-case c locale with its encoding', { storage: storage(null), navigatorLanguage: 'c.utf-8' }, 'zh-CN'],
    ['the POSIX locale', { storage: storage(null), navigatorLanguage: 'POSIX' }, 'zh-CN'],
    ['an empty tag', { storage: storage(null), navigatorLanguage: '' }, 'zh-CN'],
    ['a stored English choice under the C locale', { storage: storage('en-US'), navigatorLanguage: 'C' }, 'en-US'],
  ])('%s', (_name, env, expected) => {
    expect(startLanguage(env)).toBe(expected);
  });
});

describe('initialOf', () => {
  it.each([
    ['ada', 'A'],
    ['', 'Q'],
    ['  ', 'Q'],
    ['张三', '张'],
    ['😀x', '😀'],
  ])('%s gives %s', (name, expected) => {
    expect(initialOf(name, 'Quillora')).toBe(expected);
  });
});

describe('clock texts', () => {
  it.each<[number, string]>([
    [0, '0:00'],
    [5.9, '0:05'],
    [65, '1:05'],
    [3599, '59:59'],
    [3600, '1:00:00'],
    [7063, '1:57:43'],
    [7200, '2:00:00'],
    [36_005, '10:00:05'],
  ])('%s s reads %s', (seconds, text) => {
    expect(clockText(seconds)).toBe(text);
    expect(formatDuration(seconds)).toBe(text);
  });
});
