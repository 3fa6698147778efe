// The page on a phone-sized screen: the fixed window, its notices and the
// About box drawn smaller to fit the width, none of them cut off.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { adapter, onPage, serveSite, skipReason } from './lib/page-rig.js';

// What of the element `locator` and everything in it lies outside the
// viewport, or is scrolled out of a box of its own.
const outside = (locator) => locator.evaluate((root) => {
  const found = [];
  for (const element of [root, ...root.querySelectorAll('*')]) {
    const box = element.getBoundingClientRect();
    if (box.width === 0 && box.height === 0) continue;
    const name = element.id || element.className || element.localName;
    if (box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight) {
      found.push(`${name} at ${[box.left, box.top, box.right, box.bottom].map(Math.round)}`);
    }
    if (element.scrollWidth > element.clientWidth + 1 && getComputedStyle(element).overflowX !== 'visible') {
      found.push(`${name} scrolls sideways`);
    }
    if (element.scrollHeight > element.clientHeight + 1 && getComputedStyle(element).overflowY !== 'visible') {
      found.push(`${name} scrolls`);
    }
  }
  return found;
});

describe('a phone-sized screen', { skip: skipReason() }, () => {
  const server = serveSite();

  test('at 375 x 667 the window, a notice and the About box fit the width, scaled and whole', async () => {
    // A port held by another program gives a notice at start-up.
    const ports = [adapter('busy', 0x1a86, 0x7523, 'busy')];
    await onPage(server(), { ports, goto: false }, async ({ page, win }) => {
      await page.setViewportSize({ width: 375, height: 667 });
      await page.goto(server().url);
      const notice = await win.waitForNotice('已被占用');
      assert.deepEqual(await outside(notice), []);
      await win.closeNotice('已被占用');

      const window = page.getByRole('main');
      assert.deepEqual(await outside(window), []);
      const box = await window.boundingBox();
      assert.ok(box.width < 375, `the window is ${box.width} wide`);
      assert.ok(Math.abs(box.width / box.height - 400 / 394) < 0.01, 'the window keeps its proportions');
      assert.ok(await page.evaluate(() => document.scrollingElement.scrollWidth <= innerWidth), 'no sideways scrolling');

      await win.button('关    于').click();
      const about = page.getByRole('dialog').filter({ hasText: 'Morvane电台参数设置软件' });
      await about.waitFor();
      assert.deepEqual(await outside(about), []);
      await about.getByRole('button', { name: '确    定', exact: true }).click();
      await about.waitFor({ state: 'hidden' });

      // The frame log opens below the window, as wide.
      await win.button('帧记录').click();
      const log = page.getByRole('region', { name: '帧记录', exact: true });
      await log.waitFor();
      const logBox = await log.boundingBox();
      assert.ok(Math.abs(logBox.x - box.x) < 1 && Math.abs(logBox.width - box.width) < 1,
        `the frame log at ${logBox.x}, ${logBox.width} wide, under the window at ${box.x}, ${box.width} wide`);
      assert.ok(await page.evaluate(() => document.scrollingElement.scrollWidth <= innerWidth), 'no sideways scrolling');

      // Where the window fits, it is as designed.
      await page.setViewportSize({ width: 800, height: 600 });
      const wide = await window.boundingBox();
      assert.deepEqual([wide.width, wide.height], [400, 394]);
    });
  });
});
