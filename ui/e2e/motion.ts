import type { Locator } from 'playwright-core';

/**
 * Waits until nothing moves the target: no finite animation or transition runs or waits on it or
 * on an element around it, and the kit's motion steps (the "-enter", "-appear" and "-leave"
 * classes a dialog or drawer carries while it comes or goes) have left them. Endless animations
 * (a spinner, the sign-in dialog's sound bars) are no motion of the target's place.
 */
export async function standsStill(target: Locator, timeout?: number): Promise<void> {
  const element = await target.elementHandle();
  await target.page().waitForFunction(
    (el) => {
      if (!el) return false;
      for (let e: Element | null = el; e; e = e.parentElement)
        if (/-(enter|appear|leave)(\s|-|$)/.test(e.getAttribute('class') ?? '')) return false;
      return !document.getAnimations().some((animation) => {
        const on = (animation.effect as KeyframeEffect | null)?.target;
        if (!(on instanceof Element) || !on.contains(el)) return false;
        return animation.playState !== 'finished' && animation.effect?.getComputedTiming().iterations !== Infinity;
      });
    },
    element,
    { timeout },
  );
}
