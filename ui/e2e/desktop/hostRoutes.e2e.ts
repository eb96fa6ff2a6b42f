import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, expect, it } from 'vitest';
import { writeWav } from '../wav';
import { describeDesktop, useDesktop } from './suite';

/** What a script in the desktop page sees of the host: its run's key, its loopback server and its raw channel. */
interface HostPage {
  __QUILLORA__: { key: string; loopback: string };
  webkit: { messageHandlers: { ipc: { postMessage(message: string): Promise<string> } } };
  quilloraBridge: {
    invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
    listen(event: string, handler: (event: { payload: { phase?: string } }) => void): Promise<() => void>;
    convertFileSrc(path: string): string;
  };
}

/** The status of a GET of `url` with these headers, from outside the page. */
function statusOf(url: string, headers: Record<string, string>): Promise<number> {
  return new Promise((done, fail) => {
    const req = request(url, { headers }, (res) => {
      res.resume();
      res.on('end', () => done(res.statusCode ?? 0));
    });
    req.on('error', fail);
    req.end();
  });
}

const FORMATS = ['wav', 'flac', 'ogg', 'mp3', 'm4a'] as const;
// GStreamer's encoders for the formats besides WAV, which writeWav makes.
const ENCODERS: Record<Exclude<(typeof FORMATS)[number], 'wav'>, string[]> = {
  flac: ['flacenc'],
  ogg: ['vorbisenc', '!', 'oggmux'],
  mp3: ['lamemp3enc', '!', 'id3v2mux'],
  m4a: ['avenc_aac', '!', 'aacparse', '!', 'mp4mux'],
};

/**
 * What the desktop host serves the page besides the commands: local files through the asset
 * scheme and the loopback server, large answers kept on the loopback server, the raw message
 * channel with its key, and the order of the window's calls during a long command.
 */
describeDesktop("the desktop host's routes", () => {
  const run = useDesktop();
  const folder = mkdtempSync(join(tmpdir(), 'quillora-host-routes-'));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));

  it('answers on its raw channel only to the run key, and refuses a window call the page is not granted', async () => {
    const seen = await run.driver().evaluate(async () => {
      const page = window as unknown as HostPage;
      const raw = async (cmd: string, key: string) =>
        JSON.parse(await page.webkit.messageHandlers.ipc.postMessage(JSON.stringify({ cmd, args: {}, key })));
      const info = await raw('get_system_info', page.__QUILLORA__.key);
      return {
        info: { status: info.status, version: info.value?.app_version, os: info.value?.os },
        version: await raw('plugin:app|version', page.__QUILLORA__.key),
        show: await raw('plugin:window|show', page.__QUILLORA__.key),
        wrongKey: (await raw('get_system_info', 'not-the-key')).status,
        view: [window.innerWidth, window.innerHeight],
      };
    });
    expect(seen).toStrictEqual({
      info: { status: 'ok', version: '0.2.2', os: 'linux' },
      version: { status: 'ok', value: '0.2.2' },
      show: { status: 'refused', value: 'Command plugin:window|show not allowed by ACL' },
      wrongKey: 'refused',
      view: [1330, 830],
    });
  });

  it('serves a local file whose name needs escaping through the asset scheme, whole and by ranges', async () => {
    const file = join(folder, '新歌 #1&2.txt');
    writeFileSync(file, 'abcdefghij');
    const seen = await run.driver().evaluate(async (path: string) => {
      const answers: Record<string, unknown> = {};
      for (const range of ['', 'bytes=2-5', 'bytes=100000-']) {
        const res = await fetch('asset://localhost/' + encodeURIComponent(path), {
          headers: range ? { Range: range } : {},
        });
        answers[range || 'whole'] = {
          status: res.status,
          body: await res.text(),
          range: res.headers.get('Content-Range'),
        };
      }
      return answers;
    }, file);
    expect(seen).toStrictEqual({
      whole: { status: 200, body: 'abcdefghij', range: null },
      'bytes=2-5': { status: 206, body: 'cdef', range: 'bytes 2-5/10' },
      'bytes=100000-': { status: 416, body: '', range: 'bytes */10' },
    });
  });

  it('hands a large answer over whole and in order, and its kept reply once and only to the page with the key', async () => {
    const lines = 270_000;
    const big = join(folder, 'big.txt');
    writeFileSync(big, Array.from({ length: lines }, (_, i) => `line ${String(i).padStart(6, '0')}\n`).join(''));
    const seen = await run.driver().evaluate(async (path: string) => {
      const page = window as unknown as HostPage;
      const { key, loopback } = page.__QUILLORA__;
      const raw = async () =>
        JSON.parse(
          await page.webkit.messageHandlers.ipc.postMessage(
            JSON.stringify({ cmd: 'read_text_file', args: { path }, key }),
          ),
        ) as { status: string; value: string };
      const text = await page.quilloraBridge.invoke<string>('read_text_file', { path });
      const split = text.split('\n');
      const kept = await raw();
      const withKey = (k: string) => kept.value + '?key=' + encodeURIComponent(k);
      const wrongKey = (await fetch(withKey('wrong'))).status;
      const fetched = await fetch(withKey(key));
      const fetchedLength = ((await fetched.json()) as { value: string }).value.length;
      return {
        length: text.length,
        lines: split.length,
        inOrder: split.slice(0, -1).every((line, i) => line === 'line ' + String(i).padStart(6, '0')),
        kept: kept.status,
        wrongKey,
        fetched: { status: fetched.status, length: fetchedLength },
        again: (await fetch(withKey(key))).status,
        assetWrongKey: (await fetch(loopback + '/asset?key=wrong&path=' + encodeURIComponent(path))).status,
        // One more kept reply, for the requests from outside the page below.
        outside: (await raw()).value,
        key,
      };
    }, big);
    expect(seen).toMatchObject({
      length: lines * 12,
      lines: lines + 1,
      inOrder: true,
      kept: 'fetch',
      wrongKey: 403,
      fetched: { status: 200, length: lines * 12 },
      again: 404,
      assetWrongKey: 403,
    });

    // Another origin, another host name or a wrong key gets nothing, and none of them uses it up.
    const url = new URL(seen.outside);
    const withKey = (k: string) => `${seen.outside}?key=${encodeURIComponent(k)}`;
    expect({
      otherOrigin: await statusOf(withKey(seen.key), { Origin: 'http://evil.example' }),
      otherHost: await statusOf(withKey(seen.key), { Host: `localhost:${url.port}` }),
      wrongKey: await statusOf(withKey('x' + seen.key), {}),
      page: await statusOf(withKey(seen.key), { Origin: 'quillora://localhost' }),
    }).toStrictEqual({ otherOrigin: 403, otherHost: 403, wrongKey: 403, page: 200 });
  });

  it('plays local files of every format from the loopback server and seeks in them', async () => {
    const files: Record<string, string> = {};
    for (const format of FORMATS) files[format] = join(folder, `tone #1.${format}`);
    writeWav(files.wav, 4, 440, 22050);
    for (const [format, encoder] of Object.entries(ENCODERS)) {
      // 172 buffers of 1024 samples at 44.1 kHz: four seconds.
      execFileSync('gst-launch-1.0', [
        '-q',
        'audiotestsrc',
        'num-buffers=172',
        '!',
        'audio/x-raw,rate=44100,channels=2',
        '!',
        'audioconvert',
        '!',
        ...encoder,
        '!',
        'filesink',
        `location=${files[format]}`,
      ]);
    }
    for (const format of FORMATS) {
      const seen = await run.driver().evaluate(async (path: string) => {
        const page = window as unknown as HostPage;
        const audio = new Audio();
        const reached = (test: () => boolean, event: string) =>
          new Promise<void>((done, fail) => {
            const check = () => {
              if (test()) done();
              else audio.addEventListener(event, check, { once: true });
            };
            audio.addEventListener('error', () => fail(new Error(`error ${audio.error?.code}`)), { once: true });
            check();
          });
        audio.src = page.quilloraBridge.convertFileSrc(path);
        try {
          await audio.play();
          await reached(() => audio.currentTime > 0.5, 'timeupdate');
          audio.currentTime = 2.5;
          await new Promise((done) => audio.addEventListener('seeked', done, { once: true }));
          return {
            fromLoopback: audio.src.startsWith(page.__QUILLORA__.loopback + '/asset?key='),
            afterSeek: audio.currentTime,
            duration: audio.duration,
          };
        } finally {
          audio.pause();
          audio.removeAttribute('src');
          audio.load();
        }
      }, files[format]);
      expect(seen.fromLoopback, format).toBe(true);
      expect(seen.afterSeek, format).toBeGreaterThanOrEqual(2.5);
      expect(Math.abs(seen.duration - 4), `${format} lasts ${seen.duration} s`).toBeLessThan(0.2);
    }
  });

  it("answers the window's calls during a long scan, and an own command only after it", async () => {
    const music = join(folder, 'music');
    for (let d = 0; d < 50; d++) {
      const dir = join(music, `d${String(d).padStart(2, '0')}`);
      mkdirSync(dir, { recursive: true });
      for (let f = 0; f < 1000; f++) writeFileSync(join(dir, `t${String(f).padStart(4, '0')}.mp3`), '');
    }
    const seen = await run.driver().evaluate(async (path: string) => {
      const bridge = (window as unknown as HostPage).quilloraBridge;
      const order: string[] = [];
      const library = await bridge.invoke<{ id: string }>('add_music_library', { path });
      let importing: () => void = () => undefined;
      const imported = new Promise<void>((done) => (importing = done));
      const unlisten = await bridge.listen('music-scan-progress', (event) => {
        if (event.payload.phase !== 'importing') return;
        if (!order.includes('progress')) order.push('progress');
        importing();
      });
      const scanned = bridge.invoke<{ scanned: number }>('scan_music_library', { libraryId: library.id }).then((r) => {
        order.push('scan');
        return r;
      });
      await Promise.race([imported, scanned]);
      const plugin = bridge.invoke('plugin:app|version').then(() => order.push('plugin'));
      const own = bridge.invoke('greet', { name: 'x' }).then(() => order.push('own command'));
      const result = await scanned;
      await Promise.all([plugin, own]);
      unlisten();
      return { scanned: result.scanned, order };
    }, music);
    expect(seen).toStrictEqual({ scanned: 50_000, order: ['progress', 'plugin', 'scan', 'own command'] });
  });
});
