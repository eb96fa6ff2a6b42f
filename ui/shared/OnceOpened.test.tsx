import { act, useState } from 'react';
import { describe, expect, it } from 'vitest';
import { mount } from '../testing';
import { OnceOpened } from './OnceOpened';

/** A stand-in dialog that counts its mounts and keeps a typed value in its own state. */
let mounts = 0;
function Dialog({ open }: { open: boolean }) {
  const [text, setText] = useState(() => {
    mounts += 1;
    return '';
  });
  return (
    <div data-testid="dialog" data-open={String(open)}>
      <input value={text} onChange={(e) => setText(e.target.value)} />
    </div>
  );
}

describe('OnceOpened', () => {
  it('draws nothing until the first open, then keeps the same dialog through closing and opening', async () => {
    mounts = 0;
    let setOpen!: (open: boolean) => void;
    function Host() {
      const [open, set] = useState(false);
      setOpen = set;
      return (
        <OnceOpened open={open}>
          <Dialog open={open} />
        </OnceOpened>
      );
    }
    const { container } = await mount(<Host />);
    const dialog = () => container.querySelector<HTMLElement>('[data-testid="dialog"]');
    expect(dialog()).toBeNull();

    await act(async () => setOpen(true));
    expect(dialog()?.dataset.open).toBe('true');
    const input = dialog()!.querySelector('input')!;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, 'typed');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });

    // Closed, it stays drawn (its closing animation plays) and keeps what was typed.
    await act(async () => setOpen(false));
    expect(dialog()?.dataset.open).toBe('false');
    await act(async () => setOpen(true));
    expect(dialog()!.querySelector('input')!.value).toBe('typed');
    expect(mounts).toBe(1);
  });
});
