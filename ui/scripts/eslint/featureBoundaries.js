// Lint rule: a feature folder of the page is reached from outside only
// through its index.ts. Imports inside one feature may go anywhere in it.
import { dirname, relative, resolve, sep } from 'node:path';

/** The feature folders. */
export const FEATURES = ['api', 'stores', 'app', 'platform', 'player', 'shell', 'online', 'mine', 'local', 'shared'];

function featureOf(rootDir, file) {
  const rel = relative(rootDir, file).split(sep).join('/');
  if (rel.startsWith('..')) return null;
  return FEATURES.find((f) => rel === f || rel.startsWith(f + '/')) ?? null;
}

/** The feature's root entry: the folder itself, or its index file. */
function isFeatureEntry(rootDir, feature, target) {
  const rel = relative(resolve(rootDir, feature), target).split(sep).join('/');
  return rel === '' || /^index(\.(ts|tsx|js))?$/.test(rel);
}

export const featureBoundaries = {
  meta: {
    type: 'problem',
    docs: { description: 'features import each other only through their index.ts' },
    schema: [{ type: 'object', properties: { rootDir: { type: 'string' } }, additionalProperties: false }],
    messages: {
      deep: "'{{source}}' reaches into feature '{{feature}}'; import it through '{{feature}}/index.ts'.",
    },
  },
  create(context) {
    const rootDir = context.options[0]?.rootDir ?? context.cwd;
    const file = context.filename;
    const from = featureOf(rootDir, file);

    function check(node, source) {
      if (typeof source !== 'string' || !source.startsWith('.')) return;
      const target = resolve(dirname(file), source);
      const feature = featureOf(rootDir, target);
      if (!feature || feature === from) return;
      // A sub-feature may use its parent's other sub-features only through their own entries too.
      if (!isFeatureEntry(rootDir, feature, target)) {
        context.report({ node, messageId: 'deep', data: { source, feature } });
      }
    }

    return {
      ImportDeclaration: (node) => check(node.source, node.source.value),
      ExportNamedDeclaration: (node) => node.source && check(node.source, node.source.value),
      ExportAllDeclaration: (node) => check(node.source, node.source.value),
      ImportExpression: (node) => node.source.type === 'Literal' && check(node.source, node.source.value),
    };
  },
};
