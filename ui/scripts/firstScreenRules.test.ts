import { describe, expect, it } from 'vitest';
import {
  firstScreenRules,
  markupClasses,
  requiredClasses,
  splitRules,
  splitSelectorList,
} from './first-screen-rules.mjs';

describe('reading a minified stylesheet', () => {
  it.each([
    ['two rules', '.a{color:red;}.b{margin:0;}', ['.a', '.b']],
    ['a brace in a string', '.a::before{content:"}{";}.b{x:1;}', ['.a::before', '.b']],
    ['a brace in a comment', '/* } */.a{x:1;}', ['/* } */.a']],
    [
      'a block at-rule holding rules',
      '@media (min-width:1px){.a{x:1;}.b{y:2;}}.c{z:3;}',
      ['@media (min-width:1px)', '.c'],
    ],
  ])('%s', (_name, css, preludes) => {
    expect(splitRules(css).map((item) => item.prelude ?? item.statement)).toEqual(preludes);
  });

  it.each([
    ['an unclosed block', '.a{x:1;'],
    ['a stray closing brace', '.a{x:1;}}'],
    ['an unclosed string', '.a{content:"x;}'],
  ])('refuses %s', (_name, css) => {
    expect(() => splitRules(css)).toThrow();
  });

  it.each([
    ['.a,.b', ['.a', '.b']],
    ['.a:not(.b,.c),.d', ['.a:not(.b,.c)', '.d']],
    ['.a[title="x,y"],.b', ['.a[title="x,y"]', '.b']],
  ])('splits the selector list %s', (list, selectors) => {
    expect(splitSelectorList(list)).toEqual(selectors);
  });
});

describe('the classes a selector needs', () => {
  it.each([
    ['.a .b:hover', ['a', 'b']],
    ['textarea.ant-input', ['ant-input']],
    ['.a:not(.b)', ['a']],
    [':where(.css-var-x).ant-btn', ['ant-btn']],
    ['.a [class^="ant-form"]', ['a']],
    ['.a>.b~.c+.d::after', ['a', 'b', 'c', 'd']],
    ['.hover\\:bg-x:hover', ['hover:bg-x']],
    ['html,body', []],
    ['.a:has(.b) .c', ['a', 'c']],
  ])('%s', (selector, classes) => {
    expect(requiredClasses(selector)).toEqual(classes);
  });

  it("reads every element's classes, SVG ones included", () => {
    expect([...markupClasses('<div class="a b"><svg class="c"></svg><span class=" d  a"></span></div>')]).toEqual([
      'a',
      'b',
      'c',
      'd',
    ]);
  });
});

describe('the rules the first screen can use', () => {
  const markup = '<div class="layout side"><button class="btn btn-text"><span class="icon"></span></button></div>';
  it.each([
    ['a rule of a class there', '.btn{x:1;}', '.btn{x:1;}'],
    ['a rule of a class not there', '.modal{x:1;}', ''],
    ['a list where one selector can match', '.modal,.btn-text{x:1;}', '.modal,.btn-text{x:1;}'],
    ['a descendant of a class not there', '.modal .btn{x:1;}', ''],
    ['an element selector', 'button{x:1;}', 'button{x:1;}'],
    ['a state of a class there', '.btn:hover:not(.btn-disabled){x:1;}', '.btn:hover:not(.btn-disabled){x:1;}'],
    [
      'a media block, cut to what can match',
      '@media (hover:none){.modal{x:1;}.btn{y:2;}}',
      '@media (hover:none){.btn{y:2;}}',
    ],
    ['a media block of nothing that can match', '@media (hover:none){.modal{x:1;}}', ''],
    [
      'keyframes a kept rule names',
      '@keyframes spin{to{x:1;}}.icon{animation:spin 1s;}',
      '@keyframes spin{to{x:1;}}.icon{animation:spin 1s;}',
    ],
    ['keyframes only a dropped rule names', '@keyframes spin{to{x:1;}}.modal{animation:spin 1s;}', ''],
    [
      'keyframes of a longer name',
      '@keyframes spin{to{x:1;}}.icon{animation-name:spin-fast;}',
      '.icon{animation-name:spin-fast;}',
    ],
    ['the order of the rules', '.side{a:1;}.modal{b:2;}.btn{c:3;}.layout{d:4;}', '.side{a:1;}.btn{c:3;}.layout{d:4;}'],
  ])('%s', (_name, css, kept) => {
    expect(firstScreenRules(css, markup)).toBe(kept);
  });
});
