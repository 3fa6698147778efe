// The page's serial link on ports that are slow to open, that fail in the
// page's own hands, and with a fault in the page while it handles a reply.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { until } from './lib/page-model.js';
import { SimRadio } from './lib/radio.js';
import { adapter, ch340, noticeKinds, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { expectSignalsAfterEachOpening, expectStartUp, kReadCommand, line } from './lib/startup.js';

const kNotices = ['读取完毕！', '检测到设备。', '检测不到设备！', '已被占用，换其它端口号再试一次。', '此串口已被占用，请换另一串口！'];

const portLog = async (win, id) => (await win.serialLog()).filter((e) => e.port === id);

describe('slow and troubled ports', { skip: skipReason() }, () => {
  const server = serveSite();

  test('a port that takes 700 ms to open: opened once at start-up, then found at 9600,O and read', async (t) => {
    const radio = await SimRadio.start(['--rate', '9600', '--parity', 'O', '--tx', '433500', '--rx', '434000']);
    const ports = [{ ...ch340(), openDelayMs: 700 }];
    await onPage(server(), { ports, radios: { ch340: radio } }, async ({ win }) => {
      await expectStartUp(win, 'ch340');
      const log = await portLog(win, 'ch340');
      const firstRead = log.findIndex((e) => e.op === 'write' && e.bytes === kReadCommand);
      assert.deepEqual(log.slice(0, firstRead).map((e) => e.op), ['open', 'open-result', 'setSignals'],
        'start-up opens the device once, under its last settings, and raises RTS and DTR once');

      const started = Date.now();
      await win.detect.click();
      await win.waitForNotice('检测到设备。', 30_000);
      t.diagnostic(`"检测到设备。" ${Date.now() - started} ms after the press`);
      await win.waitForLamp('绿灯');
      const polls = (await win.writes('ch340')).slice(1);
      assert.deepEqual(polls.map(line), ['4800,O', '4800,E', '9600,N', '9600,O', '9600,O'],
        'every setting of the search polled once, the answered one confirmed');
      await expectSignalsAfterEachOpening(win, 'ch340');
      await win.closeNotice('检测到设备。');
      await win.closeNotice('读取完毕！');
      await win.waitForDisplay(['9600', '9600', '奇', '433500', '434000']);
      assert.deepEqual(noticeKinds(await win.noticesShown(), kNotices), ['读取完毕！', '检测到设备。']);
    });
  });

  test('a port that refuses one opening during the search: stepped over, the radio still found', async () => {
    const radio = await SimRadio.start(['--rate', '9600', '--parity', 'O', '--tx', '433500', '--rx', '434000']);
    // Start-up opens under 4800,N; the search then under 4800,O, 4800,E and
    // 9600,N, which is refused as a dropping Bluetooth link refuses it.
    const ports = [{ ...ch340(), openFailures: [null, null, null, 'NetworkError'] }];
    await onPage(server(), { ports, radios: { ch340: radio } }, async ({ win }) => {
      await expectStartUp(win, 'ch340');
      await win.detect.click();
      await win.waitForNotice('检测到设备。', 30_000);
      const log = await portLog(win, 'ch340');
      assert.equal(log.filter((e) => e.op === 'open-result' && e.error === 'NetworkError').length, 1);
      const polls = (await win.writes('ch340')).slice(1);
      assert.deepEqual(polls.map(line), ['4800,O', '4800,E', '9600,O', '9600,O'],
        'nothing sent under the settings that could not be opened; the next ones tried');
      await win.closeNotice('检测到设备。');
      await win.closeNotice('读取完毕！');
      await win.waitForDisplay(['9600', '9600', '奇', '433500', '434000']);
      assert.deepEqual(noticeKinds(await win.noticesShown(), kNotices), ['读取完毕！', '检测到设备。'],
        'no notice blames another program');
    });
  });

  // Coming back: the remembered port is opened while the core loads, under
  // start-up's line settings as the core gave them on the last visit. Start-up
  // takes that opening as its own only when it is on the same port under the
  // very same options; otherwise, and when the core cannot load, it is closed.
  const comingBack = [
    {
      name: 'the same port and options: opened once, start-up reads there',
      expect: { remembered: ['open', 'open-result', 'setSignals', 'write'], read: 'ch340' },
    },
    {
      name: 'other options kept from the last visit: that opening closed, the port opened afresh',
      before: (page) => page.evaluate(() => {
        const key = 'morvane-radio.start-up-options';
        localStorage.setItem(key, JSON.stringify({ ...JSON.parse(localStorage.getItem(key)), flowControl: 'hardware' }));
      }),
      expect: {
        remembered: ['open', 'open-result', 'close', 'close-result', 'open', 'open-result', 'setSignals', 'write'],
        read: 'ch340',
      },
    },
    {
      name: 'the user picks another port meanwhile: the remembered one closed, the other opened',
      during: async (win) => win.port.selectOption({ label: '串口2 (10c4:ea60)' }),
      expect: { remembered: ['open', 'open-result'], closed: true, other: 'open-result' },
    },
    {
      name: 'the core fails to load: the remembered port closed again',
      before: (page) => page.addInitScript(() => {
        const refuse = () => { throw new WebAssembly.CompileError('refused by the test'); };
        WebAssembly.Module = refuse;
        WebAssembly.compile = async () => refuse();
      }),
      expect: { remembered: ['open', 'open-result', 'close', 'close-result'], closed: true, noCore: true },
    },
  ];
  for (const row of comingBack) {
    test(`coming back: ${row.name}`, async () => {
      const radio = await SimRadio.start(['--rate', '4800', '--parity', 'N']);
      const other = await SimRadio.start(['--rate', '4800', '--parity', 'N']);
      const ports = [{ ...ch340(), openDelayMs: 300 }, adapter('other', 0x10c4, 0xea60)];
      await onPage(server(), { ports, radios: { ch340: radio, other } }, async ({ page, win, browser }) => {
        await expectStartUp(win, 'ch340');
        await until(() => page.evaluate(() => localStorage.getItem('morvane-radio.start-up-options')),
          "start-up's line settings kept for the next visit");
        await row.before?.(page);
        await page.reload();
        await row.during?.(win);
        const opsOf = async (id) => (await portLog(win, id)).map((e) => e.op);
        if (row.expect.read) {
          await expectStartUp(win, row.expect.read);
          const log = await portLog(win, row.expect.read);
          const ops = log.slice(0, log.findIndex((e) => e.op === 'write') + 1).map((e) => e.op);
          assert.deepEqual(ops, row.expect.remembered);
          const opens = log.filter((e) => e.op === 'open');
          assert.deepEqual(opens.at(-1).options, await page.evaluate(() => ({ baudRate: 4800, dataBits: 8, stopBits: 1,
            parity: 'none', ...JSON.parse(localStorage.getItem('morvane-radio.start-up-options')) })),
          'start-up reads under the options it asks for');
          if (row.before) assert.equal(opens[0].options.flowControl, 'hardware', 'the early opening was the other one');
          const coreReady = await page.evaluate(() => performance.getEntriesByName('morvane:core')[0].startTime);
          assert.ok(log[0].t < coreReady, `the opening began (${log[0].t} ms) before the core was there (${coreReady} ms)`);
        }
        if (row.expect.closed) {
          await until(async () => (await page.evaluate(() => globalThis.__fakeSerial.state('ch340'))).state === 'closed',
            'the remembered port closed');
          const ops = await opsOf('ch340');
          assert.deepEqual(ops.slice(0, row.expect.remembered.length), row.expect.remembered);
          assert.equal(ops.filter((op) => op === 'open').length, 1, 'opened once, by the early opening');
        }
        if (row.expect.other) {
          await until(async () => (await opsOf('other')).includes(row.expect.other), 'the other port opened');
        }
        if (row.expect.noCore) {
          await until(() => browser.problems.find((p) => p.includes('the page could not start')),
            'the failure on the console');
        }
      });
    });
  }

  test('a fault in the page while it handles a reply goes to the console; the port stays open', async () => {
    const radio = await SimRadio.start(['--rate', '4800', '--parity', 'N']);
    await onPage(server(), { ports: [ch340()], radios: { ch340: radio }, goto: false }, async ({ page, win, browser }) => {
      // The first notice to be shown, the start-up read's "读取完毕！", fails.
      await page.addInitScript(() => {
        const showModal = HTMLDialogElement.prototype.showModal;
        HTMLDialogElement.prototype.showModal = function faulty() {
          HTMLDialogElement.prototype.showModal = showModal;
          throw new Error('a fault while showing a notice');
        };
      });
      await page.goto(server().url);
      await until(() => browser.problems.find((p) => p.startsWith('console error') && p.includes('a fault while showing')),
        'the fault on the console');
      await win.detectRadio();
      await win.read.click();
      await win.closeNotice('读取完毕！');
      await win.waitForDisplay(['4800', '9600', '无', '227000', '227000']);
      const log = await portLog(win, 'ch340');
      assert.deepEqual(log.filter((e) => ['open', 'close', 'disconnect'].includes(e.op)).map((e) => e.op), ['open'],
        'opened once at start-up and never closed');
    });
  });

  test('InvalidStateError: the page closes its port object and opens it again; never "in use"', async () => {
    // The first port fails every opening so; the second only its first.
    const ports = [{ ...adapter('held', 0x10c4, 0xea60, 'silent'), openFailures: Array(4).fill('InvalidStateError') },
      { ...adapter('once', 0x1a86, 0x7523, 'silent'), openFailures: ['InvalidStateError'] }];
    await onPage(server(), { ports }, async ({ page, win, browser }) => {
      await until(() => browser.problems.find((p) => p.startsWith('console error') && p.includes('already open')),
        'the start-up failure on the console');
      assert.deepEqual(noticeKinds(await win.noticesShown(), kNotices), [], 'no notice blames another program');
      const held = await portLog(win, 'held');
      assert.deepEqual(held.filter((e) => e.op === 'open-result').map((e) => e.error),
        ['InvalidStateError', 'InvalidStateError'], 'start-up tried the port twice');

      await win.port.selectOption({ label: '串口2 (1a86:7523)' });
      await until(async () => (await page.evaluate(() => globalThis.__fakeSerial.state('once'))).state === 'opened',
        'the second port open after its second try');
      const once = await portLog(win, 'once');
      assert.deepEqual(once.filter((e) => e.op === 'open-result').map((e) => e.error ?? 'opened'),
        ['InvalidStateError', 'opened']);
      assert.deepEqual(noticeKinds(await win.noticesShown(), kNotices), []);
    });
  });
});
