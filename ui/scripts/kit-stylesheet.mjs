// The UI kit's stylesheet cut down to the components the page uses, made at build time.
//
// The kit's ready-made stylesheet (antd/dist/antd.css) holds the rules of every component, and
// the page's first style pass parses and matches all of them. The kit makes that file by drawing
// every component once on the server and taking the styles they registered; this module does
// the same for the components the page's modules import, and for every component those use in
// turn (a table draws a pagination, a check box, a drop-down menu, ...), found from the imports
// of the kit's own modules. A component that the page starts to use gets its rules at the next
// build, and a component that registers no rules when drawn stops the build.
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, relative, resolve, sep } from 'node:path';

const require = createRequire(import.meta.url);

/** The kit's exports that are no component: they register no rules of their own. */
export const WITHOUT_RULES = new Set(['ConfigProvider', 'Grid', 'Watermark', 'theme', 'version', 'unstableSetRender']);

/**
 * How a component is drawn so that it registers all its rules, where drawing it bare does not
 * (closed overlays, components that need content, the parts of a component that are their own
 * exports). The kit's own build draws them the same way.
 */
function renders(antd, h, Fragment) {
  const group = (...nodes) => h(Fragment, null, ...nodes);
  return {
    Affix: (C) => h(C, null, h('div')),
    Badge: (C) => group(h(C), h(C.Ribbon)),
    Cascader: (C) => group(h(C), h(C.Panel)),
    Dropdown: (C) => h(C, { menu: { items: [] } }, h('div')),
    Input: (C) => group(h(C), h(C.Group, null, h(C), h(C)), h(C.Search), h(C.TextArea), h(C.Password), h(C.OTP)),
    Layout: (C) => group(h(C.Sider), h(C)),
    Menu: (C) => h(C, { items: [] }),
    Modal: (C) =>
      group(
        h(C),
        h(C._InternalPanelDoNotUseOrYouWillBeFired),
        h(C._InternalPanelDoNotUseOrYouWillBeFired, { type: 'confirm' }),
      ),
    QRCode: (C) => h(C, { value: 'https://ant.design' }),
    Space: (C) => group(h(C), h(C.Compact, null, h(antd.Button)), h(C.Addon)),
    Tag: (C) => group(h(C, { color: 'blue' }, 'Tag'), h(C, { color: 'success' }, 'Tag')),
    Tree: (C) => h(C, { treeData: [] }),
    message: (m) => h(m._InternalPanelDoNotUseOrYouWillBeFired),
    notification: (m) => h(m._InternalPanelDoNotUseOrYouWillBeFired),
  };
}

const CACHE_PATH_MAP = /\.data-ant-cssinjs-cache-path\{content:"[^"]*";\}$/;
const SOURCE = /\.(m?js|jsx|ts|tsx)$/;
const IMPORT =
  /\b(?:import|export)\s*(type\s+)?([^'";]*?)\s*from\s*['"](antd(?:\/[^'"]*)?)['"]|\bimport\s*\(\s*['"](antd(?:\/[^'"]*)?)['"]\s*\)/g;

/**
 * The kit's components that one module's source imports: `names`, and in `problems` every import
 * of the kit in a form whose components cannot be read from it (a whole-module or default import,
 * a component's own module), which would leave them out of the stylesheet.
 */
export function kitImports(code) {
  const names = [];
  const problems = [];
  for (const match of code.matchAll(IMPORT)) {
    const [text, typeOnly, clause, from, dynamic] = match;
    if (typeOnly) continue;
    const module = from ?? dynamic;
    if (module !== 'antd') {
      // The kit's locales and type-only imports of a component's module add no component.
      if (module.startsWith('antd/locale/') || (/^\{[^}]*\}$/.test(clause) && typeOnlyNames(clause))) continue;
      problems.push(text);
      continue;
    }
    const braces = /^\{([^}]*)\}$/.exec(clause ?? '');
    if (!braces) {
      problems.push(text);
      continue;
    }
    for (const part of braces[1].split(',')) {
      const item = part.trim();
      if (item === '' || item.startsWith('type ')) continue;
      names.push(item.split(/\s+as\s+/)[0].trim());
    }
  }
  return { names, problems };
}

function typeOnlyNames(clause) {
  const items = clause
    .slice(1, -1)
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
  return items.length > 0 && items.every((item) => item.startsWith('type '));
}

/** The kit's components that `dir`'s modules import from each other component's folder. */
function componentImports(es, dir, folders) {
  const found = new Set();
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (entry.name.endsWith('.js'))
        for (const match of readFileSync(path, 'utf8').matchAll(
          /\bfrom\s*['"](\.[^'"]*)['"]|\bimport\s*\(\s*['"](\.[^'"]*)['"]/g,
        )) {
          const target = relative(es, resolve(folder, match[1] ?? match[2])).split(sep)[0];
          if (target !== dir && folders.has(target)) for (const name of folders.get(target)) found.add(name);
        }
    }
  };
  walk(join(es, dir));
  return found;
}

let loaded = null;

/**
 * The kit, React and the kit's style library, as the kit's own build uses them, read once: a
 * build draws each component it uses on its own and then all of them together.
 */
function kit() {
  loaded ??= loadKit();
  return loaded;
}

function loadKit() {
  const antd = require('antd');
  const es = dirname(require.resolve('antd/es/index.js', { paths: [dirname(require.resolve('antd/package.json'))] }));
  // Each component's folder is its export's name in kebab case (ColorPicker: color-picker). A
  // folder that only passes on another's component (Row and Col, from the grid's) counts as that
  // other folder: what uses the grid draws rows and columns.
  const folders = new Map();
  const add = (folder, name) => folders.set(folder, [...(folders.get(folder) ?? []), name]);
  for (const name of Object.keys(antd)) {
    const folder = name
      .replace(/([a-z0-9])([A-Z])/g, '$1-$2')
      .replace(/([A-Z])([A-Z][a-z])/g, '$1-$2')
      .toLowerCase();
    if (!existsSync(join(es, folder))) continue;
    add(folder, name);
    const passedOn = /^(?:"use client";\s*)?import \{ \w+ \} from '\.\.\/([\w-]+)';\s*export default \w+;\s*$/.exec(
      readFileSync(join(es, folder, 'index.js'), 'utf8'),
    );
    if (passedOn) add(passedOn[1], name);
  }
  return {
    antd,
    es,
    folders,
    React: require('react'),
    server: require('react-dom/server'),
    cssinjs: require('@ant-design/cssinjs'),
  };
}

/** `names` and every component they use in turn, in the order of the kit's exports. */
export function withUsedComponents(names) {
  const { antd, es, folders } = kit();
  const byName = new Map();
  for (const [folder, exports] of folders)
    for (const name of exports) byName.set(name, [...(byName.get(name) ?? []), folder]);
  const seen = new Set();
  const queue = [...names];
  while (queue.length > 0) {
    const name = queue.pop();
    if (seen.has(name)) continue;
    seen.add(name);
    for (const folder of byName.get(name) ?? []) queue.push(...componentImports(es, folder, folders));
  }
  return Object.keys(antd).filter((name) => seen.has(name));
}

/** The style texts that drawing `names` (each as `draw` says, else bare) registers, in the kit's order. */
function draw(names, draws = {}) {
  const { antd, React, server, cssinjs } = kit();
  const h = React.createElement;
  const table = { ...renders(antd, h, React.Fragment), ...draws };
  const cache = cssinjs.createCache();
  const nodes = names
    .filter((name) => !WITHOUT_RULES.has(name))
    .map((name) => h(React.Fragment, { key: name }, table[name] ? table[name](antd[name]) : h(antd[name])));
  // Without the class name hash the rules match the ready-made stylesheet's, which the page's
  // zero-run-time theme expects.
  server.renderToString(
    h(cssinjs.StyleProvider, { cache }, h(antd.ConfigProvider, { theme: { hashed: false } }, ...nodes)),
  );
  return { cache, cssinjs };
}

/** The stylesheet of `names` and of every component they use in turn. */
export function kitStylesheet(names) {
  const { cache, cssinjs } = draw(withUsedComponents(names));
  // Without the map of the registered styles' paths at its end: it serves a page that goes on to
  // register styles at run time, which the page's zero-run-time theme does not.
  return cssinjs.extractStyle(cache, { plain: true }).replace(CACHE_PATH_MAP, '');
}

/** Of `names`, the components that register no rules when drawn alone (`draws` replaces how). */
export function componentsWithoutRules(names, draws = {}) {
  const styles = (drawn) => [...draw(drawn, draws).cache.cache.keys()].filter((key) => key.startsWith('style%'));
  // The theme's own styles (the icons', the shared ones) are there with no component drawn.
  const own = new Set(styles([]));
  return names.filter((name) => !WITHOUT_RULES.has(name) && styles([name]).every((key) => own.has(key)));
}

/** Whether the module `id` is one of the page's own (not a dependency's) and may import the kit. */
export function isPageSource(id) {
  return SOURCE.test(id.split('?')[0]) && !id.includes(`${sep}node_modules${sep}`) && !id.startsWith('\0');
}
