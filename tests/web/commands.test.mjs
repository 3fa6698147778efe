// The radio commands and their notices on the real page, and a port that
// another program holds.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { kApplicationTitle, until } from './lib/page-model.js';
import { SimRadio } from './lib/radio.js';
import { adapter, ch340, kCh340Entry, noticeKinds, onPage, serveSite, skipReason } from './lib/page-rig.js';

const kAsk = '确定要写入吗？';
const kNotices = [kAsk, '读取完毕！', '检测到设备。', '写入不成功!', '写入成功！', '频点的取值应在100000--999999之间！',
  '已被占用，换其它端口号再试一次。', '此串口已被占用，请换另一串口！'];

// Runs a detection to its end and closes its notices; the radio buttons are
// then enabled.
async function detect(win) {
  await win.detectRadio();
  assert.equal(await win.write.isEnabled(), true);
}

describe('commands', { skip: skipReason() }, () => {
  const server = serveSite();

  test('a refused write gives exactly one "写入不成功!", titled with the application title', async () => {
    const radio = await SimRadio.start(['--wrong-acks']);
    await onPage(server(), { ports: [ch340()], radios: { ch340: radio } }, async ({ win }) => {
      await detect(win);
      const parameters = await radio.status();
      await win.typeInto(win.transmit, '435125');
      const before = (await win.noticesShown()).length;
      await win.write.click();
      await win.answerQuestion(kAsk, '确定');  // 设置参数's rates and parity are not the radio's
      const notice = await win.waitForNotice('写入不成功!');
      assert.match(await notice.innerText(), new RegExp(kApplicationTitle));
      assert.deepEqual(await win.dialogsHeard(), [{ name: kApplicationTitle, description: '写入不成功!' }]);
      await win.closeNotice('写入不成功!');
      // A second failure tick would come 500 ms after the first; a new
      // detection's first tick comes 500 ms after its press, so by its
      // "检测到设备。" a second notice would have been shown.
      await win.detect.click();
      await win.waitForNotice('检测到设备。', 15_000);
      assert.deepEqual(noticeKinds((await win.noticesShown()).slice(before), kNotices),
        [kAsk, '写入不成功!', '检测到设备。']);
      const writes = radio.heard().filter((h) => h.bytes.startsWith('F0 AA'));
      assert.equal(writes.length, 1, 'the write frame went out once');
      assert.equal(await radio.status(), parameters, 'the refused write changed nothing');
    });
  });

  test('"99999" in 发射频点 is refused with the range notice and nothing is sent', async () => {
    const radio = await SimRadio.start([]);
    await onPage(server(), { ports: [ch340()], radios: { ch340: radio } }, async ({ win }) => {
      await detect(win);
      await win.typeInto(win.transmit, '99999');
      const writes = (await win.writes('ch340')).length;
      const heard = radio.heard().length;
      const shown = (await win.noticesShown()).length;
      await win.write.click();
      await win.closeNotice('频点的取值应在100000--999999之间！');
      assert.deepEqual(noticeKinds((await win.noticesShown()).slice(shown), kNotices),
        ['频点的取值应在100000--999999之间！']);
      // The port still works and carries the next command first: a read.
      await win.read.click();
      await win.closeNotice('读取完毕！');
      const after = (await win.writes('ch340')).slice(writes);
      assert.deepEqual(after.map((w) => w.bytes), ['F0 CC 0D'], 'nothing went out for the refused write');
      assert.deepEqual(radio.heard().slice(heard).map((h) => h.bytes), ['F0 CC 0D']);
    });
  });

  test('a port held by another program at start-up: the window\'s notice, titled, and nothing sent', async () => {
    await onPage(server(), { ports: [ch340('busy')] }, async ({ page, win }) => {
      const text = `${kCh340Entry}已被占用，换其它端口号再试一次。`;
      const notice = await win.waitForNotice(text);
      assert.match(await notice.innerText(), new RegExp(kApplicationTitle));
      assert.deepEqual(await win.dialogsHeard(), [{ name: kApplicationTitle, description: text }],
        'a screen reader hears the title, then the text');
      const log = await win.serialLog();
      assert.ok(log.some((e) => e.op === 'open-result' && e.error === 'NetworkError'), 'the page tried to open it');
      assert.deepEqual(await win.writes(), []);
      await win.closeNotice(text);
      assert.deepEqual(noticeKinds(await win.noticesShown(), kNotices), ['已被占用，换其它端口号再试一次。']);
      await win.waitForLamp('红灯');
      assert.equal(await win.detect.isEnabled(), true);
      assert.equal(await page.title(), 'Morvane电台参数设置软件');
    });
  });

  test('choosing a port that another program holds after start-up: no notice, as in the window; the first port works again',
    async () => {
      // The window shows "此串口已被占用，请换另一串口！" only for a port that
      // is missing; a port in use (8005) outside start-up fails silently.
      const radio = await SimRadio.start([]);
      const ports = [ch340(), adapter('held', 0x10c4, 0xea60, 'busy')];
      await onPage(server(), { ports, radios: { ch340: radio } }, async ({ win }) => {
        await until(async () => (await win.writes('ch340')).length === 1, 'the start-up read');
        await win.port.selectOption({ label: '串口2 (10c4:ea60)' });
        await until(async () => (await win.serialLog()).some((e) => e.op === 'open-result' && e.port === 'held'),
          'the page to try the held port');
        await win.port.selectOption({ label: kCh340Entry });
        await detect(win);
        await win.read.click();
        await win.closeNotice('读取完毕！');
        await win.waitForDisplay(['9600', '9600', '奇', '227000', '227000']);
        assert.deepEqual(await win.writes('held'), []);
        assert.deepEqual(noticeKinds(await win.noticesShown(), kNotices).filter((k) => k !== '读取完毕！'),
          ['检测到设备。'], 'no notice for the held port');
      });
    });
});
