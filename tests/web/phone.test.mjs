// The page on a phone, as Chromium emulates one (touch, Chrome on Android),
// upright and on its side: every control a target for a finger, none
// touching another, nothing wider than the screen, and the simulated radio
// chosen, detected and read by taps alone. With a mouse, where the window
// fits, it is as designed.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';
import { until } from './lib/page-model.js';
import { noticeKinds, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { phone, touchFaults } from './lib/phone.js';
import { SimRadio } from './lib/radio.js';
import { expectStartUp } from './lib/startup.js';

const kPhones = [[390, 844], [360, 780], [844, 390]];
const kTarget = 44;  // CSS pixels, the least a finger can be asked to hit
const kText = 14;
const kShown = ['读取完毕！', '检测到设备。', '确定要写入吗？', '关于'];
// The serial port profile's service, as Chrome gives a Bluetooth port's getInfo().
const kSerialPortService = '00001101-0000-1000-8000-00805f9b34fb';

const faults = (page) => touchFaults(page, { target: kTarget, smallest: kText });

describe('the page on a phone', { skip: skipReason() }, () => {
  const server = serveSite();

  for (const [width, height] of kPhones) {
    test(`at ${width} x ${height}: targets for fingers, apart, within the width; "模拟电台" read by taps`, async () => {
      await onPage(server(), { device: phone(width, height) }, async ({ page, win }) => {
        const expectFit = async (what) => assert.deepEqual(await faults(page), [], what);
        const line = await page.getByRole('status').innerText();
        for (const words of ['“添加串口…”', 'OTG', 'Chrome 148', '蓝牙']) assert.ok(line.includes(words), `"${line}" names ${words}`);
        assert.ok(await page.evaluate(() => matchMedia('(pointer: coarse)').matches), 'a finger is the pointer');
        await expectFit('the window');

        const tapToClose = async (text) => {
          const notice = await win.waitForNotice(text);
          await expectFit(`the notice "${text}"`);
          await notice.getByRole('button', { name: '确定', exact: true }).tap();
          await notice.waitFor({ state: 'detached' });
        };
        // A tap opens the phone's own list; its choice reaches the page as a change.
        await win.port.tap();
        await win.port.selectOption({ label: '模拟电台' });
        await win.detect.tap();
        await tapToClose('检测到设备。');
        await tapToClose('读取完毕！');
        await win.read.tap();
        await tapToClose('读取完毕！');
        await win.waitForDisplay(['9600', '9600', '奇', '227000', '227000']);

        // The question before a write that changes the line, answered "取消".
        await win.interfaceRate.selectOption({ label: '4800' });
        await win.write.tap();
        const question = await win.waitForNotice('确定要写入吗？');
        await expectFit('the question before a write');
        await question.getByRole('button', { name: '取消', exact: true }).tap();
        await question.waitFor({ state: 'detached' });

        await win.button('关    于').tap();
        const about = page.getByRole('dialog').filter({ hasText: 'Morvane电台参数设置软件' });
        await expectFit('the About box');
        await about.getByRole('button', { name: '确    定', exact: true }).tap();
        await about.waitFor({ state: 'detached' });

        await win.button('帧记录').tap();
        await page.getByRole('log').filter({ hasText: '<-' }).waitFor();
        await expectFit('the window with its frame log');
        assert.deepEqual(noticeKinds(await win.noticesShown(), kShown),
          ['读取完毕！', '检测到设备。', '读取完毕！', '确定要写入吗？', '关于'], 'no dialog but those closed');
      });
    });
  }

  test('a Bluetooth serial adapter, seconds to open: named so, its line said once, noted in the frame log', async () => {
    const radio = await SimRadio.start(['--rate', '4800', '--parity', 'N']);
    const ports = [{ id: 'bt', bluetoothServiceClassId: kSerialPortService, backend: 'host', granted: true,
      openDelayMs: 1500 }];
    await onPage(server(), { ports, radios: { bt: radio }, device: phone(390, 844) }, async ({ page, win }) => {
      await expectStartUp(win, 'bt');
      await win.closeNotice('读取完毕！');
      await win.waitForDisplay(['4800', '9600', '无', '227000', '227000']);
      assert.deepEqual((await win.portEntries()).map((entry) => entry.trim()), ['串口1 (蓝牙)', '添加串口…', '模拟电台']);
      const line = page.getByRole('status');
      const said = await line.innerText();
      assert.match(said, /^这是蓝牙串口适配器：波特率和校验由适配器自己的设置决定，“检测设备”改变不了它们。/);
      // Opened again under other settings: nothing more is said.
      await win.parity.selectOption({ label: '偶' });
      await until(async () => (await win.serialLog()).filter((e) => e.op === 'open-result').length === 2,
        'the second opening');
      assert.equal(await line.innerText(), said);
      assert.equal(await page.getByRole('status').count(), 1);

      const note = '串口1是蓝牙串口适配器：波特率和校验由适配器决定，记录中的串口设置不一定生效。';
      await win.button('帧记录').tap();
      await page.getByRole('region', { name: '帧记录', exact: true }).getByText(note).waitFor();
      const [download] = await Promise.all([page.waitForEvent('download'), win.button('下载').tap()]);
      const header = fs.readFileSync(await download.path(), 'utf8').split('\n').filter((l) => l.startsWith('# '));
      assert.ok(header.includes(`# ${note}`), header.join('\n'));
      assert.deepEqual(await win.noticesShown().then((shown) => shown.length), 1, 'no notice but the read\'s');
    });
  });

  test('with a mouse, where the window fits, every control is at its twips; narrower, it is laid out for fingers',
    async () => {
      await onPage(server(), { device: {} }, async ({ page, win }) => {
        // Each control's left, top, width and height in twips, from the window's
        // client area or from its group's corner, 15 twips to a pixel.
        const settings = [240, 150];
        const current = [240, 3000];
        const design = [
          [win.port, settings, 1320, 330, 2175, 345], [win.interfaceRate, settings, 1320, 675, 2175, 345],
          [win.channelRate, settings, 1320, 1050, 2175, 345], [win.parity, settings, 1320, 1410, 2175, 345],
          [win.transmit, settings, 1320, 1770, 1800, 345], [win.receive, settings, 1320, 2130, 1800, 345],
          [win.displayField('接口速率：'), current, 1320, 330, 2175, 345],
          [win.displayField('信道速率：'), current, 1320, 705, 2175, 345],
          [win.displayField('校验格式：'), current, 1320, 1080, 2175, 345],
          [win.displayField('发射频点：'), current, 1320, 1455, 1800, 345],
          [win.displayField('接收频点：'), current, 1320, 1845, 1800, 345],
          [win.detect, [0, 0], 4320, 255, 1335, 375], [win.read, [0, 0], 4320, 720, 1335, 375],
          [win.write, [0, 0], 4320, 1200, 1335, 375], [win.activate, [0, 0], 4320, 1680, 1335, 375],
          [win.button('帮    助'), [0, 0], 4320, 4560, 1335, 375], [win.button('关    于'), [0, 0], 4320, 5040, 1335, 375],
        ];
        const window = await page.getByRole('main').boundingBox();
        assert.deepEqual([window.width, window.height], [400, 394]);
        for (const [control, [groupLeft, groupTop], left, top, width, height] of design) {
          const box = await control.boundingBox();
          const expected = [groupLeft + left, groupTop + top, width, height].map((twips) => twips / 15);
          const shown = [box.x - window.x, box.y - window.y, box.width, box.height];
          assert.ok(shown.every((value, i) => Math.abs(value - expected[i]) < 0.01),
            `${control} at ${shown.join(', ')} instead of ${expected.join(', ')}`);
        }
        await page.setViewportSize({ width: 320, height: 640 });
        assert.deepEqual(await faults(page), []);
        await page.setViewportSize({ width: 800, height: 600 });
        const again = await page.getByRole('main').boundingBox();
        assert.deepEqual([again.width, again.height], [400, 394]);
      });
    });
});
