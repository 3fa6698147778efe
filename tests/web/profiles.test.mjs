// Profiles: the radio on display saved as a file that morvane-radio-cli
// takes, and a file that it printed loaded into 设置参数; files that are no
// profile change nothing.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';
import { radioCliPath } from './lib/env.js';
import { until } from './lib/page-model.js';
import { ch340, noticeKinds, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { SimRadio } from './lib/radio.js';

const kCliWaitMs = 30_000;

function skipWhy() {
  const cli = radioCliPath();
  return skipReason() || (!cli || !fs.existsSync(cli) ? 'morvane-radio-cli is not built' : false);
}

// morvane-radio-cli with fast detection ticks; its exit code and output.
async function cli(args) {
  try {
    const { stdout, stderr } = await promisify(execFile)(radioCliPath(), [...args, '--tick', '125'],
      { timeout: kCliWaitMs });
    return { code: 0, stdout, stderr };
  } catch (error) {
    return { code: error.code, stdout: error.stdout, stderr: error.stderr };
  }
}

async function readJson(radio) {
  const run = await cli(['read', '--json', '--port', radio.path]);
  assert.equal(run.code, 0, run.stderr);
  return run.stdout;
}

// 设置参数 as shown: the three lists' texts and the two entries.
async function settingsShown(win) {
  const selected = (list) => list.evaluate((select) => select.selectedOptions[0]?.text ?? '');
  return [await selected(win.interfaceRate), await selected(win.channelRate), await selected(win.parity),
    await win.transmit.inputValue(), await win.receive.inputValue()];
}

async function waitForSettings(win, expected) {
  await until(async () => {
    const shown = await settingsShown(win);
    return JSON.stringify(shown) === JSON.stringify(expected) && shown;
  }, `设置参数 to show ${expected.join(' ')}`);
}

// What went to or happened on the fake ports: openings, closings and writes.
async function portActions(win) {
  return (await win.serialLog()).filter((e) => ['open', 'close', 'write'].includes(e.op));
}

async function chooseFile(page, win, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), win.button('载入配置…').click()]);
  await chooser.setFiles({ name: file.name, mimeType: 'application/json', buffer: Buffer.from(file.text) });
}

async function dropFiles(page, files) {
  const transfer = await page.evaluateHandle((given) => {
    const data = new DataTransfer();
    for (const { name, text } of given) data.items.add(new File([text], name, { type: 'application/json' }));
    return data;
  }, files);
  await page.dispatchEvent('body', 'dragover', { dataTransfer: transfer });
  await page.dispatchEvent('body', 'drop', { dataTransfer: transfer });
}

// A profile line as read --json prints it, with its keys in that order.
const profileLine = (values) => `${JSON.stringify({
  channel_rate: 9600, device: '/dev/ttyUSB0', interface_rate: 1200, ok: true, parity: 'none', port: 'COM1',
  rx_khz: 441000, settings: '1200,N,8,1', tx_khz: 440000, ...values,
})}\n`;

describe('profiles', { skip: skipWhy() }, () => {
  const server = serveSite();

  test('a profile saved from the page is written by the command line and reads back equal', async () => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-profile-'));
    const radio = await SimRadio.start(['--rate', '1200', '--parity', 'N', '--channel', '9600']);
    try {
      await onPage(server(), {}, async ({ page, win }) => {
        const save = win.button('保存配置…');
        assert.equal(await save.isDisabled(), true, 'nothing to save before a read');
        // Start-up would put the lists back: before a port is chosen, the
        // port list is pointed to instead.
        await win.button('载入配置…').click();
        await until(() => win.port.evaluate((list) => list === document.activeElement), 'the port list focused');
        await win.port.selectOption({ label: '模拟电台' });
        await win.detectRadio();
        await win.read.click();
        await win.closeNotice('读取完毕！');
        const shown = await until(async () => {
          const display = await win.display();
          return display.every((v) => v !== '') && display;
        }, 'the display filled by the read');
        await until(() => save.isEnabled(), 'saving to be offered');

        const [download] = await Promise.all([page.waitForEvent('download'), save.click()]);
        assert.equal(download.suggestedFilename(), `radio-${shown[0]}-O-${shown[3]}.json`);
        const file = path.join(folder, download.suggestedFilename());
        await download.saveAs(file);
        const saved = fs.readFileSync(file, 'utf8');
        assert.match(saved, /^[^\n]+\n$/, 'one line ending in a line feed');
        assert.deepEqual(JSON.parse(saved), {
          channel_rate: Number(shown[1]), device: null, interface_rate: Number(shown[0]), ok: true, parity: 'odd',
          port: '模拟电台', rx_khz: Number(shown[4]), settings: '9600,O,8,1', tx_khz: Number(shown[3]),
        });

        const write = await cli(['write', '--json', '--from', file, '--port', radio.path]);
        assert.equal(write.code, 0, write.stderr);
        const printed = JSON.parse(await readJson(radio));
        // Byte for byte the line the command line prints, but for where it was read.
        assert.equal(`${JSON.stringify({ ...printed, port: '模拟电台', device: null })}\n`, saved);
      });
    } finally {
      await radio.stop();
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });

  test('a profile printed by the command line fills 设置参数, sends nothing, and the next write takes it',
    async () => {
      const original = await SimRadio.start(['--rate', '2400', '--parity', 'E', '--channel', '1200', '--tx', '435125',
        '--rx', '436250']);
      const printed = await readJson(original).finally(() => original.stop());
      const radio = await SimRadio.start([]);
      await onPage(server(), { ports: [ch340()], radios: { ch340: radio } }, async ({ page, win }) => {
        await until(async () => (await portActions(win)).some((e) => e.op === 'write'), 'start-up\'s read');
        const before = await portActions(win);

        await chooseFile(page, win, { name: 'radio.json', text: printed });
        await waitForSettings(win, ['2400', '1200', '偶', '435125', '436250']);
        assert.deepEqual(await portActions(win), before, 'loading opens, closes and writes nothing');
        // The entries' filter remembers the loaded texts, as it does typed ones.
        await win.transmit.click();
        await page.keyboard.press('End');
        await page.keyboard.type('x');
        assert.equal(await win.transmit.inputValue(), '435125');

        // A dropped file does the same.
        const other = JSON.parse(printed);
        await dropFiles(page, [{ name: 'other.json', text: profileLine({ ...other, tx_khz: 433500, parity: 'odd' }) }]);
        await waitForSettings(win, ['2400', '1200', '奇', '433500', '436250']);
        assert.deepEqual(await portActions(win), before);

        await win.detectRadio();
        await win.write.click();
        // The loaded rates and parity change how the radio talks: the page asks first.
        const question = await win.waitForNotice('确定要写入吗？');
        assert.match(await question.innerText(), /接口速率 9600 → 2400\s+信道速率 9600 → 1200/);
        await question.getByRole('button', { name: '确定', exact: true }).click();
        await win.closeNotice('写入成功！');
        assert.equal(await radio.status(), '433500 436250 2400 1200 O');
      });
      await radio.stop();
    });

  test('files that are no profile each get a notice and change nothing', async () => {
    const good = profileLine({ interface_rate: 4800, channel_rate: 2400, parity: 'odd', tx_khz: 435125,
      rx_khz: 436250 });
    const one = (values) => [{ name: 'bad.json', text: profileLine(values) }];
    const without = (key) => {
      const values = JSON.parse(profileLine({}));
      delete values[key];
      return [{ name: 'bad.json', text: `${JSON.stringify(values)}\n` }];
    };
    const failedRead = profileLine({ channel_rate: null, device: null, interface_rate: null, ok: false, parity: null,
      rx_khz: null, settings: null, tx_khz: null, error: 'no-device', notice: '检测不到设备！' });
    const cases = [
      { files: [{ name: 'bad.json', text: 'hello\n' }], notice: '此文件不是配置文件：内容不是JSON对象！' },
      { files: [{ name: 'bad.json', text: `[${profileLine({}).trim()}]\n` }], notice: '此文件不是配置文件：内容不是JSON对象！' },
      { files: [{ name: 'empty.json', text: '' }], notice: '配置文件是空的！' },
      { files: [{ name: 'failed.json', text: failedRead }], notice: '此配置文件记下的是一次不成功的读取，没有电台参数！' },
      { files: one({ tx_khz: 99999 }), notice: '“发射频点”（tx_khz）的取值应在100000--999999之间！' },
      { files: one({ rx_khz: 1000000 }), notice: '“接收频点”（rx_khz）的取值应在100000--999999之间！' },
      { files: one({ tx_khz: 433925.5 }), notice: '“发射频点”（tx_khz）为433925.5KHz，频点输入框只能填六位整数，无法载入！' },
      { files: one({ interface_rate: 19200 }), notice: '“接口速率”（interface_rate）应为1200、2400、4800或9600！' },
      { files: one({ parity: 'mark' }), notice: '“校验格式”（parity）应为none（无）、odd（奇）或even（偶）！' },
      { files: without('channel_rate'), notice: '配置文件缺少“信道速率”（channel_rate）！' },
      { files: [{ name: 'two.json', text: profileLine({}) + profileLine({}) }],
        notice: '配置文件只应有一台电台的一行参数，此文件有2行！' },
      { files: [...one({}), ...one({})], drop: true, notice: '请一次只载入一个配置文件！' },
    ];
    await onPage(server(), { ports: [ch340('silent')] }, async ({ page, win }) => {
      await until(async () => (await portActions(win)).some((e) => e.op === 'write'), 'start-up\'s read');
      await chooseFile(page, win, { name: 'good.json', text: good });
      const settings = ['4800', '2400', '奇', '435125', '436250'];
      await waitForSettings(win, settings);
      const before = await portActions(win);
      const shownBefore = (await win.noticesShown()).length;
      for (const { files, drop, notice } of cases) {
        await (drop ? dropFiles(page, files) : chooseFile(page, win, files[0]));
        await win.closeNotice(notice);
        assert.deepEqual(await settingsShown(win), settings, `设置参数 unchanged after "${notice}"`);
      }
      assert.deepEqual(await portActions(win), before, 'nothing opened, closed or written');
      const notices = cases.map((c) => c.notice);
      assert.deepEqual(noticeKinds((await win.noticesShown()).slice(shownBefore), notices), notices);
    });
  });
});
