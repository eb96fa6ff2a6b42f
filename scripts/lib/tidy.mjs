// clang-tidy over files of a compile database, JOBS at a time, each result kept in a cache so
// that an unchanged file is not checked again.
//   node tidy.mjs ROOT BUILD CACHE_DIR JOBS FILE...     (FILE relative to ROOT or absolute)
// Writes each checked file's clang-tidy output to stdout, in the order of the files, then a line
// on stderr with how many came from the cache. Exits 1 when any file's clang-tidy failed.
//
// A result is found again under a key made of everything that decides it: clang-tidy's version,
// the .clang-tidy files, the compile command and the file as the preprocessor sees it with its
// comments (-E -C: the file and every header it includes, the NOLINT comments and the line
// markers included). Paths under ROOT are keyed and kept as @ROOT@, so that another clone of the
// tree finds the same entries and gets its own paths back. CACHE_DIR "" turns the cache off.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, isAbsolute, join, resolve } from 'node:path';

const [root, build, cacheDir, jobsText, ...files] = process.argv.slice(2);
const clangTidy = process.env.CLANG_TIDY || 'clang-tidy-14';
const jobs = Math.max(1, Number(jobsText) || 1);
const ROOT_MARK = '@ROOT@';
const relocate = (text) => text.split(root).join(ROOT_MARK);

/** Runs a command; its output (stdout and stderr together, or stdout alone) and exit status. */
function run(command, args, { cwd, merge }) {
  return new Promise((done) => {
    const child = spawn(command, args, { cwd, stdio: ['ignore', 'pipe', merge ? 'pipe' : 'ignore'] });
    const chunks = [];
    child.stdout.on('data', (c) => chunks.push(c));
    if (merge) child.stderr.on('data', (c) => chunks.push(c));
    child.on('error', (error) => done({ status: 127, output: String(error) }));
    child.on('close', (status) => done({ status: status ?? 1, output: Buffer.concat(chunks).toString('utf8') }));
  });
}

// The compile command without its output, its -c and its dependency files, run as the preprocessor.
const preprocessCommand = (command) =>
  command
    .replace(/\s-o\s+\S+/g, '')
    .replace(/\s-c(?=\s|$)/g, '')
    .replace(/\s-M(?:M?D)(?=\s|$)/g, '')
    .replace(/\s-M[TFQ]\s+\S+/g, '') + ' -E -C';

const database = JSON.parse(readFileSync(join(build, 'compile_commands.json'), 'utf8'));
const entryOf = new Map(database.map((e) => [resolve(e.directory, e.file), e]));

const version = (await run(clangTidy, ['--version'], { merge: false })).output;

/** The configuration files that apply to a file: .clang-tidy in its folder and every one above it up to ROOT. */
function configsOf(file) {
  const found = [];
  for (let dir = dirname(file); dir.startsWith(root); dir = dirname(dir)) {
    const config = join(dir, '.clang-tidy');
    if (existsSync(config)) found.push(readFileSync(config, 'utf8'));
    if (dir === root) break;
  }
  return found;
}

async function keyOf(file, entry) {
  const pre = await run('sh', ['-c', preprocessCommand(entry.command)], { cwd: entry.directory, merge: false });
  if (pre.status !== 0) return null; // clang-tidy says why
  const hash = createHash('sha256');
  for (const part of [version, ...configsOf(file), relocate(entry.directory), relocate(entry.command), relocate(pre.output)]) {
    hash.update(part).update('\0');
  }
  return hash.digest('hex');
}

let fromCache = 0;
async function check(file) {
  const entry = entryOf.get(file);
  const key = cacheDir ? await keyOf(file, entry) : null;
  const path = key && join(cacheDir, key.slice(0, 2), `${key}.json`);
  if (path && existsSync(path)) {
    try {
      const kept = JSON.parse(readFileSync(path, 'utf8'));
      fromCache++;
      return { status: kept.status, output: kept.output.split(ROOT_MARK).join(root) };
    } catch {
      // A damaged entry is made again.
    }
  }
  const result = await run(clangTidy, ['-p', build, '--quiet', file], { cwd: root, merge: true });
  if (path) {
    mkdirSync(dirname(path), { recursive: true });
    const temporary = `${path}.${process.pid}.tmp`;
    writeFileSync(temporary, JSON.stringify({ status: result.status, output: relocate(result.output) }));
    renameSync(temporary, path);
  }
  return result;
}

// Only files of the compile database are checked (headers are checked through them).
const wanted = files.map((f) => (isAbsolute(f) ? f : resolve(root, f))).filter((f) => entryOf.has(f));
const results = new Array(wanted.length);
let next = 0;
await Promise.all(
  Array.from({ length: Math.min(jobs, wanted.length) }, async () => {
    while (next < wanted.length) {
      const i = next++;
      results[i] = await check(wanted[i]);
    }
  }),
);
for (const r of results) process.stdout.write(r.output);
process.stderr.write(`clang-tidy: ${wanted.length} files, ${fromCache} of them from the cache\n`);
process.exit(results.some((r) => r.status !== 0) ? 1 : 0);
