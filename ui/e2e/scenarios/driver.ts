import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Driver } from '../driver';

/**
 * The driver itself, on a small form placed over the page: every way of
 * finding, clicking, typing and reading must behave alike in both engines, or
 * a scenario that passes in one would mean something else in the other.
 */
export function driverScenarios(driver: () => Driver): void {
  beforeAll(async () => {
    await driver().evaluate(() => {
      document.getElementById('e2e-fixture')?.remove();
      const box = document.createElement('section');
      box.id = 'e2e-fixture';
      box.style.cssText = 'position:fixed;top:40px;left:40px;z-index:99999;background:#fff;padding:8px';
      box.innerHTML = `
        <h2>Fixture heading</h2>
        <button type="button" style="display:none" id="e2e-hidden">Say hello</button>
        <label for="e2e-name">Your name</label><input id="e2e-name" value="old">
        <input aria-label="Search songs">
        <input placeholder="Type a tag">
        <button type="button" id="e2e-greet">Say hello</button>
        <button type="button" disabled>Locked</button>
        <div role="button" aria-label="Play" tabindex="0">&#9654;</div>
        <p>Outer <span id="e2e-needle">needle text</span></p>
        <p id="e2e-note">A passing note <button type="button" id="e2e-hide">Hide note</button></p>
        <style>#e2e-row .e2e-more { visibility: hidden } #e2e-row:hover .e2e-more { visibility: visible }</style>
        <div id="e2e-row" data-testid="e2e-row">A row <button type="button" class="e2e-more">Row menu</button></div>
        <output data-testid="e2e-out"></output>`;
      document.body.appendChild(box);
      const out = box.querySelector('output')!;
      const name = box.querySelector('#e2e-name') as HTMLInputElement;
      const on = (selector: string, type: string, handler: (event: Event) => void) =>
        box.querySelector(selector)!.addEventListener(type, handler);
      on('#e2e-hidden', 'click', () => (out.textContent = 'the hidden button'));
      on('#e2e-greet', 'click', () => (out.textContent = `Hello, ${name.value}`));
      on('[role="button"]', 'click', () => (out.textContent = 'played'));
      on('#e2e-needle', 'click', () => (out.textContent = 'needle clicked'));
      on('#e2e-hide', 'click', () => setTimeout(() => box.querySelector('#e2e-note')!.remove(), 300));
      on('.e2e-more', 'click', () => (out.textContent = 'row menu'));
      on('#e2e-name', 'keydown', (event) => {
        if ((event as KeyboardEvent).key === 'Enter') out.textContent = `entered ${name.value}`;
      });
    });
  });

  afterAll(async () => {
    await driver().evaluate(() => document.getElementById('e2e-fixture')?.remove());
  });

  const out = { testId: 'e2e-out' };

  it('fills a field found by its label and clicks the visible button of that exact name', async () => {
    const d = driver();
    await d.fill('Your name', 'Ada');
    await d.click('button', 'Say hello');
    expect(await d.text(out)).toBe('Hello, Ada');
    await d.waitForText('hello, ada');
  });

  it('presses a key in the field it last filled', async () => {
    const d = driver();
    await d.fill('Your name', 'Bea');
    await d.press('Enter');
    expect(await d.text(out)).toBe('entered Bea');
  });

  it('finds an explicit role by its aria-label, and text by its innermost element', async () => {
    const d = driver();
    await d.click('button', 'Play');
    expect(await d.text(out)).toBe('played');
    await d.clickText('needle text');
    expect(await d.text(out)).toBe('needle clicked');
    expect(await d.text({ role: 'heading', name: 'Fixture heading' })).toBe('Fixture heading');
    expect(await d.text({ text: /^needle/ })).toBe('needle text');
  });

  it('fills fields by aria-label and by placeholder, beyond ASCII', async () => {
    const d = driver();
    await d.fill('Search songs', '周杰伦 Ünïcode');
    await d.fill('Type a tag', '流行');
    const values = await d.evaluate(() =>
      Array.from(document.querySelectorAll<HTMLInputElement>('#e2e-fixture input')).map((input) => input.value),
    );
    expect(values).toStrictEqual(['Bea', '周杰伦 Ünïcode', '流行']);
  });

  it('tells enabled from disabled buttons, and waits for a text to go', async () => {
    const d = driver();
    expect(await d.isEnabled('Say hello')).toBe(true);
    expect(await d.isEnabled('Locked')).toBe(false);
    await d.click('button', 'Hide note');
    await d.waitForNoText('A passing note');
    expect(await d.evaluate(() => document.getElementById('e2e-note'))).toBeNull();
  });

  it('shows what needs the pointer over it by hovering', async () => {
    const d = driver();
    await d.hover({ role: 'heading', name: 'Fixture heading' });
    await expect(d.waitFor({ role: 'button', name: 'Row menu' }, 300)).rejects.toThrow();
    await d.hover({ testId: 'e2e-row' });
    await d.click('button', 'Row menu');
    expect(await d.text(out)).toBe('row menu');
  });

  it('gives up on a target that is not there', async () => {
    await expect(driver().waitFor({ role: 'button', name: 'Nowhere' }, 500)).rejects.toThrow();
  });
}
