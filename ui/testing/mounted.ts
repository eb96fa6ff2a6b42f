import { act } from 'react';

// What the tests mounted and have not taken down yet. Kept apart from the render helpers so that
// the set-up of every test file can empty it without loading the UI kit.
const mounted = new Set<() => void>();

/** Notes a mounted tree; the returned function takes it down, once. */
export function track(unmountRoot: () => void, container: HTMLElement): () => void {
  const unmount = () => {
    if (!mounted.delete(unmount)) return;
    act(() => unmountRoot());
    container.remove();
  };
  mounted.add(unmount);
  return unmount;
}

/** Takes down whatever the test mounted and empties the document, pop-ups of the kit included. */
export function unmountAll() {
  for (const unmount of [...mounted]) unmount();
  document.body.innerHTML = '';
}
