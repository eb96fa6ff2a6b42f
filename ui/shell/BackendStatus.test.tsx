import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const invokeMock = vi.fn();
vi.mock('../platform', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../platform')>()),
  invoke: (...args: unknown[]) => invokeMock(...args),
}));

const { BackendStatus } = await import('./BackendStatus');

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  invokeMock.mockReset();
});

async function renderWith(outcome: Promise<unknown>) {
  invokeMock.mockReturnValue(outcome);
  await act(async () => {
    root.render(<BackendStatus />);
  });
  return container.querySelector('[data-testid="backend-status"]')!;
}

describe('BackendStatus', () => {
  it.each<[string, () => Promise<unknown>, string, string]>([
    ['the version', () => Promise.resolve({ app_version: '0.2.2' }), 'ready', 'Back end: connected, version 0.2.2'],
    [
      'the message of an error payload',
      () => Promise.reject({ code: 'INVALID_INPUT', message: '名称不能为空' }),
      'failed',
      'Back end: unavailable (名称不能为空)',
    ],
    ['a refusal text', () => Promise.reject('Command get_system_info not found'), 'failed', 'Command get_system_info not found'],
  ])('shows %s', async (_name, outcome, status, text) => {
    const line = await renderWith(outcome());
    expect(invokeMock).toHaveBeenCalledWith('get_system_info');
    expect(line.getAttribute('data-status')).toBe(status);
    expect(line.textContent).toContain(text);
  });

  it.each<[string, () => Promise<unknown>]>([
    ['a version', () => Promise.resolve({ app_version: '<img src=x onerror="alert(1)">' })],
    ['an error message', () => Promise.reject('<img src=x onerror="alert(1)">')],
  ])('renders markup in %s as plain text', async (_name, outcome) => {
    const line = await renderWith(outcome());
    expect(line.textContent).toContain('<img src=x onerror="alert(1)">');
    expect(line.querySelector('img')).toBeNull();
  });
});
