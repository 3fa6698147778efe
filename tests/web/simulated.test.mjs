// The simulated radio inside the page ("模拟电台"), and the page working
// offline once it has been visited.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { siteDir } from './lib/env.js';
import { until } from './lib/page-model.js';
import { noticeKinds, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { serveStatic } from './lib/server.js';

const kAsk = '确定要写入吗？';
const kNotices = ['读取完毕！', '检测到设备。', '写入成功！', kAsk];

describe('the simulated radio in the page', { skip: skipReason() }, () => {
  const server = serveSite();

  test('is read, written after the question, and read at its new line settings without a new search', async () => {
    await onPage(server(), {}, async ({ win }) => {
      assert.deepEqual((await win.portEntries()).map((e) => e.trim()), ['添加串口…', '模拟电台']);
      await win.port.selectOption({ label: '模拟电台' });
      await win.detectRadio();
      await win.waitForLamp('绿灯');
      const first = await until(async () => {
        const shown = await win.display();
        return shown.every((v) => v !== '') && shown;
      }, 'the display filled by the detection\'s read');
      assert.deepEqual([first[0], first[2]], ['9600', '奇'], 'the simulated radio answers at 9600,O');

      await win.interfaceRate.selectOption({ label: '2400' });
      await win.channelRate.selectOption({ label: '1200' });
      await win.parity.selectOption({ label: '偶' });
      await win.typeInto(win.transmit, '435125');
      await win.typeInto(win.receive, '436250');
      const shown = (await win.noticesShown()).length;
      await win.write.click();
      assert.equal(await win.answerQuestion(kAsk, '确定'),
        ['写入将改变以下参数：', '接口速率 9600 → 2400', '信道速率 9600 → 1200', '校验格式 奇 → 偶', kAsk].join('\n'));
      await win.closeNotice('写入成功！');

      // Now it listens at 2400,E, and the page followed it there.
      await win.read.click();
      await win.closeNotice('读取完毕！');
      await win.waitForDisplay(['2400', '1200', '偶', '435125', '436250']);
      assert.deepEqual(noticeKinds((await win.noticesShown()).slice(shown), kNotices), [kAsk, '写入成功！', '读取完毕！']);
      assert.deepEqual((await win.serialLog()).filter((e) => e.op === 'open'), [],
        'the simulated radio needs no serial port');
    });
  });

  // Browsers without their own base64 decoder (Chrome and Edge before 2025)
  // get the core's bytes from the page's fallback.
  test('starts and detects in a browser without Uint8Array.fromBase64', async () => {
    const site = server();
    await onPage(site, { goto: false }, async ({ page, win }) => {
      await page.addInitScript(() => { delete Uint8Array.fromBase64; });
      await page.goto(site.url);
      assert.equal(await page.evaluate(() => 'fromBase64' in Uint8Array), false);
      await win.port.selectOption({ label: '模拟电台' });
      await win.detectRadio();
      await win.waitForLamp('绿灯');
    });
  });

  test('the page reloaded offline after a first visit still works, help page included', async () => {
    const own = await serveStatic(siteDir());
    let stopped = false;
    try {
      await onPage(own, {}, async ({ page, win, browser }) => {
        await until(() => page.evaluate(async () => {
          const registration = await navigator.serviceWorker.getRegistration();
          return registration?.active?.state === 'activated';
        }), 'the service worker to be activated', { timeout: 20_000 });
        // The manifest, named once start-up is done, as the browser reads it
        // to offer the page as an app.
        const cdp = await browser.context.newCDPSession(page);
        const manifest = await until(async () => {
          const answer = await cdp.send('Page.getAppManifest');
          return answer.url && answer;
        }, 'the page to name its manifest');
        await cdp.detach();
        assert.match(manifest.url, /\/manifest\.webmanifest$/);
        assert.deepEqual(manifest.errors, [], 'the browser reads the manifest without errors');
        await browser.context.setOffline(true);
        await own.close();
        stopped = true;
        const requests = own.requests.length;
        await page.reload();
        assert.equal(await page.title(), 'Morvane电台参数设置软件');
        await win.port.selectOption({ label: '模拟电台' });
        await win.detectRadio();
        await win.read.click();
        await win.closeNotice('读取完毕！');
        await until(async () => (await win.display()).every((v) => v !== ''), 'the display filled offline');

        const [help] = await Promise.all([browser.context.waitForEvent('page'), win.button('帮    助').click()]);
        await help.waitForLoadState();
        assert.match(help.url(), /help\.htm$/);
        assert.ok((await help.locator('body').innerText()).trim().length > 0, 'the help page shows its text offline');

        // An address with a query (as a shortcut or an installed app may
        // add) finds the page too.
        await page.goto(`${own.url}?from=shortcut`);
        assert.equal(await page.title(), 'Morvane电台参数设置软件');
        await until(async () => (await win.portEntries()).some((e) => e.trim() === '模拟电台'), 'the page started offline');
        assert.equal(own.requests.length, requests, 'nothing reached the server after it stopped');
      });
    } finally {
      if (!stopped) await own.close();
    }
  });
});
