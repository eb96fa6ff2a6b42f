import { Linter } from 'eslint';
import { expect, it } from 'vitest';
import { featureBoundaries } from './featureBoundaries.js';

const rootDir = '/page';
const linter = new Linter({ configType: 'flat', cwd: rootDir });
const config = [
  {
    files: ['**/*.ts', '**/*.tsx'],
    plugins: { quillora: { rules: { 'feature-boundaries': featureBoundaries } } },
    rules: { 'quillora/feature-boundaries': ['error', { rootDir }] },
  },
] as Linter.Config[];

/** The rule's findings for one import in `file`. */
const findings = (file: string, source: string) =>
  linter.verify(`export * from '${source}';`, config, `${rootDir}/${file}`).map((m) => m.messageId ?? m.message);

it.each([
  // Downwards through an entry.
  ['app/App.tsx', '../shell', []],
  ['shell/AppLayout.tsx', '../player', []],
  ['local/pages/SettingsPage.tsx', '../../shared', []],
  ['shared/update/UpdateDialog.tsx', '../../api', []],
  ['stores/auth.ts', '../api', []],
  ['api/client.ts', '../platform', []],
  ['player/bar/PlayerBar.tsx', '../engine/usePlayerKeys', []],
  ['main.tsx', './app/index.ts', []],
  // Into another part past its entry.
  ['shell/AppLayout.tsx', '../player/bar/PlayerBar', ['deep']],
  ['player/bar/PlayerBar.tsx', '../../stores/player', ['deep']],
  // Upwards.
  ['local/pages/SettingsPage.tsx', '../../shell', ['upward']],
  ['shared/index.ts', '../player', ['upward']],
  ['shared/index.ts', '../app', ['upward']],
  ['stores/auth.ts', '../shared', ['upward']],
  ['api/client.ts', '../stores', ['upward']],
  ['platform/bridge.ts', '../api', ['upward']],
  // Sideways between features.
  ['online/pages/HomePage.tsx', '../../mine', ['sideways']],
  ['player/bar/PlayerBar.tsx', '../../local', ['sideways']],
  // The test helpers, for tests only.
  ['shared/Cover.tsx', '../testing', ['testOnly']],
  ['main.tsx', './testing', ['testOnly']],
  ['shared/shared.test.ts', '../testing', []],
  ['api/client.test.ts', '../testing', []],
  ['stores/auth.test.ts', '../testing/fakeClient', ['deep']],
  ['testing/render.tsx', '../stores', []],
  // Outside the parts: the end-to-end tests.
  ['e2e/session.ts', '../stores', []],
])('%s importing %s: %j', (file, source, expected) => {
  expect(findings(file, source)).toEqual(expected);
});
