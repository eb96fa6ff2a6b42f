// Lint rule for the page's layers. Every folder below is one part of the page, and the parts are
// stacked: a part imports only from the parts below it, and from another part only through that
// part's index.ts. Inside one part, imports may go anywhere in it.
//
//   app                              entries, root, routes
//   shell                            the frame; it places the player bar, a feature's published part
//   player  online  mine  local      the features, which never import each other
//   shared                           what every feature shares
//   stores                           the page's stores
//   api                              the one command client
//   platform                         the transport to the host
//
// Tests (*.test.ts, *.test.tsx) may import any part through its entry, and only tests import
// `testing`, the test helpers, so that none of them is built into the page.
import { dirname, relative, resolve, sep } from 'node:path';

/** The parts from the bottom up; the parts of one row stand side by side and never import each other. */
export const LAYERS = [
  ['platform'],
  ['api'],
  ['stores'],
  ['shared'],
  ['player', 'online', 'mine', 'local'],
  ['shell'],
  ['app'],
];

export const TESTING = 'testing';

const PARTS = [...LAYERS.flat(), TESTING];

function partOf(rootDir, file) {
  const rel = relative(rootDir, file).split(sep).join('/');
  if (rel.startsWith('..')) return null;
  return PARTS.find((f) => rel === f || rel.startsWith(f + '/')) ?? null;
}

const levelOf = (part) => (part === TESTING ? LAYERS.length : LAYERS.findIndex((row) => row.includes(part)));

const isTest = (file) => /\.test\.tsx?$/.test(file);

/** The part's root entry: the folder itself, or its index file. */
function isEntry(rootDir, part, target) {
  const rel = relative(resolve(rootDir, part), target).split(sep).join('/');
  return rel === '' || /^index(\.(ts|tsx|js))?$/.test(rel);
}

export const featureBoundaries = {
  meta: {
    type: 'problem',
    docs: { description: "the page's parts import downwards only, and each other only through their index.ts" },
    schema: [{ type: 'object', properties: { rootDir: { type: 'string' } }, additionalProperties: false }],
    messages: {
      deep: "'{{source}}' reaches into '{{part}}'; import it through '{{part}}/index.ts'.",
      upward: "'{{source}}': '{{from}}' sits below '{{part}}' and must not import it.",
      sideways:
        "'{{source}}': the features '{{from}}' and '{{part}}' never import each other; move what both need into 'shared'.",
      testOnly: "'{{source}}' is test code: only tests import '{{part}}'.",
    },
  },
  create(context) {
    const rootDir = context.options[0]?.rootDir ?? context.cwd;
    const file = context.filename;
    const from = partOf(rootDir, file);
    const test = isTest(file);

    function check(node, source) {
      if (typeof source !== 'string' || !source.startsWith('.')) return;
      const target = resolve(dirname(file), source);
      const part = partOf(rootDir, target);
      if (!part || part === from) return;
      const data = { source, part, from };
      if (part === TESTING && !test) {
        context.report({ node, messageId: 'testOnly', data });
        return;
      }
      if (!isEntry(rootDir, part, target)) {
        context.report({ node, messageId: 'deep', data });
        return;
      }
      // Files outside the parts (the entries at the root, the end-to-end tests) and tests stand
      // above every part.
      if (!from || test || from === TESTING) return;
      if (levelOf(part) > levelOf(from)) context.report({ node, messageId: 'upward', data });
      else if (levelOf(part) === levelOf(from)) context.report({ node, messageId: 'sideways', data });
    }

    return {
      ImportDeclaration: (node) => check(node.source, node.source.value),
      ExportNamedDeclaration: (node) => node.source && check(node.source, node.source.value),
      ExportAllDeclaration: (node) => check(node.source, node.source.value),
      ImportExpression: (node) => node.source.type === 'Literal' && check(node.source, node.source.value),
    };
  },
};
