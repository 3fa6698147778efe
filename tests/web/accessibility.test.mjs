// What a screen reader and a test find on the page, the same as the window's:
// buttons named by their captions, the two named groups, native lists and
// text entries labelled by their labels, the lamp as a named image, notices
// as modal dialogs with one "确定"; and the port list with its chooser.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { until } from './lib/page-model.js';
import { adapter, ch340, noticeKinds, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { expectStartUp } from './lib/startup.js';

const kCaptions = ['检测设备', '读取参数', '写入参数', '激    活', '帮    助', '关    于'];
const kRates = ['1200', '2400', '4800', '9600'];

// Whether `locator` is a dialog that blocks the rest of the page.
const isModal = (locator) => locator.evaluate((el) => el.matches(':modal') || el.getAttribute('aria-modal') === 'true');

describe('accessibility and the port list', { skip: skipReason() }, () => {
  const server = serveSite();

  test('controls are found by role and name, as labelled in the window', async () => {
    const ports = [ch340('silent'), adapter('cp2102', 0x10c4, 0xea60, 'silent'), ch340('silent', 'second')];
    await onPage(server(), { ports }, async ({ page, win }) => {
      assert.equal(await page.title(), 'Morvane电台参数设置软件');
      for (const caption of kCaptions) {
        assert.equal(await win.button(caption).count(), 1, `one button named "${caption}"`);
        assert.equal(await win.button(caption).isVisible(), true);
      }
      assert.equal(await win.button('激活').count(), 0, '"激    活" keeps the space between its characters');
      assert.equal(await win.settings.count(), 1, 'the group 设置参数');
      assert.equal(await win.current.count(), 1, 'the group 当前参数');

      const lists = { port: win.port, interfaceRate: win.interfaceRate, channelRate: win.channelRate, parity: win.parity };
      for (const [name, list] of Object.entries(lists)) {
        assert.equal(await list.count(), 1, `the list ${name}`);
        assert.deepEqual(await list.evaluate((el) => [el.localName, el.multiple]), ['select', false],
          `${name} is a native drop-down`);
      }
      assert.deepEqual((await win.portEntries()).map((e) => e.trim()),
        ['串口1 (1a86:7523)', '串口2 (10c4:ea60)', '串口3 (1a86:7523)', '添加串口…', '模拟电台'],
        'granted ports in order with vendor:product, then the chooser and the simulated radio');
      assert.deepEqual(await win.interfaceRate.locator('option').allTextContents(), kRates);
      assert.deepEqual(await win.channelRate.locator('option').allTextContents(), kRates);
      assert.deepEqual(await win.parity.locator('option').allTextContents(), ['无', '奇', '偶']);

      for (const entry of [win.transmit, win.receive]) {
        assert.equal(await entry.count(), 1);
        assert.deepEqual(await entry.evaluate((el) => [el.localName, el.type]), ['input', 'text']);
        assert.equal(await entry.isEditable(), true);
        assert.equal(await entry.inputValue(), '227000');
      }
      for (const label of ['接口速率：', '信道速率：', '校验格式：', '发射频点：', '接收频点：']) {
        const field = win.displayField(label);
        assert.equal(await field.count(), 1, `the display field ${label}`);
        assert.equal(await field.isEditable(), false, `${label} in 当前参数 is read-only`);
      }
      await win.waitForLamp('红灯');
      assert.equal(await win.lamp.count(), 1, 'one lamp image');

      await win.button('关    于').click();
      const about = page.getByRole('dialog').filter({ hasText: 'Morvane电台参数设置软件' });
      await about.waitFor();
      assert.equal(await isModal(about), true, 'the About dialog is modal');
      await about.getByRole('button', { name: '确    定', exact: true }).click();
      await about.waitFor({ state: 'hidden' });
    });
  });

  test('notices are modal dialogs with their text and one "确定", stacked as they come', async () => {
    await onPage(server(), {}, async ({ win }) => {
      await win.port.selectOption({ label: '模拟电台' });
      await win.detect.click();
      const found = await win.waitForNotice('检测到设备。', 15_000);
      // The read's "读取完毕！" came first and waits under it.
      const read = win.notice('读取完毕！');
      assert.equal(await read.isVisible(), true);
      for (const notice of [found, read]) {
        assert.equal(await isModal(notice), true);
        assert.equal(await notice.getByRole('button').count(), 1);
        assert.equal(await notice.getByRole('button', { name: '确定', exact: true }).count(), 1);
      }
      // A screen reader reaches the top notice only; the one beneath is
      // inert until the top one is closed. One without a title is named by
      // its text.
      assert.deepEqual(await win.dialogsHeard(), [{ name: '检测到设备。', description: '' }]);
      await win.closeNotice('检测到设备。');
      assert.deepEqual(await win.dialogsHeard(), [{ name: '读取完毕！', description: '' }]);
      await win.closeNotice('读取完毕！');
      assert.deepEqual(noticeKinds(await win.noticesShown(), ['读取完毕！', '检测到设备。']), ['读取完毕！', '检测到设备。']);
    });
  });

  test('"添加串口…" opens the chooser: a chosen adapter joins the list and the page starts up on it', async () => {
    await onPage(server(), {}, async ({ page, win }) => {
      assert.deepEqual((await win.portEntries()).map((e) => e.trim()), ['添加串口…', '模拟电台']);
      await page.evaluate(() => globalThis.__fakeSerial.answerChooser({ cancel: true }));
      await win.openChooserByKeyboard();
      await until(async () => (await win.serialLog()).some((e) => e.op === 'requestPort-result'), 'the chooser');
      assert.deepEqual((await win.portEntries()).map((e) => e.trim()), ['添加串口…', '模拟电台'],
        'a cancelled chooser adds nothing');

      await page.evaluate(() => globalThis.__fakeSerial.answerChooser(
        { id: 'ftdi', usbVendorId: 0x0403, usbProductId: 0x6001, backend: 'silent' }));
      await win.openChooserByKeyboard();
      await until(async () => (await win.portEntries()).some((e) => e.trim() === '串口1 (0403:6001)'),
        'the chosen adapter in the list');
      await expectStartUp(win, 'ftdi');
      const requests = (await win.serialLog()).filter((e) => e.op === 'requestPort');
      assert.equal(requests.length, 2, 'the chooser opened once per choice');
      assert.deepEqual(await win.noticesShown(), [], 'no notice for a cancelled chooser or a chosen port');
    });
  });

  test('the next visit starts up on the port used last, also when the page is left at once', async () => {
    // Two adapters of one kind: only their place tells them apart.
    const ports = [ch340('silent'), ch340('silent', 'second')];
    await onPage(server(), { ports }, async ({ page, win }) => {
      await expectStartUp(win, 'ch340');
      await win.port.selectOption({ label: '串口2 (1a86:7523)' });
      await until(async () => (await win.serialLog()).some((e) => e.op === 'open-result' && e.port === 'second' && !e.error),
        'the second adapter opened');
      await page.reload();
      await expectStartUp(win, 'second');
      assert.deepEqual((await win.writes('ch340')), [], 'nothing went to the first adapter');
      assert.equal((await win.port.evaluate((select) => select.options[select.selectedIndex]?.text)), '串口2 (1a86:7523)');
    });
  });
});
