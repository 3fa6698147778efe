// A detection run that hears nothing, on the real page: it gives up after
// 36 unanswered ticks, 18 s, having stepped through the line settings.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { SimRadio } from './lib/radio.js';
import { ch340, noticeKinds, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { expectSignalsAfterEachOpening, expectStartUp, kReadCommand, line } from './lib/startup.js';

describe('detection without an answer', { skip: skipReason() }, () => {
  const server = serveSite();

  test('a silent radio: "检测不到设备！" after 1 + 35 polls, one per line setting step', async (t) => {
    const radio = await SimRadio.start(['--silent']);
    await onPage(server(), { ports: [ch340()], radios: { ch340: radio } }, async ({ win }) => {
      await expectStartUp(win, 'ch340');
      const started = Date.now();
      await win.detect.click();
      await win.waitForNotice('检测不到设备！', 30_000);
      t.diagnostic(`"检测不到设备！" ${Date.now() - started} ms after the press`);
      const writes = await win.writes('ch340');
      assert.equal(writes.length, 1 + 35, 'the start-up read and 35 polls');
      assert.ok(writes.every((w) => w.bytes === kReadCommand));
      const cycle = ['1200,N', '1200,O', '1200,E', '2400,N', '2400,O', '2400,E',
        '4800,N', '4800,O', '4800,E', '9600,N', '9600,O', '9600,E'];
      const expected = Array.from({ length: 35 }, (_, i) => cycle[(7 + i) % 12]);
      assert.deepEqual(writes.slice(1).map(line), expected, 'each poll under the next settings of the cycle');
      // Each poll went out on an opening of its own, under those settings.
      const openings = writes.slice(1).map((w) => w.opening);
      assert.equal(new Set(openings).size, 35);
      assert.equal(radio.heard().length, 3, 'the radio heard the three polls at its own 9600,O');
      assert.equal(await expectSignalsAfterEachOpening(win, 'ch340'), 1 + 35, 'start-up opened the port once');
      await win.waitForLamp('红灯');
      for (const button of [win.read, win.write, win.activate]) assert.equal(await button.isDisabled(), true);
      assert.deepEqual(noticeKinds(await win.noticesShown(), ['检测不到设备！', '读取完毕！', '检测到设备。']), ['检测不到设备！']);
      await win.closeNotice('检测不到设备！');
      assert.equal((await win.writes('ch340')).length, 36, 'nothing more after the limit');
    });
  });
});
