import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { DEMO_ACCOUNT } from '../devService';
import { pollUntil } from '../driver';
import {
  invokeResolved as resolved,
  queueStored,
  scanFolder,
  storedCurrentTitle,
  storeQueueForTheNextStart,
  waitForBridge,
} from '../scenarios/bridge';
import { endedWithin } from '../scenarios/run';
import { reachLayout } from '../scenarios/shell';
import { useMusicFolder } from '../wav';
import { describeDesktop, useDesktop } from './suite';

const PLAYER = 'org.mpris.MediaPlayer2.quillora';
const PATH = '/org/mpris/MediaPlayer2';
const ROOT = 'org.mpris.MediaPlayer2';
const CONTROLS = 'org.mpris.MediaPlayer2.Player';

interface Typed {
  type: string;
  data: unknown;
}

/**
 * The program in a desktop session, as the desktop sees it: one media player on the session bus
 * for the whole run, that follows the player and drives it; one program per profile; now-playing
 * notifications that replace each other; the process named quillora; hidden to the tray, a page
 * that knows it is hidden.
 */
describeDesktop('the desktop program in its session', () => {
  const run = useDesktop();
  const music = useMusicFolder('quillora-e2e-session-', { 'a-first.wav': [30, 330], 'b-second.wav': [30, 440] });

  /** busctl on the suite's own session bus, its answer as JSON. */
  const busctl = (args: string[]): Promise<Typed> =>
    new Promise((done, fail) =>
      execFile(
        'busctl',
        ['--user', '--json=short', ...args],
        { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: run.app.busAddress }, timeout: 20_000 },
        (error, stdout, stderr) =>
          error
            ? fail(new Error(`busctl ${args.join(' ')}: ${error.message}\n${stderr}`))
            : done(stdout.trim() ? (JSON.parse(stdout) as Typed) : { type: '', data: null }),
      ),
    );
  const get = async (iface: string, name: string) => (await busctl(['get-property', PLAYER, PATH, iface, name])).data;
  const call = (method: string, ...args: string[]) => busctl(['call', PLAYER, PATH, CONTROLS, method, ...args]);
  const players = async () =>
    (
      (await busctl(['call', 'org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'ListNames']))
        .data as string[][]
    )[0].filter(
      // playerctl's daemon, where it is installed, takes a name too but only relays the others.
      (n) => n.startsWith('org.mpris.MediaPlayer2.') && n !== 'org.mpris.MediaPlayer2.playerctld',
    );
  const metadata = async () => {
    const data = (await get(CONTROLS, 'Metadata')) as Record<string, Typed>;
    return Object.fromEntries(Object.entries(data).map(([k, v]) => [k, v.data]));
  };
  const element = () =>
    run.driver().evaluate(() => {
      const a = document.querySelector('audio');
      return a ? { paused: a.paused, time: a.currentTime, volume: a.volume } : null;
    });
  const visible = () => resolved<boolean>(run.driver(), 'plugin:window|is_visible');

  it('is one media player for the whole run that follows the player and drives it', async () => {
    let d = run.driver();
    await reachLayout(d);
    const [first, second] = await scanFolder(d, music());
    await resolved(d, 'login_music_account', { input: DEMO_ACCOUNT });
    const online = await resolved<{ id: string }>(d, 'prepare_cloud_track', {
      candidate: {
        id: '1002',
        name: '夜空中的灯塔',
        artistName: '林晓',
        album: '四季',
        duration: 4,
        coverUrl: '/resource/cover/1002.jpg',
        audioUrl: '/music/1002',
      },
    });
    await storeQueueForTheNextStart(d, {
      queueTrackIds: [first, second, online.id],
      snapshot: { currentTrackId: first, currentIndex: 0, playMode: 'sequence', volume: 0.5, currentTime: 4 },
    });
    d = await run.relaunch();
    await waitForBridge(d);

    // Restored: the player is there, paused at the saved position, with what the bar shows.
    const restored = await pollUntil(
      metadata,
      (m) =>
        String(m['xesam:title'] ?? '')
          .includes('a-first')
          .valueOf(),
      { timeoutMs: 20_000 },
    ).catch(() => null);
    expect(restored?.['xesam:title']).toContain('a-first');
    expect(restored?.['xesam:artist']).toEqual(['本地音乐']);
    expect(await players()).toEqual([PLAYER]);
    expect({
      identity: await get(ROOT, 'Identity'),
      entry: await get(ROOT, 'DesktopEntry'),
      raise: await get(ROOT, 'CanRaise'),
      quit: await get(ROOT, 'CanQuit'),
      status: await get(CONTROLS, 'PlaybackStatus'),
    }).toEqual({ identity: 'Quillora', entry: 'com.brelwin.tauri', raise: true, quit: true, status: 'Paused' });
    expect(Number(await get(CONTROLS, 'Position'))).toBe(4_000_000);

    const seeks = run.app.startTool('gdbus-monitor', 'gdbus', ['monitor', '--session', '--dest', PLAYER]);
    await call('Play');
    await pollUntil(element, (e) => !!e && !e.paused && e.time > 4.2);
    expect(await get(CONTROLS, 'PlaybackStatus')).toBe('Playing');
    expect(Number(await get(CONTROLS, 'Position'))).toBeGreaterThan(4_000_000);

    await call('SetPosition', 'ox', String(restored?.['mpris:trackid']), '12000000');
    expect((await pollUntil(element, (e) => (e?.time ?? 0) >= 12))?.time).toBeGreaterThanOrEqual(12);
    await pollUntil(
      async () => seeks.log(),
      (log) => log.includes('Seeked'),
    );
    expect(seeks.log()).toContain('org.mpris.MediaPlayer2.Player.Seeked');

    await busctl(['set-property', PLAYER, PATH, CONTROLS, 'Volume', 'd', '0.3']);
    const quieter = await pollUntil(element, (e) => Math.abs((e?.volume ?? 0) - 0.3) < 0.001);
    expect(quieter?.volume).toBeCloseTo(0.3, 3);
    expect(await get(CONTROLS, 'Volume')).toBeCloseTo(0.3, 3);
    // A volume that is no number is refused, and the player keeps its own.
    await expect(busctl(['set-property', PLAYER, PATH, CONTROLS, 'Volume', 'd', 'nan'])).rejects.toThrow(
      /volume must be a number/,
    );
    expect(await get(CONTROLS, 'Volume')).toBeCloseTo(0.3, 3);
    expect((await element())?.volume).toBeCloseTo(0.3, 3);

    // Next, Next and Previous change the song; the player on the bus stays the same one.
    await call('Next');
    expect((await pollUntil(metadata, (m) => String(m['xesam:title']).includes('b-second')))['xesam:title']).toContain(
      'b-second',
    );
    await call('Next');
    const cloud = await pollUntil(metadata, (m) => m['xesam:title'] === '夜空中的灯塔');
    expect(cloud).toMatchObject({ 'xesam:artist': ['林晓'], 'xesam:album': '四季' });
    // The service has no picture at the song's cover address (404): the bar shows the music-note
    // tile, drawn, and the desktop is given no picture.
    const tile = () =>
      pollUntil(
        () =>
          d.evaluate(() => {
            const img = document.querySelector<HTMLImageElement>('.player-cover img');
            return {
              cover: img?.getAttribute('data-cover') ?? '',
              drawn: !!img && img.complete && img.naturalWidth > 0,
            };
          }),
        (t) => t.cover === 'placeholder' && t.drawn,
      );
    expect(await tile()).toEqual({ cover: 'placeholder', drawn: true });
    expect((await metadata())['mpris:artUrl']).toBeUndefined();
    await call('Previous');
    await pollUntil(metadata, (m) => String(m['xesam:title']).includes('b-second'));
    // The next song without a cover shows the same tile, and the window shows it: the tile's
    // gradient, not an empty box, inside its corner.
    expect(await tile()).toEqual({ cover: 'placeholder', drawn: true });
    const corner = await d.evaluate(() => {
      const box = document.querySelector('.player-cover img')!.getBoundingClientRect();
      return { x: Math.round(box.left + 12), y: Math.round(box.top + 12) };
    });
    const shot = run.screenshotPath('bar-after-a-broken-cover');
    await d.screenshot(shot);
    const [r, g, b] = (await run.app.pixel(shot, corner.x, corner.y)).match(/\d+/g)!.map(Number);
    expect({ r, g, b, blue: b > r + 60 }).toMatchObject({ blue: true });
    expect(await players()).toEqual([PLAYER]);
    await call('PlayPause');
    expect(
      await pollUntil(
        () => get(CONTROLS, 'PlaybackStatus'),
        (s) => s === 'Paused',
      ),
    ).toBe('Paused');
    expect((await element())?.paused).toBe(true);

    // Raise shows the hidden window.
    await resolved(d, 'plugin:window|hide');
    expect(await pollUntil(visible, (v) => !v)).toBe(false);
    await busctl(['call', PLAYER, PATH, ROOT, 'Raise']);
    expect(await pollUntil(visible, Boolean)).toBe(true);
    await resolved(d, 'logout_music_account');
  }, 180_000);

  it('names its process quillora', () => {
    const pid = run.app.program?.child.pid;
    expect(readFileSync(`/proc/${pid}/comm`, 'utf8').trim()).toBe('quillora');
  });

  it('shows now-playing notifications that replace each other, with the program icon', async () => {
    const record = join(run.app.profile.root, 'notifications.jsonl');
    const server = run.app.startTool('notifications', '/usr/bin/python3', [
      join(__dirname, 'fakeNotifications.py'),
      record,
    ]);
    await pollUntil(
      async () => server.log(),
      (log) => log.includes('ready'),
    );
    // Two song changes: each shows the song now playing, the second in place of the first.
    const bodies: string[] = [];
    for (const method of ['Next', 'Previous']) {
      const before = (await metadata())['mpris:trackid'];
      await call(method);
      const now = await pollUntil(metadata, (m) => m['mpris:trackid'] !== before);
      bodies.push(`${(now['xesam:artist'] as string[])[0]} - ${String(now['xesam:title'])}`);
    }
    const read = () =>
      readFileSync(record, 'utf8')
        .split('\n')
        .filter(Boolean)
        .map(
          (l) =>
            JSON.parse(l) as {
              id: number;
              replaces_id: number;
              app_icon: string;
              desktop_entry: string;
              summary: string;
              body: string;
              hints: string[];
            },
        );
    const shown = await pollUntil(
      async () => read(),
      (list) => list.length >= 2,
    );
    expect(shown.map((n) => n.summary)).toEqual(['正在播放', '正在播放']);
    expect(shown.map((n) => n.body)).toEqual(bodies);
    expect(shown[1].replaces_id).toBe(shown[0].id);
    for (const n of shown) {
      expect(n.app_icon).toBe('com.brelwin.tauri');
      expect(n.desktop_entry).toBe('com.brelwin.tauri');
      // Not installed here: the icon's pixels come along (named as the server's version asks).
      expect(n.hints.some((h) => ['image-data', 'image_data', 'icon_data'].includes(h))).toBe(true);
    }
  });

  it('runs once per profile: a second start shows the running window and ends with code 0', async () => {
    await resolved(run.driver(), 'plugin:window|hide');
    expect(await pollUntil(visible, (v) => !v)).toBe(false);
    const again = await run.app.startAgain();
    expect(
      await Promise.race([again.exited, new Promise((done) => setTimeout(() => done('still running'), 30_000))]),
    ).toEqual({ code: 0, signal: null });
    expect(await pollUntil(visible, Boolean)).toBe(true);
    expect(run.app.program?.running).toBe(true);
  });

  it('ends as the tray does on Quit, and is the same player after the next start', async () => {
    const before = String((await metadata())['xesam:title']);
    await queueStored(run.driver(), (q) => storedCurrentTitle(q) === before, `has ${before} current`);
    await busctl(['call', PLAYER, PATH, ROOT, 'Quit']);
    expect(await endedWithin(run, 20_000)).toEqual({ code: 0, signal: null });
    const d = await run.relaunch();
    await waitForBridge(d);
    const m = await pollUntil(metadata, (x) => x['xesam:title'] === before, { timeoutMs: 20_000 });
    expect(m['xesam:title']).toBe(before);
    expect(await players()).toEqual([PLAYER]);
  });

  it('hidden to the tray, its page is hidden and leaves the shown position alone, while the media controls follow the song', async () => {
    let d = run.driver();
    await reachLayout(d);
    const [first, second] = await scanFolder(d, music());
    await storeQueueForTheNextStart(d, {
      queueTrackIds: [first, second],
      snapshot: { currentTrackId: first, currentIndex: 0, playMode: 'sequence', volume: 0.5, currentTime: 0 },
    });
    d = await run.relaunch();
    await waitForBridge(d);
    await pollUntil(metadata, (m) => String(m['xesam:title'] ?? '').includes('a-first'), { timeoutMs: 20_000 });
    /** What the page shows and where the element is, in seconds. */
    const page = () =>
      run.driver().evaluate(() => {
        const [m, s] = (document.querySelector('.progress-time')?.textContent ?? '').split(':').map(Number);
        return {
          visibility: document.visibilityState,
          shown: m * 60 + s,
          time: document.querySelector('audio')?.currentTime ?? 0,
        };
      });
    await call('Play');
    await pollUntil(element, (e) => !!e && !e.paused && e.time > 1);

    await resolved(d, 'plugin:window|hide');
    const hidden = await pollUntil(page, (p) => p.visibility === 'hidden');
    expect(hidden.visibility).toBe('hidden');
    const later = await pollUntil(page, (p) => p.time > hidden.time + 2.5);
    expect(later.time).toBeGreaterThan(hidden.time + 2.5);
    expect(later.shown).toBe(hidden.shown);
    // The media controls count on from what they were last told: they follow the song, within
    // their own slack and the player's while hidden (1.5 s each), not the bar's standing time.
    const position = Number(await get(CONTROLS, 'Position')) / 1e6;
    expect(position).toBeGreaterThan(hidden.time + 2);
    expect(Math.abs(position - (await page()).time)).toBeLessThan(3);

    await busctl(['call', PLAYER, PATH, ROOT, 'Raise']);
    const shown = await pollUntil(page, (p) => p.visibility === 'visible' && p.shown > hidden.shown + 2);
    expect(shown.visibility).toBe('visible');
    expect(Math.abs(shown.shown - shown.time)).toBeLessThan(1.5);
    await call('Pause');
  }, 120_000);

  it('names a cover once it has loaded, and Stop stops at the start until Play', async () => {
    let d = run.driver();
    await reachLayout(d);
    await resolved(d, 'login_music_account', { input: DEMO_ACCOUNT });
    const cover = await resolved<string>(d, 'upload_playlist_cover', {
      filePath: join(__dirname, '../../public/StoreLogo.png'),
    });
    const song = {
      id: 'cloud:1003',
      remoteId: '1003',
      title: '山间小路',
      artistName: '陈默',
      album: '远方',
      duration: 3,
      coverUrl: cover,
      lyric: null,
      lyricUrl: null,
      audioUrl: '/resource/audio/1003.wav',
    };
    await resolved(d, 'store_cloud_tracks', { input: { tracks: [song] } });
    await storeQueueForTheNextStart(d, {
      queueTrackIds: [song.id],
      snapshot: { currentTrackId: song.id, currentIndex: 0, playMode: 'repeat_one', volume: 0.5, currentTime: 0 },
    });
    d = await run.relaunch();
    await waitForBridge(d);
    const shown = await pollUntil(metadata, (m) => !!m['mpris:artUrl'], { timeoutMs: 20_000 });
    expect(shown).toMatchObject({ 'xesam:title': '山间小路', 'mpris:artUrl': `${run.service().base}${cover}` });

    await call('Play');
    await pollUntil(element, (e) => !!e && !e.paused && e.time > 0.5);
    await call('Stop');
    expect(
      await pollUntil(
        () => get(CONTROLS, 'PlaybackStatus'),
        (s) => s === 'Stopped',
      ),
    ).toBe('Stopped');
    expect(Number(await get(CONTROLS, 'Position'))).toBe(0);
    const still = await pollUntil(element, (e) => !!e && e.paused && e.time === 0);
    expect(still).toMatchObject({ paused: true, time: 0 });
    expect((await metadata())['xesam:title']).toBe('山间小路');

    await call('Play');
    expect(
      await pollUntil(
        () => get(CONTROLS, 'PlaybackStatus'),
        (s) => s === 'Playing',
      ),
    ).toBe('Playing');
    await call('Pause');
    await resolved(d, 'logout_music_account');
  }, 120_000);
});
