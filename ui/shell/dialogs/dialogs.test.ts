import { describe, expect, it } from 'vitest';
import { CODE_EMAIL_PATTERN } from './AuthDialog';
import { loginEmailProblem } from './LoginDialog';

describe('compact sign-in check', () => {
  it.each<[string, string, string | null]>([
    ['a@b.c', 'pw', null],
    ['  a@b.c  ', 'pw', null],
    ['', 'pw', '请输入邮箱和密码'],
    ['   ', 'pw', '请输入邮箱和密码'],
    ['a@b.c', '', '请输入邮箱和密码'],
    ['a@bc', 'pw', '邮箱格式不正确'],
    ['ab.c', 'pw', '邮箱格式不正确'],
  ])('%j / %j', (email, password, expected) => {
    expect(loginEmailProblem(email, password)).toBe(expected);
  });
});

describe('e-mail form of the code request', () => {
  it.each<[string, boolean]>([
    ['a@b.c', true],
    ['first.last@mail.example.org', true],
    [' a@b.c', false],
    ['a b@c.d', false],
    ['a@@b.c', false],
    ['a@b', false],
    ['a@.c', false],
  ])('%j', (email, ok) => {
    expect(CODE_EMAIL_PATTERN.test(email)).toBe(ok);
  });
});
