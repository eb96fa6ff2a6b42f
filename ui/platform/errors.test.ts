import { describe, expect, it } from 'vitest';
import { getErrorMessage, parseCommandError } from './errors';

describe('parseCommandError', () => {
  it.each<[string, unknown, { code: string; message: string }]>([
    [
      'keeps an error payload',
      { code: 'INVALID_INPUT', message: '名称不能为空' },
      { code: 'INVALID_INPUT', message: '名称不能为空' },
    ],
    [
      'keeps only code and message of a larger object',
      { code: 'X', message: 'm', extra: 1 },
      { code: 'X', message: 'm' },
    ],
    ['keeps a payload whose texts are empty', { code: '', message: '' }, { code: '', message: '' }],
    [
      'gives a refusal text the code UNKNOWN',
      'Command nope not found',
      { code: 'UNKNOWN', message: 'Command nope not found' },
    ],
    ['reads a text holding a JSON pair', '{"code":"DB_ERROR","message":"boom"}', { code: 'DB_ERROR', message: 'boom' }],
    [
      'keeps JSON with an empty code as text',
      '{"code":"","message":"boom"}',
      { code: 'UNKNOWN', message: '{"code":"","message":"boom"}' },
    ],
    ['keeps JSON without a message as text', '{"code":"A"}', { code: 'UNKNOWN', message: '{"code":"A"}' }],
    ['keeps a JSON number as text', '42', { code: 'UNKNOWN', message: '42' }],
    ['keeps a JSON null as text', 'null', { code: 'UNKNOWN', message: 'null' }],
    ['keeps the empty text', '', { code: 'UNKNOWN', message: '' }],
    ['uses the message of an Error', new Error('plain failure'), { code: 'UNKNOWN', message: 'plain failure' }],
    ['reads a JSON pair inside an Error message', new Error('{"code":"A","message":"b"}'), { code: 'A', message: 'b' }],
    ['prefers a text code on an Error', Object.assign(new Error('m'), { code: 'E' }), { code: 'E', message: 'm' }],
    [
      'converts an object with a numeric code to text',
      { code: 1, message: 'x' },
      { code: 'UNKNOWN', message: '[object Object]' },
    ],
    ['converts null to text', null, { code: 'UNKNOWN', message: 'null' }],
    ['converts undefined to text', undefined, { code: 'UNKNOWN', message: 'undefined' }],
    ['converts a number to text', 404, { code: 'UNKNOWN', message: '404' }],
  ])('%s', (_name, input, expected) => {
    expect(parseCommandError(input)).toStrictEqual(expected);
  });
});

describe('getErrorMessage', () => {
  it.each<[unknown, string]>([
    [{ code: 'INVALID_INPUT', message: '名称不能为空' }, '名称不能为空'],
    ['Command plugin:window|show not allowed by ACL', 'Command plugin:window|show not allowed by ACL'],
    ['{"code":"X","message":"inner"}', 'inner'],
    [new Error('broken'), 'broken'],
  ])('gives the message of %j', (input, expected) => {
    expect(getErrorMessage(input)).toBe(expected);
  });
});
