// Start-up and detection on the real page, through the fake Web Serial and
// the pty bridge, against morvane-radio-sim.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { until } from './lib/page-model.js';
import { SimRadio } from './lib/radio.js';
import { ch340, kCh340Entry, noticeKinds, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { expectSignalsAfterEachOpening, expectStartUp, kReadCommand, line } from './lib/startup.js';

const kNotices = ['读取完毕！', '检测到设备。', '检测不到设备！'];

async function pullOut(page, id, radio) {
  await page.evaluate((port) => globalThis.__fakeSerial.unplug(port), id);
  await radio.vanish();
}

async function plugBack(page, id, radio) {
  await radio.return();
  await page.evaluate((port) => globalThis.__fakeSerial.plug(port), id);
}

describe('detection', { skip: skipReason() }, () => {
  const server = serveSite();

  test('finds a radio at 9600,O: green lamp, "检测到设备。", and reads fill the display', async () => {
    const radio = await SimRadio.start(['--rate', '9600', '--parity', 'O', '--channel', '4800',
      '--tx', '433500', '--rx', '434000']);
    await onPage(server(), { ports: [ch340()], radios: { ch340: radio } }, async ({ win }) => {
      await expectStartUp(win, 'ch340');
      await until(() => radio.ignored().length === 1, 'the radio to ignore the start-up read at 4800,N');
      await win.waitForLamp('红灯');
      for (const button of [win.read, win.write, win.activate]) assert.equal(await button.isDisabled(), true);

      const before = (await win.writes('ch340')).length;
      await win.detect.click();
      await win.waitForNotice('检测到设备。', 15_000);
      await win.waitForLamp('绿灯');
      const polls = (await win.writes('ch340')).slice(before);
      assert.deepEqual(polls.map((w) => w.bytes), Array(5).fill(kReadCommand));
      assert.deepEqual(polls.map(line), ['4800,O', '4800,E', '9600,N', '9600,O', '9600,O'],
        'the search steps from 4800,N; the answered read is confirmed under the same settings');
      await expectSignalsAfterEachOpening(win, 'ch340');
      assert.deepEqual(radio.heard(), [{ bytes: kReadCommand, settings: '9600,O,8,1' },
        { bytes: kReadCommand, settings: '9600,O,8,1' }]);
      assert.deepEqual(noticeKinds(await win.noticesShown(), kNotices), ['读取完毕！', '检测到设备。']);

      // The display is filled once "读取完毕！" is closed, as in the window.
      await win.closeNotice('检测到设备。');
      assert.deepEqual(await win.display(), ['', '', '', '', '']);
      await win.closeNotice('读取完毕！');
      const values = ['9600', '4800', '奇', '433500', '434000'];
      await win.waitForDisplay(values);
      for (const button of [win.read, win.write, win.activate]) assert.equal(await button.isEnabled(), true);

      await win.read.click();
      await win.closeNotice('读取完毕！');
      await win.waitForDisplay(values);
      const last = (await win.writes('ch340')).at(-1);
      assert.deepEqual([last.bytes, line(last)], [kReadCommand, '9600,O']);
      assert.equal(radio.heard().length, 3);
    });
  });

  test('an adapter pulled out and plugged back during detection: no notices meanwhile, then found and read',
    async () => {
      const radio = await SimRadio.start(['--rate', '1200', '--parity', 'N', '--tx', '150000', '--rx', '160000']);
      await onPage(server(), { ports: [ch340()], radios: { ch340: radio } }, async ({ page, win }) => {
        await expectStartUp(win, 'ch340');
        await win.detect.click();
        await until(async () => (await win.writes('ch340')).length >= 3, 'two polls of the search');
        await pullOut(page, 'ch340', radio);
        await until(async () => (await page.evaluate(() => globalThis.__fakeSerial.state('ch340'))).state === 'closed',
          'the page to close the pulled port');
        // The search goes on, blinking red and amber, with the port closed: four ticks.
        const lamps = [await win.lampName()];
        for (let tick = 1; tick <= 4; tick++) {
          lamps.push(await until(async () => {
            const lamp = await win.lampName();
            return lamp !== lamps.at(-1) && lamp;
          }, `tick ${tick} after the pull`));
        }
        assert.deepEqual(new Set(lamps), new Set(['红灯', '黄灯']), `the lamp blinks (${lamps.join(' ')})`);
        assert.deepEqual(await win.noticesShown(), [], 'no notice while the adapter is out');

        await plugBack(page, 'ch340', radio);
        await until(async () => (await win.portEntries()).includes(kCh340Entry), 'the adapter back in the list');
        await win.port.selectOption({ label: kCh340Entry });
        await win.waitForNotice('检测到设备。', 15_000);
        await win.waitForLamp('绿灯');
        const kinds = noticeKinds(await win.noticesShown(), kNotices);
        assert.deepEqual(kinds.filter((k) => k !== '读取完毕！'), ['检测到设备。'], 'no other notice');
        for (const text of ['检测到设备。', '读取完毕！']) {
          while (await win.notices.filter({ hasText: text }).count()) await win.closeNotice(text);
        }
        await win.read.click();
        await win.closeNotice('读取完毕！');
        await win.waitForDisplay(['1200', '9600', '无', '150000', '160000']);
        assert.ok(radio.heard().every((h) => h.settings === '1200,N,8,1'));
        await expectSignalsAfterEachOpening(win, 'ch340');
      });
    });
});
