import { describe, expect, it } from 'vitest';
import { guardFileDrops } from './start';

function dragEvent(type: 'dragover' | 'drop', types: string[]) {
  const event = new Event(type, { cancelable: true, bubbles: true });
  Object.defineProperty(event, 'dataTransfer', { value: { types } });
  return event;
}

describe('file drops on the window', () => {
  it.each<[string, 'dragover' | 'drop', string[], boolean]>([
    ['a file dragged over', 'dragover', ['Files'], true],
    ['a file dropped', 'drop', ['Files', 'text/uri-list'], true],
    ['a drag inside the page', 'dragover', ['text/plain'], false],
    ['a drop inside the page', 'drop', ['application/x-queue-index'], false],
  ])('%s: refused %s', (_name, type, types, refused) => {
    const target = document.createElement('div');
    document.body.append(target);
    guardFileDrops(window);
    const event = dragEvent(type, types);
    target.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(refused);
    target.remove();
  });
});
