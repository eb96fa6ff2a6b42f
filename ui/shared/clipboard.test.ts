import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyText } from './clipboard';

afterEach(() => vi.restoreAllMocks());

function withClipboard(writeText: ((t: string) => Promise<void>) | null) {
  Object.defineProperty(window.navigator, 'clipboard', {
    configurable: true,
    value: writeText ? { writeText } : undefined,
  });
}

describe('copyText', () => {
  it('uses the clipboard API when it is allowed', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    withClipboard(writeText);
    const exec = vi.fn(() => true);
    document.execCommand = exec;
    await copyText('a@b.invalid');
    expect(writeText).toHaveBeenCalledWith('a@b.invalid');
    expect(exec).not.toHaveBeenCalled();
  });

  it.each([
    ['refused', () => Promise.reject(new DOMException('denied', 'NotAllowedError'))],
    ['missing', null],
  ])('falls back to copying a selection when the API is %s', async (_, writeText) => {
    withClipboard(writeText);
    let selected = '';
    document.execCommand = vi.fn(() => {
      selected =
        (document.activeElement as HTMLTextAreaElement | null)?.value ??
        document.querySelector('textarea')?.value ??
        '';
      return true;
    });
    await copyText('000000000');
    expect(selected).toBe('000000000');
    expect(document.querySelector('textarea')).toBeNull();
  });

  it('rejects when the selection copy is refused too', async () => {
    withClipboard(null);
    document.execCommand = vi.fn(() => false);
    await expect(copyText('x')).rejects.toThrow();
    expect(document.querySelector('textarea')).toBeNull();
  });
});
