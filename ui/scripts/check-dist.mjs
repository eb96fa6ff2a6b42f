// Fails when the built page holds test code. The test helpers (testing/) and the unit tests'
// set-up must never be built into the page: each mark below is written only by them, and would
// ship their side effects (React's act environment switched on, stand-ins for browser objects).
//   node scripts/check-dist.mjs [DIST]      (DIST defaults to the build folder's bundle,
//                                            $QUILLORA_BUILD_DIR/ui-dist, else ../build/ui-dist)
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const TEST_CODE_MARKS = [
  [/IS_REACT_ACT_ENVIRONMENT\s*=/, "switches on React's act environment"],
  [/\bResizeObserver\s*(\?\?|\|\|)?=[^=]/, 'puts in a stand-in ResizeObserver'],
  [/\bmatchMedia\s*(\?\?|\|\|)?=[^=]/, 'puts in a stand-in matchMedia'],
  [/within ten seconds/, "a test helper's waiting"],
  [/__vitest|@vitest\//, 'the test runner'],
];

/** The marks of test code in the page's scripts and documents under `dist`: [file, what] pairs. */
export function findTestCode(dist) {
  const found = [];
  for (const name of readdirSync(dist, { recursive: true })) {
    if (!/\.(js|mjs|html)$/.test(name)) continue;
    const text = readFileSync(join(dist, name), 'utf8');
    for (const [mark, what] of TEST_CODE_MARKS) if (mark.test(text)) found.push([String(name), what]);
  }
  return found;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const uiDir = fileURLToPath(new URL('..', import.meta.url));
  const dist = process.argv[2] ?? join(resolve(uiDir, process.env.QUILLORA_BUILD_DIR ?? '../build'), 'ui-dist');
  let found;
  try {
    found = findTestCode(dist);
  } catch (error) {
    console.error(`check-dist: cannot read the built page in ${dist}: ${error.message}`);
    process.exit(1);
  }
  if (found.length > 0) {
    console.error(`the built page (${dist}) holds test code:`);
    for (const [file, what] of found) console.error(`  ${file}: ${what}`);
    process.exit(1);
  }
  console.log('the built page holds no test code');
}
