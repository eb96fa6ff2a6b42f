import type { KeyboardEvent } from 'react';

/**
 * What an element that is not a button needs to work as one from the keyboard too: a place in
 * the Tab order, its role, and Enter (and Space, for a button) pressing it. Keys pressed on a
 * control inside it stay that control's.
 */
export function pressable(onPress: () => void, role: 'button' | 'link' = 'button') {
  return {
    role,
    tabIndex: 0,
    onClick: onPress,
    onKeyDown: (e: KeyboardEvent<HTMLElement>) => {
      if (e.target !== e.currentTarget) return;
      if (e.key === 'Enter' || (role === 'button' && e.key === ' ')) {
        e.preventDefault();
        onPress();
      }
    },
  };
}
