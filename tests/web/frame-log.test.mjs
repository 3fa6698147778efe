// The frame log ("帧记录") below the window: the frames of the visit in the
// command line's --trace format, shown in a panel, saved as a download,
// emptied on request; the last 10,000 kept.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { repoDir, siteDir } from './lib/env.js';
import { until } from './lib/page-model.js';
import { SimRadio } from './lib/radio.js';
import { ch340, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { expectStartUp, kReadCommand } from './lib/startup.js';

const kKept = 10_000;
const kTraceLine = /^ *(\d+\.\d) (\S+) (->|<-) (\d+,[NOE],\d,\d) ([0-9A-F]{2}(?: [0-9A-F]{2})*)(?: \((.+)\))?$/;

function parse(lines) {
  return lines.map((text) => {
    const match = kTraceLine.exec(text);
    assert.ok(match, `a trace line: "${text}"`);
    const [, time, port, direction, settings, bytes, note] = match;
    return { time: Number(time), port, direction, settings, bytes, note };
  });
}

// "9600,O,8,1" for the options a recorded write or opening went out under.
const settingsText = ({ baudRate, parity, dataBits, stopBits }) =>
  `${baudRate},${parity[0].toUpperCase()},${dataBits},${stopBits}`;

class FrameLogPanel {
  constructor(page) {
    this.page = page;
    this.toggle = page.getByRole('button', { name: '帧记录', exact: true });
    this.region = page.getByRole('region', { name: '帧记录', exact: true });
    this.lines = this.region.getByRole('log');
  }

  async show(shown = true) {
    if ((await this.toggle.getAttribute('aria-expanded')) !== String(shown)) await this.toggle.click();
    await this.region.waitFor({ state: shown ? 'visible' : 'hidden' });
  }

  // The lines in the panel, as copied from it. (Those scrolled out of view
  // are not laid out, which innerText would leave out.)
  async shownLines() {
    return (await this.lines.evaluate((el) => el.textContent)).split('\n').filter((line) => line !== '');
  }

  // The downloaded file's name and lines.
  async download() {
    const [download] = await Promise.all([
      this.page.waitForEvent('download'),
      this.region.getByRole('button', { name: '下载', exact: true }).click(),
    ]);
    const text = fs.readFileSync(await download.path(), 'utf8');
    return { name: download.suggestedFilename(), lines: text.split('\n').filter((line) => line !== '') };
  }
}

describe('the frame log', { skip: skipReason() }, () => {
  const server = serveSite();

  test('lists a detection\'s frames as the command line traces them, downloads them, and is cleared', async () => {
    const radio = await SimRadio.start(['--rate', '9600', '--parity', 'O', '--channel', '4800',
      '--tx', '433500', '--rx', '434000']);
    await onPage(server(), { ports: [ch340()], radios: { ch340: radio } }, async ({ page, win }) => {
      const log = new FrameLogPanel(page);
      assert.equal(await log.toggle.getAttribute('aria-expanded'), 'false');
      assert.equal(await log.region.count(), 0, 'the panel starts hidden');
      await expectStartUp(win, 'ch340');
      await win.detectRadio();

      // Recorded while hidden, shown when opened.
      await log.show();
      const controlled = await log.toggle.evaluate((button) =>
        document.getElementById(button.getAttribute('aria-controls'))?.getAttribute('aria-label'));
      assert.equal(controlled, '帧记录', 'the button names the panel it shows');
      const serial = await win.serialLog();
      const received = serial.filter((e) => e.op === 'receive' && e.port === 'ch340').map((e) => e.bytes).join(' ');
      const shown = await until(async () => {
        const lines = await log.shownLines();
        const frames = parse(lines);
        const heard = frames.filter((f) => f.direction === '<-').map((f) => f.bytes).join(' ');
        return heard === received && lines;
      }, 'every piece received in the panel');
      const frames = parse(shown);

      assert.deepEqual(frames[0], { ...frames[0], port: '串口1', direction: '->', settings: '4800,N,8,1', bytes: kReadCommand },
        'first the start-up read under 4800,N,8,1');
      const replied = frames.filter((f) => f.direction === '<-' && f.settings === '9600,O,8,1');
      assert.match(replied.map((f) => f.bytes).join(' '), /^F0 AA /, 'the radio\'s answer under 9600,O,8,1');
      const writes = serial.filter((e) => e.op === 'write' && e.port === 'ch340');
      assert.deepEqual(frames.filter((f) => f.direction === '->').map((f) => `${f.settings} ${f.bytes}`),
        writes.map((w) => `${settingsText(w.settings)} ${w.bytes}`), 'every frame written, under its line settings');
      assert.ok(frames.every((f) => f.port === '串口1' && f.note === undefined));
      assert.ok(frames.every((f, i) => i === 0 || f.time >= frames[i - 1].time), 'times never go back');
      // Counted from the page's load: the first read went out after the
      // ports were asked for, and before it reached the port.
      const asked = serial.find((e) => e.op === 'getPorts').t;
      assert.ok(frames[0].time >= Math.floor(asked * 10) / 10 && frames[0].time <= writes[0].t + 0.1,
        `the start-up read at ${frames[0].time} ms, between ${asked} and ${writes[0].t}`);

      const saved = await log.download();
      assert.match(saved.name, /\.txt$/);
      const header = saved.lines.filter((line) => line.startsWith('#'));
      assert.deepEqual(saved.lines.slice(header.length), shown, 'the download holds the lines shown');
      const program = /^project\(morvane-radio VERSION ([0-9.]+)/m
        .exec(fs.readFileSync(path.join(repoDir, 'CMakeLists.txt'), 'utf8'))[1];
      const site = /kVersion = '([0-9a-f]+)'/.exec(fs.readFileSync(path.join(siteDir(), 'sw.js'), 'utf8'))[1];
      const userAgent = await page.evaluate(() => navigator.userAgent);
      for (const named of [program, site, userAgent]) {
        assert.ok(header.some((line) => line.includes(named)), `the header names ${named}:\n${header.join('\n')}`);
      }

      await log.region.getByRole('button', { name: '清除', exact: true }).click();
      assert.deepEqual(await log.shownLines(), []);
      // Recording goes on after clearing, whether the panel is open or not.
      await log.show(false);
      assert.equal(await log.toggle.getAttribute('aria-expanded'), 'false');
      await win.read.click();
      await win.closeNotice('读取完毕！');
      await log.show();
      const after = parse(await log.shownLines());
      assert.deepEqual(after.slice(0, 1).map((f) => `${f.direction} ${f.settings} ${f.bytes}`),
        [`-> 9600,O,8,1 ${kReadCommand}`], 'only what came after clearing');
      assert.match(after.filter((f) => f.direction === '<-').map((f) => f.bytes).join(' '), /^F0 AA /);
      assert.deepEqual((await log.download()).lines.filter((line) => !line.startsWith('#')), await log.shownLines());
    });
  });

  test('names the page\'s own radio "模拟电台"', async () => {
    await onPage(server(), {}, async ({ page, win }) => {
      const log = new FrameLogPanel(page);
      await win.port.selectOption({ label: '模拟电台' });
      await win.detectRadio();
      await log.show();
      const frames = parse(await until(async () => {
        const lines = await log.shownLines();
        return lines.some((line) => line.includes(' <- ')) && lines;
      }, 'the radio\'s answer in the panel'));
      assert.deepEqual([...new Set(frames.map((f) => f.port))], ['模拟电台']);
      assert.deepEqual(frames.at(-1), { ...frames.at(-1), direction: '<-', settings: '9600,O,8,1' });
    });
  });

  test('keeps the last 10,000 frames, whether the panel is open or hidden', async () => {
    await onPage(server(), { ports: [ch340('silent')] }, async ({ page, win }) => {
      const log = new FrameLogPanel(page);
      await expectStartUp(win, 'ch340');
      // Numbered two-byte pieces from the port, each read (and traced) by itself.
      let sent = 0;
      const deliver = async (count) => {
        await page.evaluate(async ({ from, count }) => {
          const { opening } = globalThis.__fakeSerial.state('ch340');
          for (let n = from; n < from + count;) {
            for (const end = Math.min(n + 100, from + count); n < end; n++) {
              globalThis.__fakeSerial.deliver('ch340', opening, [n >> 8, n & 0xff]);
            }
            // The page reads what came before more comes, as from a real port.
            await new Promise((resolve) => setTimeout(resolve, 0));
          }
        }, { from: sent, count });
        sent += count;
      };
      const hex = (n) => [n >> 8, n & 0xff].map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
      const expectLastKept = async (lines, what) => {
        const frames = parse(lines);
        const first = sent - kKept;
        assert.equal(frames.length, kKept, `${what}: ${kKept} lines`);
        assert.deepEqual([frames[0].bytes, frames.at(-1).bytes], [hex(first), hex(sent - 1)], `${what}: the last ones`);
        assert.ok(frames.every((f, i) => f.bytes === hex(first + i)), `${what}: every one in order`);
      };
      const shownUpTo = (n) => until(async () => (await log.shownLines()).at(-1)?.endsWith(hex(n - 1)),
        `piece ${n - 1} in the panel`);

      await log.show();
      await deliver(4_000);
      await shownUpTo(sent);
      await log.show(false);
      await deliver(kKept + 1_000);
      await log.show();
      await expectLastKept(await log.shownLines(), 'opened after the frames came');
      await deliver(500);
      await shownUpTo(sent);
      await expectLastKept(await log.shownLines(), 'with the panel open');
      const saved = await log.download();
      await expectLastKept(saved.lines.filter((line) => !line.startsWith('#')), 'the download');
      assert.deepEqual(await win.noticesShown(), []);
    });
  });
});
