import i18next from 'i18next';
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { StoragePage } from './StoragePage';
import { bodyText, buttonNamed, click, renderPage, settle, settleUntil, type } from '../../testing';

const track = (id: string, title: string, path: string | null, source = 'local') => ({
  id,
  title,
  source,
  localPath: path,
  artistName: null,
  isAvailable: true,
  isFavorited: false,
});

// The back end refuses a setting that was never stored.
const neverStored = () => Promise.reject({ code: 'NOT_FOUND', message: '未找到' });

// A pointer over the element, as the UI kit's tooltips wait for it.
async function hover(el: Element) {
  await act(async () => {
    el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
  });
  await settleUntil(() => document.querySelector('.ant-tooltip') !== null, 'the tooltip');
}

describe('storage page', () => {
  it('lists running downloads from the cache events, and shows a failed one with its error', async () => {
    let downloaded = [track('cloud:1', '旧歌', '/c/旧歌.mp3', 'cloud')];
    const page = await renderPage(<StoragePage />, {
      handlers: {
        get_config: neverStored,
        list_local_tracks: () => [],
        list_downloaded_tracks: () => downloaded,
      },
    });
    expect(page.listening('music-cache-progress')).toBe(1);
    await click(document.querySelector('[data-testid="storage-card-downloading"]')!);
    await page.emit('music-cache-progress', { trackId: 'cloud:2', phase: 'downloading', progress: 0 });
    await page.emit('music-cache-progress', { trackId: 'cloud:3', phase: 'downloading', progress: 0 });
    expect(bodyText()).toContain('2 个任务下载中，见上方进度');

    downloaded = [...downloaded, track('cloud:2', '新歌', '/c/新歌.mp3', 'cloud')];
    await page.emit('music-cache-progress', {
      trackId: 'cloud:2',
      phase: 'done',
      progress: 100,
      localPath: '/c/新歌.mp3',
    });
    await page.emit('music-cache-progress', {
      trackId: 'cloud:3',
      phase: 'failed',
      progress: 0,
      error: '下载音频返回 HTTP 404 Not Found',
    });
    await settle();
    expect(bodyText()).toContain('暂无正在下载的任务');
    expect(document.querySelector('[data-testid="download-error"]')?.textContent).toBe(
      '下载音频返回 HTTP 404 Not Found',
    );
    expect(page.fake.names().filter((n) => n === 'list_downloaded_tracks')).toHaveLength(2);
    expect(document.querySelector('[data-testid="storage-card-downloaded"]')?.textContent).toContain('2 首');

    await click(buttonNamed('移除'));
    expect(document.querySelector('[data-testid="running-download"]')).toBeNull();
  });

  it.each([
    ['an empty folder only stores the empty setting', '   ', {}, ['set_config'], '已清空本地音乐目录'],
    [
      'a failed add with no matching folder fails',
      '/music',
      {
        add_music_library: () => Promise.reject({ code: 'INVALID_INPUT', message: 'x' }),
        list_music_libraries: () => [{ id: 'l1', path: '/other' }],
      },
      ['set_config', 'add_music_library', 'list_music_libraries'],
      '添加音乐库失败',
    ],
    [
      'a failed add falls back to the stored folder of the same path',
      '/music',
      {
        add_music_library: () => Promise.reject({ code: 'INVALID_INPUT', message: 'x' }),
        list_music_libraries: () => [{ id: 'l1', path: '/music' }],
        scan_music_library: () => ({ scanned: 3, insertedOrUpdated: 3 }),
      },
      [
        'set_config',
        'add_music_library',
        'list_music_libraries',
        'scan_music_library',
        'list_local_tracks',
        'list_downloaded_tracks',
      ],
      '扫描完成，发现 3 首歌曲',
    ],
  ])('saving the local folder: %s', async (_, typed, handlers, calls, notice) => {
    const page = await renderPage(<StoragePage />, {
      handlers: {
        get_config: neverStored,
        set_config: () => null,
        list_local_tracks: () => [],
        list_downloaded_tracks: () => [],
        ...handlers,
      },
    });
    await click(document.querySelector('[data-testid="storage-card-local"]')!);
    const input = document.querySelector<HTMLInputElement>('[data-testid="local-dir"] input')!;
    await type(input, typed);
    const before = page.fake.calls.length;
    await click(buttonNamed('保存并扫描'));
    await settleUntil(() => bodyText().includes(notice), 'the notice');
    expect(page.fake.calls.slice(before).map((c) => c.cmd)).toEqual(calls);
    expect(page.fake.calls[before].args).toEqual({ key: 'local_music_dir', value: typed.trim() });
    expect(bodyText()).toContain(notice);
    expect(buttonNamed('保存并扫描')).toBeTruthy();
  });

  it.each([
    ['zh-CN', '2 个项目无法读取，已跳过'],
    ['en-US', '2 items could not be read and were skipped'],
  ])('names what a scan skipped under the folder box (%s)', async (language, text) => {
    await renderPage(<StoragePage />, {
      handlers: {
        get_config: neverStored,
        set_config: () => null,
        list_local_tracks: () => [],
        list_downloaded_tracks: () => [],
        add_music_library: () => ({ id: 'l1', path: '/music' }),
        scan_music_library: () => ({
          scanned: 5,
          insertedOrUpdated: 5,
          skipped: 2,
          skippedPaths: ['/music/lost+found', '/music/gone.mp3'],
        }),
      },
    });
    await i18next.changeLanguage(language);
    try {
      await click(document.querySelector('[data-testid="storage-card-local"]')!);
      await type(document.querySelector<HTMLInputElement>('[data-testid="local-dir"] input')!, '/music');
      await click(buttonNamed('保存并扫描'));
      await settleUntil(
        () => document.querySelector('[data-testid="storage-scan-skipped"]') !== null,
        'the skipped line',
      );
      expect(document.querySelector('[data-testid="storage-scan-skipped"]')?.textContent).toBe(text);
      await hover(document.querySelector('[data-testid="storage-scan-skipped"]')!);
      expect(bodyText()).toContain('/music/lost+found');
      expect(bodyText()).toContain('/music/gone.mp3');
    } finally {
      await i18next.changeLanguage('zh-CN');
    }
  });

  it('shows nothing of skips after a scan that read everything', async () => {
    await renderPage(<StoragePage />, {
      handlers: {
        get_config: neverStored,
        set_config: () => null,
        list_local_tracks: () => [],
        list_downloaded_tracks: () => [],
        add_music_library: () => ({ id: 'l1', path: '/music' }),
        scan_music_library: () => ({ scanned: 5, insertedOrUpdated: 5, skipped: 0, skippedPaths: [] }),
      },
    });
    await click(document.querySelector('[data-testid="storage-card-local"]')!);
    await type(document.querySelector<HTMLInputElement>('[data-testid="local-dir"] input')!, '/music');
    await click(buttonNamed('保存并扫描'));
    await settleUntil(() => bodyText().includes('扫描完成，发现 5 首歌曲'), 'the notice');
    expect(bodyText()).toContain('扫描完成，发现 5 首歌曲');
    expect(document.querySelector('[data-testid="storage-scan-skipped"]')).toBeNull();
  });

  it('counts the scanned files among the downloaded ones at once', async () => {
    let tracks: unknown[] = [];
    await renderPage(<StoragePage />, {
      handlers: {
        get_config: neverStored,
        set_config: () => null,
        add_music_library: () => ({ id: 'library:/music', path: '/music' }),
        scan_music_library: () => {
          tracks = [track('local:/music/a.wav', 'a', '/music/a.wav', 'local')];
          return { scanned: 1, insertedOrUpdated: 1 };
        },
        list_local_tracks: () => tracks,
        list_downloaded_tracks: () => tracks,
      },
    });
    const count = (v: string) => document.querySelector(`[data-testid="storage-card-${v}"] strong`)?.textContent;
    expect([count('local'), count('downloaded')]).toEqual(['0 首', '0 首']);
    await click(document.querySelector('[data-testid="storage-card-local"]')!);
    await type(document.querySelector<HTMLInputElement>('[data-testid="local-dir"] input')!, '/music');
    await click(buttonNamed('保存并扫描'));
    await settleUntil(() => count('local') === '1 首' && count('downloaded') === '1 首', 'the counts');
    expect([count('local'), count('downloaded')]).toEqual(['1 首', '1 首']);
  });

  it("marks a scanned file that is gone as missing in both lists, from the local list's check", async () => {
    const gone = { ...track('local:/music/gone.wav', 'gone', '/music/gone.wav'), isAvailable: false };
    const here = track('local:/music/here.wav', 'here', '/music/here.wav');
    const cached = track('cloud:1', 'cached', '/c/cached.mp3', 'cloud');
    await renderPage(<StoragePage />, {
      handlers: {
        get_config: neverStored,
        list_local_tracks: () => [gone, here],
        // Read beside the local list's check, the downloaded list may still hold the old flag.
        list_downloaded_tracks: () => [{ ...gone, isAvailable: true }, here, cached],
      },
    });
    const missing = () =>
      [...document.querySelectorAll('[data-testid="storage-table"] tbody tr')]
        .filter((row) => row.querySelector('[data-testid="storage-missing"]'))
        .map((row) => row.querySelector('td')?.textContent);
    await settleUntil(() => missing().length > 0, 'the missing mark');
    expect(missing()).toEqual(['gone文件缺失']);
    await click(document.querySelector('[data-testid="storage-card-local"]')!);
    await settleUntil(() => missing().length > 0, 'the missing mark');
    expect(missing()).toEqual(['gone文件缺失']);
  });

  it('asks for the shown list first and shows its rows without waiting for the other list', async () => {
    let answerLocal: (list: unknown[]) => void = () => {};
    const page = await renderPage(<StoragePage />, {
      handlers: {
        get_config: neverStored,
        list_local_tracks: () => new Promise((done) => (answerLocal = done)),
        list_downloaded_tracks: () => [track('local:/m/a.wav', 'a', '/m/a.wav')],
      },
    });
    expect(page.fake.names().filter((n) => n.startsWith('list_'))).toEqual([
      'list_downloaded_tracks',
      'list_local_tracks',
    ]);
    const rows = () => document.querySelectorAll('[data-testid="storage-table"] tbody tr.ant-table-row');
    const spinning = () => document.querySelector('[data-testid="storage-page"] .ant-spin-spinning');
    expect(rows()).toHaveLength(1);
    expect(spinning()).toBeNull();
    // The local view waits for its own list, and only for it.
    await click(document.querySelector('[data-testid="storage-card-local"]')!);
    expect(spinning()).not.toBeNull();
    await act(async () => answerLocal([track('local:/m/b.wav', 'b', '/m/b.wav'), track('local:/m/c.wav', 'c', null)]));
    await settle();
    expect(rows()).toHaveLength(2);
    expect(spinning()).toBeNull();
  });

  it('lets the keyboard reach and choose the view cards', async () => {
    await renderPage(<StoragePage />, {
      handlers: {
        get_config: neverStored,
        list_local_tracks: () => [],
        list_downloaded_tracks: () => [],
      },
    });
    const cards = [...document.querySelectorAll<HTMLElement>('[role="tab"]')];
    expect(cards.map((c) => c.dataset.testid)).toEqual([
      'storage-card-local',
      'storage-card-downloaded',
      'storage-card-downloading',
    ]);
    expect(cards.map((c) => c.tabIndex)).toEqual([0, 0, 0]);
    expect(cards.map((c) => c.getAttribute('aria-selected'))).toEqual(['false', 'true', 'false']);
    for (const [key, card] of [
      ['Enter', cards[0]],
      [' ', cards[2]],
    ] as const) {
      card.focus();
      await act(async () => card.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));
      expect(card.getAttribute('aria-selected')).toBe('true');
    }
    expect(bodyText()).toContain('暂无正在下载的任务');
  });

  it('shows the file name of each path with its source, 20 rows a page', async () => {
    const many = Array.from({ length: 45 }, (_, i) => track(`local:${i}`, `歌${i}`, `C:\\Music\\f${i}.flac`));
    await renderPage(<StoragePage />, {
      handlers: {
        get_config: ({ key }) => (key === 'download_dir' ? '/d' : neverStored()),
        list_local_tracks: () => many,
        list_downloaded_tracks: () => [track('cloud:9', '云', null, 'cloud')],
      },
    });
    expect(bodyText()).toContain('在线');
    expect(document.querySelector<HTMLInputElement>('[data-testid="download-dir"] input')!.value).toBe('/d');
    await click(document.querySelector('[data-testid="storage-card-local"]')!);
    // A setting that was never stored leaves its field empty, without a notice.
    expect(document.querySelector<HTMLInputElement>('[data-testid="local-dir"] input')!.value).toBe('');
    expect(bodyText()).not.toContain('未找到');
    const rows = document.querySelectorAll('[data-testid="storage-table"] tbody tr');
    expect(rows).toHaveLength(20);
    expect(rows[0].textContent).toContain('f0.flac');
    expect(rows[0].textContent).not.toContain('C:');
  });

  // The table holds one page of the list at a time, so turning the page and changing its size
  // must pick the right part of the list, and a shorter list must not leave a page past its end.
  it.each([
    ['the second page', '2', null, 20, 'f20.flac'],
    ['the last page, shorter', '3', null, 5, 'f40.flac'],
    ['50 rows a page', null, '50', 45, 'f0.flac'],
    ['the last page of 10 rows a page', '5', '10', 5, 'f40.flac'],
  ])('turning the pages: %s', async (_, pageNumber, size, count, first) => {
    const many = Array.from({ length: 45 }, (_, i) => track(`local:${i}`, `歌${i}`, `/m/f${i}.flac`));
    let downloaded = many;
    await renderPage(<StoragePage />, {
      handlers: { get_config: neverStored, list_local_tracks: () => many, list_downloaded_tracks: () => downloaded },
    });
    const rows = () => [...document.querySelectorAll('[data-testid="storage-table"] tbody tr.ant-table-row')];
    if (size) {
      await act(async () => {
        document
          .querySelector('.ant-pagination-options .ant-select')!
          .dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
      });
      const option = () =>
        [...document.querySelectorAll('.ant-select-item-option')].find((o) => o.textContent?.startsWith(`${size} `));
      await settleUntil(() => option() !== undefined, 'the page sizes');
      await click(option()!);
    }
    if (pageNumber) await click(document.querySelector(`.ant-pagination-item-${pageNumber} a`)!);
    await settleUntil(() => rows()[0]?.textContent?.includes(first) ?? false, 'the page');
    expect(rows()).toHaveLength(count);
    expect(rows()[0].textContent).toContain(first);

    // A reload that shortens the list past the page shown shows its last page.
    downloaded = many.slice(0, 3);
    await click(buttonNamed('刷新'));
    await settleUntil(() => rows().length === 3, 'the shorter list');
    expect(rows()[0].textContent).toContain('f0.flac');
  });

  it("plays a row with the view's whole list as the queue, as the local list last found its files", async () => {
    const many = Array.from({ length: 45 }, (_, i) => track(`local:${i}`, `歌${i}`, `/m/f${i}.flac`));
    let answerLocal: (list: unknown[]) => void = () => {};
    const page = await renderPage(<StoragePage />, {
      handlers: {
        get_config: neverStored,
        list_local_tracks: () => new Promise((done) => (answerLocal = done)),
        list_downloaded_tracks: () => many,
      },
    });
    await click(document.querySelector('.ant-pagination-item-2 a')!);
    // The local list comes after the rows are drawn, and finds one file gone.
    await act(async () => answerLocal(many.map((t, i) => (i === 3 ? { ...t, isAvailable: false } : t))));
    await settle();
    const row = [...document.querySelectorAll('[data-testid="storage-table"] tbody tr.ant-table-row')][1];
    expect(row.textContent).toContain('f21.flac');
    await click([...row.querySelectorAll('button')].find((b) => b.textContent?.replace(/\s/g, '') === '播放')!);
    const player = page.stores.player.getState();
    expect(player.currentTrack?.id).toBe('local:21');
    expect(player.queue.map((t) => t.id)).toEqual(many.map((t) => t.id));
    expect(player.queue.filter((t) => !t.isAvailable).map((t) => t.id)).toEqual(['local:3']);
  });

  it('keeps the rows shown when a refresh fails, and says why', async () => {
    let answer: () => unknown = () => [track('cloud:1', '旧歌', '/c/旧歌.mp3', 'cloud')];
    await renderPage(<StoragePage />, {
      handlers: { get_config: neverStored, list_local_tracks: () => [], list_downloaded_tracks: () => answer() },
    });
    const rows = () => [...document.querySelectorAll('[data-testid="storage-table"] tbody tr.ant-table-row')];
    await settleUntil(() => rows().length === 1, 'the rows');
    expect(rows().map((r) => r.querySelector('td')?.textContent)).toEqual(['旧歌']);
    answer = () => Promise.reject({ code: 'DATABASE_ERROR', message: '数据库忙' });
    await click(buttonNamed('刷新'));
    await settleUntil(() => bodyText().includes('数据库忙'), 'the error');
    expect(rows().map((r) => r.querySelector('td')?.textContent)).toEqual(['旧歌']);
    expect(document.querySelector('[data-testid="storage-page"] .ant-spin-spinning')).toBeNull();
  });

  // The scan's own reload is dropped for the refresh's, which came later: the scan still ends.
  it('ends a scan whose reload a refresh overtook, with the lists of the refresh', async () => {
    const answers: ((list: unknown[]) => void)[] = [];
    const later = () => new Promise<unknown[]>((done) => answers.push(done));
    const page = await renderPage(<StoragePage />, {
      handlers: {
        get_config: neverStored,
        set_config: () => null,
        add_music_library: () => ({ id: 'l1', path: '/music' }),
        scan_music_library: () => ({ scanned: 1, insertedOrUpdated: 1, skipped: 0, skippedPaths: [] }),
        list_local_tracks: later,
        list_downloaded_tracks: later,
      },
    });
    answers.splice(0).forEach((answer) => answer([]));
    await click(document.querySelector('[data-testid="storage-card-local"]')!);
    await type(document.querySelector<HTMLInputElement>('[data-testid="local-dir"] input')!, '/music');
    await click(buttonNamed('保存并扫描'));
    await settleUntil(() => answers.length === 2, "the scan's reload");
    await click(buttonNamed('刷新'));
    await settleUntil(() => answers.length === 4, "the refresh's reload");
    const [scanLocal, scanDownloaded, ...refresh] = answers;
    const song = [track('local:/music/a.wav', '新歌', '/music/a.wav')];
    await act(async () => refresh.forEach((answer) => answer(song)));
    await act(async () => [scanLocal, scanDownloaded].forEach((answer) => answer([])));
    await settleUntil(() => bodyText().includes('扫描完成，发现 1 首歌曲'), 'the notice');
    expect(buttonNamed('保存并扫描')).toBeTruthy();
    const count = (v: string) => document.querySelector(`[data-testid="storage-card-${v}"] strong`)?.textContent;
    expect([count('local'), count('downloaded')]).toEqual(['1 首', '1 首']);
    expect(page.fake.names().filter((n) => n === 'list_local_tracks')).toHaveLength(3);
  });
});
