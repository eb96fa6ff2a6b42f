import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { isPageSource, kitImports } from './kit-stylesheet.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const uiDir = dirname(here);
const require = createRequire(import.meta.url);

/**
 * A Node process of its own that works out expressions over the module's exports (`kit`) as the
 * build does: the kit draws its components as on a server there, not in the tests' jsdom. Loading
 * the kit takes most of a case's work, so one process loads it once for every case and answers
 * each expression sent to it, one JSON line for each line.
 */
function buildProcess() {
  const script = [
    `import * as kit from ${JSON.stringify(pathToFileURL(join(here, 'kit-stylesheet.mjs')).href)};`,
    "import { createInterface } from 'node:readline';",
    // Loads the kit before the first expression comes.
    'kit.withUsedComponents([]);',
    "process.stdout.write('ready\\n');",
    'for await (const line of createInterface({ input: process.stdin })) {',
    "  const value = new Function('kit', `return (${JSON.parse(line)});`)(kit);",
    "  process.stdout.write(JSON.stringify(value) + '\\n');",
    '}',
  ].join('\n');
  const child = spawn(process.execPath, ['--input-type=module', '-e', script], {
    cwd: uiDir,
    env: { ...process.env, NODE_ENV: 'production' },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error(`the build process ended (${child.exitCode ?? child.signalCode})`);
    return value as string;
  };
  const ready = next();
  // The answers come in the order of the expressions; each waits for the one before it.
  let last: Promise<unknown> = ready;
  return {
    ready,
    eval<T>(expression: string): Promise<T> {
      const answer = last.then(() => {
        child.stdin!.write(JSON.stringify(expression) + '\n');
        return next().then((line) => JSON.parse(line) as T);
      });
      last = answer.catch(() => {});
      return answer;
    },
    end: () => child.kill(),
  };
}

let build: ReturnType<typeof buildProcess>;
const atBuild = <T>(expression: string) => build.eval<T>(expression);

/** The top-level rules of a stylesheet, with the ids that name nested theme scopes made alike. */
function rules(css: string): string[] {
  const found: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < css.length; i++) {
    if (css[i] === '{') depth++;
    else if (css[i] === '}' && --depth === 0) {
      found.push(css.slice(start, i + 1).replace(/css-var-_R_[0-9a-z]+_/g, 'css-var-ID'));
      start = i + 1;
    }
  }
  return found;
}

/** The page's own modules (what the build reads), without the tests and their helpers. */
function pageSources(): string[] {
  return (readdirSync(uiDir, { recursive: true }) as string[])
    .filter((name) => !/^(node_modules|dist|e2e|bench|testing|scripts)\//.test(name))
    .filter((name) => !/\.test\.tsx?$/.test(name) && isPageSource(join(uiDir, name)))
    .map((name) => join(uiDir, name));
}

describe('the components a module imports from the kit', () => {
  it.each([
    ["import { Button, Tooltip } from 'antd';", ['Button', 'Tooltip'], []],
    ["import {\n  App as KitApp,\n  ConfigProvider,\n  Spin,\n} from 'antd';", ['App', 'ConfigProvider', 'Spin'], []],
    ["import { theme as kitTheme, type ThemeConfig } from 'antd';", ['theme'], []],
    ["import type { FormInstance } from 'antd';\nimport type { ColumnsType } from 'antd/es/table';", [], []],
    ["import zhCN from 'antd/locale/zh_CN';\nimport { useState } from 'react';", [], []],
    ["export { Tag } from 'antd';", ['Tag'], []],
    // Forms that hide which components are used: the build stops on them.
    ["import * as kit from 'antd';", [], ["import * as kit from 'antd'"]],
    ["import antd from 'antd';", [], ["import antd from 'antd'"]],
    ["import Badge from 'antd/es/badge';", [], ["import Badge from 'antd/es/badge'"]],
    ["const kit = await import('antd');", [], ["import('antd')"]],
  ])('%s', (code, names, problems) => {
    expect(kitImports(code)).toEqual({ names, problems });
  });
});

describe("the kit's stylesheet made at build time", () => {
  beforeAll(async () => {
    build = buildProcess();
    await build.ready;
  });
  afterAll(() => build.end());

  it("holds, for every component, exactly the rules of the kit's ready-made stylesheet, in its order", async () => {
    // The kit's own sheet leaves out the deprecated BackTop.
    const every = Object.keys(require('antd') as object).filter((name) => name !== 'BackTop');
    const readyMade = readFileSync(require.resolve('antd/dist/antd.css'), 'utf8');
    expect(rules(await atBuild<string>(`kit.kitStylesheet(${JSON.stringify(every)})`))).toEqual(
      rules(readyMade).filter((rule) => !rule.startsWith('.data-ant-cssinjs-cache-path')),
    );
  });

  it('takes in the components that a component draws inside it', async () => {
    const [used, dropdown, form] = await atBuild<[string[], string, string]>(
      "[kit.withUsedComponents(['Table', 'Dropdown', 'App']), kit.kitStylesheet(['Dropdown']), kit.kitStylesheet(['Form'])]",
    );
    expect(used).toEqual(
      expect.arrayContaining(['Pagination', 'Checkbox', 'Spin', 'Empty', 'Menu', 'message', 'notification', 'Modal']),
    );
    expect(used).not.toContain('Calendar');
    expect(dropdown).toContain('.ant-dropdown-menu');
    expect(dropdown).not.toContain('.ant-calendar');
    // A form item lays out its label and control in the grid's row and columns, which the kit
    // exports apart from the grid they come from.
    expect(form).toMatch(/\.ant-row\{[^}]*display:flex/);
    expect(form).toMatch(/\.ant-col\{[^}]*position:relative/);
  });

  it('has rules for every component that the page imports', async () => {
    const names = new Set<string>();
    for (const file of pageSources()) {
      const { names: found, problems } = kitImports(readFileSync(file, 'utf8'));
      expect(problems, file).toEqual([]);
      for (const name of found) names.add(name);
    }
    expect(names).toContain('Button');
    expect(await atBuild(`kit.componentsWithoutRules(${JSON.stringify([...names])})`)).toEqual([]);
  });

  it('tells a component that registers no rules the way it is drawn', async () => {
    // A component that draws nothing where it is drawn registers nothing: the build must be told
    // how to draw it instead.
    expect(
      await atBuild(`[
        kit.componentsWithoutRules(['Tooltip', 'Button'], { Tooltip: () => null }),
        kit.componentsWithoutRules(['Modal', 'Button', 'ConfigProvider', 'theme']),
      ]`),
    ).toEqual([['Tooltip'], []]);
  });
});
