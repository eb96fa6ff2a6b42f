import { afterEach, describe, expect, it, vi } from 'vitest';

// The page's module reads the host descriptor and the environment's fetch
// when it loads, so each case sets the window up first and imports afresh.
afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
  delete (window as { __QUILLORA__?: unknown }).__QUILLORA__;
  delete (window as { quilloraBridge?: unknown }).quilloraBridge;
});

describe('platform module', () => {
  it('sends commands through the page fetch for the browser host', async () => {
    (window as { __QUILLORA__?: unknown }).__QUILLORA__ = {
      host: 'browser',
      key: 'abcdefghijklmnopqrst',
      window: 'main',
    };
    const fetchMock = vi.fn(
      async () => new Response('"0.2.2"', { status: 200, headers: { 'Content-Type': 'application/json' } }),
    );
    vi.stubGlobal('fetch', fetchMock);

    const platform = await import('./index');

    expect(platform.getHost()).toBe('browser');
    await expect(platform.invokePlugin('app', 'version')).resolves.toBe('0.2.2');
    expect(fetchMock).toHaveBeenCalledTimes(1);
    const [, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(JSON.parse(String(init.body))).toStrictEqual({ cmd: 'plugin:app|version', args: {} });
    expect((window as { quilloraBridge?: unknown }).quilloraBridge).toBeUndefined();
  });

  it('rejects every command when no host injected its descriptor', async () => {
    const platform = await import('./index');
    expect(platform.getHost()).toBe('none');
    await expect(platform.invoke('greet', { name: 'Ada' })).rejects.toBe(platform.NO_HOST_MESSAGE);
  });
});
