// A write that would change how the radio talks: the page asks first, and
// once the radio has taken it the page talks to it at its new settings.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { kApplicationTitle, until } from './lib/page-model.js';
import { SimRadio } from './lib/radio.js';
import { ch340, noticeKinds, onPage, serveSite, skipReason } from './lib/page-rig.js';

const kAsk = '确定要写入吗？';
// The radio at its own 9600/9600/奇 and 设置参数 as start-up leaves it.
const kQuestion = ['写入将改变以下参数：', '接口速率 9600 → 1200', '信道速率 9600 → 1200', '校验格式 奇 → 无', kAsk]
  .join('\n');

describe('the question before a write that changes the line', { skip: skipReason() }, () => {
  const server = serveSite();

  test('"取消" and Escape send nothing; "确定" writes and the next read is answered at the new settings',
    async () => {
      const radio = await SimRadio.start([]);
      await onPage(server(), { ports: [ch340()], radios: { ch340: radio } }, async ({ page, win }) => {
        await win.detectRadio();
        await win.waitForDisplay(['9600', '9600', '奇', '227000', '227000']);
        await win.typeInto(win.transmit, '435125');
        const sent = (await win.writes('ch340')).length;
        const shown = (await win.noticesShown()).length;

        await win.write.click();
        const question = await win.waitForNotice(kAsk);
        assert.equal(await question.evaluate((dialog) => dialog.matches(':modal')), true, 'the question is modal');
        assert.deepEqual((await win.dialogsHeard()).map((d) => d.name), [kApplicationTitle]);
        assert.deepEqual(await question.getByRole('button').allTextContents(), ['确定', '取消']);
        assert.equal(await win.answerQuestion(kAsk, '取消'), kQuestion);
        await win.write.click();
        await win.waitForNotice(kAsk);
        await page.keyboard.press('Escape');
        await until(async () => (await win.notices.count()) === 0 || 'gone', 'Escape to close the question');
        assert.deepEqual((await win.writes('ch340')).slice(sent), [], 'nothing went out');

        await win.write.click();
        await win.answerQuestion(kAsk, '确定');
        await win.closeNotice('写入成功！');
        assert.equal(await radio.status(), '435125 227000 1200 1200 N', 'the radio took the write');
        await win.read.click();
        await win.closeNotice('读取完毕！');
        await win.waitForDisplay(['1200', '1200', '无', '435125', '227000']);

        const writes = (await win.writes('ch340')).slice(sent);
        assert.deepEqual(writes.map((w) => [w.bytes.slice(0, 5), w.settings.baudRate, w.settings.parity]),
          [['F0 AA', 9600, 'odd'], ['F0 CC', 1200, 'none']], 'the read went out under the settings written');
        assert.deepEqual(noticeKinds((await win.noticesShown()).slice(shown), [kAsk, '写入成功！', '读取完毕！']),
          [kAsk, kAsk, kAsk, '写入成功！', '读取完毕！'], 'no new detection was needed');
      });
    });

  test('a write that keeps rates and parity goes out at once', async () => {
    const radio = await SimRadio.start([]);
    await onPage(server(), { ports: [ch340()], radios: { ch340: radio } }, async ({ win }) => {
      await win.detectRadio();
      await win.waitForDisplay(['9600', '9600', '奇', '227000', '227000']);
      await win.interfaceRate.selectOption({ label: '9600' });
      await win.channelRate.selectOption({ label: '9600' });
      await win.parity.selectOption({ label: '奇' });
      await win.typeInto(win.receive, '436250');
      const shown = (await win.noticesShown()).length;
      await win.write.click();
      await win.closeNotice('写入成功！');
      assert.deepEqual(noticeKinds((await win.noticesShown()).slice(shown), [kAsk, '写入成功！']), ['写入成功！']);
      assert.equal(await radio.status(), '227000 436250 9600 9600 O');
    });
  });
});
