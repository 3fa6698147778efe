// A first visit: the line below the window that says how to begin (or where
// serial ports can be reached), the port chosen last kept across a reload,
// "模拟电台" included, and the help page the page opens.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { siteDir } from './lib/env.js';
import { until } from './lib/page-model.js';
import { ch340, noticeKinds, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { androidChrome } from './lib/phone.js';
import { serveStatic } from './lib/server.js';
import { expectStartUp } from './lib/startup.js';

const selectedPort = (win) => win.port.evaluate((select) => select.options[select.selectedIndex]?.text ?? '');

// The first-visit line: a status line, below the window and as wide as it.
async function firstVisitLine(page) {
  const line = page.getByRole('status');
  await line.waitFor();
  const [box, window] = await Promise.all([line.boundingBox(), page.getByRole('main').boundingBox()]);
  assert.ok(box.y >= window.y + window.height, 'the line is below the window');
  assert.ok(Math.abs(box.x - window.x) < 1 && Math.abs(box.width - window.width) < 1, 'the line is as wide as the window');
  assert.equal(await page.getByRole('main').getByRole('status').count(), 0, 'the line is not in the window');
  return line;
}

describe('a first visit', { skip: skipReason() }, () => {
  const server = serveSite();

  test('with Web Serial and no port the line says how to begin, until "模拟电台" is chosen; a reload starts on it',
    async () => {
      await onPage(server(), {}, async ({ page, win }) => {
        const line = await firstVisitLine(page);
        const text = await line.innerText();
        for (const words of ['“串行端口：”', '“添加串口…”', '“模拟电台”']) assert.ok(text.includes(words), `"${text}" names ${words}`);
        await win.port.selectOption({ label: '模拟电台' });
        await line.waitFor({ state: 'hidden' });
        assert.deepEqual(await win.noticesShown(), [], 'no notice');

        await page.reload();
        await until(async () => (await selectedPort(win)) === '模拟电台', 'the page to start on "模拟电台"');
        assert.equal(await page.getByRole('status').count(), 0, 'no first-visit line after the reload');
        assert.deepEqual(await win.noticesShown(), []);
        // Started up: "检测设备" searches at once instead of pointing to the list.
        await win.detectRadio();
        await win.waitForLamp('绿灯');
      });
    });

  test('a reload after choosing "模拟电台" starts on it, not on the adapter granted', async () => {
    await onPage(server(), { ports: [ch340('silent')] }, async ({ page, win }) => {
      await expectStartUp(win, 'ch340');
      assert.equal(await page.getByRole('status').count(), 0, 'no first-visit line with a port to start on');
      await win.port.selectOption({ label: '模拟电台' });
      await page.reload();
      await until(async () => (await selectedPort(win)) === '模拟电台', 'the page to start on "模拟电台"');
      await win.detectRadio();
      assert.deepEqual(await win.serialLog().then((log) => log.filter((e) => e.op === 'open')), [],
        'the adapter was not opened');
    });
  });

  const kWithoutWebSerial = [
    { name: 'a browser without Web Serial', withoutApi: true },
    // Not a secure context: the browser offers no Web Serial, fake or real.
    { name: 'a page over plain http from another host', args: ['--host-resolver-rules=MAP radio.example 127.0.0.1'],
      host: 'radio.example' },
  ];
  for (const { name, withoutApi, args, host } of kWithoutWebSerial) {
    test(`${name}: the line names the browsers that reach serial ports and "模拟电台"`, async () => {
      // A desktop's words, on a desktop whatever MORVANE_WEB_PHONE asks for.
      await onPage(server(), { goto: false, args, device: {} }, async ({ page, win, browser }) => {
        if (withoutApi) await browser.context.addInitScript(() => { delete Navigator.prototype.serial; });
        const url = new URL(server().url);
        if (host) url.hostname = host;
        await page.goto(url.href);
        assert.equal(await page.evaluate(() => 'serial' in navigator), false);
        const line = await firstVisitLine(page);
        const text = await line.innerText();
        for (const words of ['Chrome', 'Edge', '97', '“模拟电台”']) assert.ok(text.includes(words), `"${text}" names ${words}`);
        assert.deepEqual((await win.portEntries()).map((e) => e.trim()), ['模拟电台']);
        await win.port.selectOption({ label: '模拟电台' });
        await line.waitFor({ state: 'hidden' });
        await win.detectRadio();
        assert.deepEqual(noticeKinds(await win.noticesShown(), ['读取完毕！', '检测到设备。'])
          .filter((kind) => kind !== '读取完毕！'), ['检测到设备。'], 'no notice but the detection\'s');
      });
    });
  }

  // Chrome 147 on Android has no Web Serial for USB adapters.
  const kPlatforms = [
    { name: 'Chrome 147 on Android', userAgent: androidChrome(147), words: ['Android', 'Chrome', '148'],
      not: ['Edge', 'Firefox'] },
    { name: 'Firefox 150 on a desktop', words: ['Chrome', 'Edge', '97', 'Firefox', '151'], not: ['Android'],
      userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:150.0) Gecko/20100101 Firefox/150.0' },
    { name: 'Safari on an iPhone', words: ['iPhone'], not: ['Chrome', 'Edge', 'Firefox'],
      userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 18_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) '
        + 'Version/18.5 Mobile/15E148 Safari/604.1' },
  ];
  test('without Web Serial the line names what works on the visitor\'s platform, and "模拟电台"', async () => {
    await onPage(server(), { goto: false }, async ({ page, browser }) => {
      await browser.context.addInitScript(() => { delete Navigator.prototype.serial; });
      const cdp = await browser.context.newCDPSession(page);
      for (const { name, userAgent, words, not } of kPlatforms) {
        await cdp.send('Emulation.setUserAgentOverride', { userAgent });
        await page.goto(server().url);
        const text = await (await firstVisitLine(page)).innerText();
        for (const word of [...words, '“模拟电台”']) assert.ok(text.includes(word), `${name}: "${text}" names ${word}`);
        for (const word of not) assert.ok(!text.includes(word), `${name}: "${text}" does not name ${word}`);
      }
    });
  });

  test('the help page from "帮    助" starts with the page; nothing the two pages ask for is missing', async () => {
    const own = await serveStatic(siteDir());
    try {
      await onPage(own, {}, async ({ win, browser }) => {
        const [help] = await Promise.all([browser.context.waitForEvent('page'), win.button('帮    助').click()]);
        await help.waitForLoadState();
        assert.match(await help.getByRole('heading', { level: 2 }).first().innerText(), /串口.*模拟电台/);
        // Everything on the page comes before what concerns only the installed program.
        const text = await help.locator('body').innerText();
        const programFrom = Math.min(...['COM1', 'MORVANE_COM', 'dialout', '/usr/'].map((word) => {
          const at = text.indexOf(word);
          return at < 0 ? text.length : at;
        }));
        for (const words of ['添加串口…', '模拟电台', '保存配置…', '载入配置…', 'morvane-radio-cli read --json',
          '帧记录', '下载', '清除', 'CH340', 'CP210x', 'FTDI', 'Failed to open serial port']) {
          const at = text.indexOf(words);
          assert.ok(at >= 0 && at < programFrom, `the page's part speaks of ${words}`);
        }
        const icons = await help.locator('link[rel~="icon"]').evaluateAll((links) => links.map((link) => link.href));
        assert.ok(icons.length > 0, 'the help page names its icon');
        for (const icon of [...icons, new URL('/favicon.ico', own.url).href]) {
          assert.equal((await browser.context.request.get(icon)).status(), 200, icon);
        }
        assert.deepEqual(own.responses.filter((response) => response.status === 404), [], 'nothing answered 404');
      });
    } finally {
      await own.close();
    }
  });
});
