import { afterAll, beforeAll, expect, it } from 'vitest';
import type { PageDriver } from '../driver';

/**
 * The driver itself, on a small form placed over the page: every kind of
 * target, clicking, typing and reading must behave alike in both engines, or
 * a scenario that passes in one would mean something else in the other.
 */
export function driverScenarios(driver: () => PageDriver): void {
  beforeAll(async () => {
    await driver().evaluate(() => {
      document.getElementById('e2e-fixture')?.remove();
      const box = document.createElement('section');
      box.id = 'e2e-fixture';
      box.style.cssText = 'position:fixed;top:40px;left:40px;z-index:99999;background:#fff;padding:8px';
      box.innerHTML = `
        <h2>Fixture heading</h2>
        <button type="button" style="display:none">Say hello secretly</button>
        <label for="e2e-name">Your name</label><input id="e2e-name" value="old">
        <input aria-label="Search songs" placeholder="Search">
        <button type="button" id="e2e-greet">Say hello</button>
        <div role="button" aria-label="Play" tabindex="0">&#9654;</div>
        <p>Outer <span>needle text</span></p>
        <output data-testid="e2e-out"></output>`;
      document.body.appendChild(box);
      const out = box.querySelector('output')!;
      box.querySelector('#e2e-greet')!.addEventListener('click', () => {
        out.textContent = `Hello, ${(box.querySelector('#e2e-name') as HTMLInputElement).value}`;
      });
      box.querySelector('[role="button"]')!.addEventListener('click', () => {
        out.textContent = 'played';
      });
    });
  });

  afterAll(async () => {
    await driver().evaluate(() => document.getElementById('e2e-fixture')?.remove());
  });

  it('types into a field found by its label and clicks a visible button by its name', async () => {
    const d = driver();
    await d.type({ label: 'Your name' }, 'Ada');
    await d.click({ role: 'button', name: 'Say hello' });
    expect(await d.text({ testId: 'e2e-out' })).toBe('Hello, Ada');
  });

  it('finds an explicit role by its aria-label and names by regular expression', async () => {
    const d = driver();
    await d.click({ role: 'button', name: /^play$/i });
    expect(await d.text({ testId: 'e2e-out' })).toBe('played');
    expect(await d.text({ role: 'heading', name: 'fixture heading' })).toBe('Fixture heading');
  });

  it('finds the innermost element with a text', async () => {
    expect(await driver().text({ text: 'needle' })).toBe('needle text');
  });

  it('types text beyond ASCII', async () => {
    const d = driver();
    await d.type({ label: 'Search songs' }, '周杰伦 Ünïcode');
    expect(await d.evaluate(() => (document.querySelector('[aria-label="Search songs"]') as HTMLInputElement).value)).toBe(
      '周杰伦 Ünïcode',
    );
  });

  it('gives up on a target that is not there', async () => {
    await expect(driver().waitFor({ role: 'button', name: 'Nowhere' }, 500)).rejects.toThrow();
  });
}
