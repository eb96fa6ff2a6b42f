import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { findTestCode } from './check-dist.mjs';

let dist = '';
afterEach(() => rmSync(dist, { recursive: true, force: true }));

/** A built page of one script holding `code`. */
function builtPage(code: string) {
  dist = mkdtempSync(join(tmpdir(), 'quillora-dist-'));
  mkdirSync(join(dist, 'assets'));
  writeFileSync(join(dist, 'index.html'), '<!doctype html><script type="module" src="/assets/main.js"></script>');
  writeFileSync(join(dist, 'assets', 'global.js'), code);
  return dist;
}

it.each([
  // What the page's own scripts and the UI kit write.
  ['let o;function r(){return o||=new ResizeObserver(d)}', []],
  ['if(typeof ResizeObserver<`u`){let e=new ResizeObserver(t=>t)}', []],
  ['const dark=window.matchMedia?.(`(prefers-color-scheme: dark)`).matches===!0', []],
  ['typeof ResizeObserver==`undefined`&&x()', []],
  // What the tests' set-up and helpers write.
  ['globalThis.IS_REACT_ACT_ENVIRONMENT=!0', ["switches on React's act environment"]],
  ['globalThis.ResizeObserver??=class{observe(){}unobserve(){}disconnect(){}}', ['puts in a stand-in ResizeObserver']],
  ['window.matchMedia??=(e=>({matches:!1}))', ['puts in a stand-in matchMedia']],
  ['throw Error(`no ${t} within ten seconds`)', ["a test helper's waiting"]],
])('%s: %j', (code, expected) => {
  expect(findTestCode(builtPage(code)).map(([, what]) => what)).toEqual(expected);
});

it('names the file that holds test code', () => {
  expect(findTestCode(builtPage('globalThis.IS_REACT_ACT_ENVIRONMENT=!0'))).toEqual([
    [join('assets', 'global.js'), "switches on React's act environment"],
  ]);
});
