// The harness itself, on a small page of its own: the fake Web Serial keeps
// the standard API's rules, and its bridge really applies the line settings
// that the page asks for (the simulated radio hears only those it listens
// under).
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launch } from './lib/browser.js';
import { missingForBrowserTests, webTestsDir } from './lib/env.js';
import { until } from './lib/page-model.js';
import { SimRadio } from './lib/radio.js';
import { serveStatic } from './lib/server.js';

const skip = missingForBrowserTests({ needSite: false });

describe('the fake Web Serial', { skip: skip ?? false }, () => {
  let server;
  before(async () => { server = await serveStatic(path.join(webTestsDir, 'fixtures')); });
  after(async () => { await server?.close(); });

  // Runs `body` in a fresh browser on the fixture page; closes everything after.
  async function onFixture(options, body) {
    const browser = await launch(options);
    try {
      await browser.page.goto(server.url);
      await body(browser);
    } finally {
      await browser.close();
      for (const radio of Object.values(options.radios ?? {})) await radio.stop();
    }
  }

  test('keeps the standard rules for open, close, signals and streams', async () => {
    const ports = [{ id: 'a', usbVendorId: 0x1a86, usbProductId: 0x7523, granted: true, backend: 'silent' },
      { id: 'b', usbVendorId: 0x10c4, usbProductId: 0xea60, granted: false }];
    await onFixture({ ports }, async ({ page }) => {
      const outcome = await page.evaluate(async () => {
        const name = async (promise) => {
          try { await promise; return 'resolved'; } catch (e) { return e.name; }
        };
        const granted = await navigator.serial.getPorts();
        const port = granted[0];
        const r = { count: granted.length, info: port.getInfo(), readableClosed: port.readable };
        r.noOptions = await name(port.open());
        r.noBaud = await name(port.open({}));
        r.zeroBaud = await name(port.open({ baudRate: 0 }));
        r.sixBits = await name(port.open({ baudRate: 9600, dataBits: 6 }));
        r.threeStops = await name(port.open({ baudRate: 9600, stopBits: 3 }));
        r.markParity = await name(port.open({ baudRate: 9600, parity: 'mark' }));
        r.noBuffer = await name(port.open({ baudRate: 9600, bufferSize: 0 }));
        r.signalsClosed = await name(port.setSignals({ dataTerminalReady: true }));
        r.closeClosed = await name(port.close());
        r.open = await name(port.open({ baudRate: 4800, dataBits: 8, stopBits: 1, parity: 'none' }));
        r.openAgain = await name(port.open({ baudRate: 4800 }));
        r.emptySignals = await name(port.setSignals({}));
        r.signals = await name(port.setSignals({ dataTerminalReady: true, requestToSend: true }));
        r.streams = [port.readable instanceof ReadableStream, port.writable instanceof WritableStream];
        const reader = port.readable.getReader();
        r.closeLocked = await name(port.close());
        reader.releaseLock();
        const writer = port.writable.getWriter();
        r.notBytes = await name(writer.write('F0'));
        writer.releaseLock();
        r.close = await name(port.close());
        r.afterClose = [port.readable, port.writable];
        r.requestWithoutGesture = await globalThis.requestAtLoad;
        return r;
      });
      assert.deepEqual(outcome, {
        count: 1, info: { usbVendorId: 0x1a86, usbProductId: 0x7523 }, readableClosed: null,
        noOptions: 'TypeError', noBaud: 'TypeError', zeroBaud: 'TypeError', sixBits: 'TypeError',
        threeStops: 'TypeError', markParity: 'TypeError', noBuffer: 'TypeError',
        signalsClosed: 'InvalidStateError', closeClosed: 'InvalidStateError',
        open: 'resolved', openAgain: 'InvalidStateError', emptySignals: 'TypeError', signals: 'resolved',
        streams: [true, true], closeLocked: 'TypeError', notBytes: 'TypeError', close: 'resolved',
        afterClose: [null, null], requestWithoutGesture: 'SecurityError',
      });
      const log = await page.evaluate(() => globalThis.__fakeSerial.log);
      const open = log.find((e) => e.op === 'open-result' && !e.error);
      assert.ok(open, 'the successful opening is recorded');
      assert.deepEqual(log.filter((e) => e.op === 'setSignals').at(-1).signals,
        { dataTerminalReady: true, requestToSend: true });
    });
  });

  test('whenLogged answers the first call of a kind, whether it came before or comes after', async () => {
    const ports = [{ id: 'a', granted: true, backend: 'silent' }];
    await onFixture({ ports }, async ({ page }) => {
      const outcome = await page.evaluate(async () => {
        const fake = globalThis.__fakeSerial;
        const [port] = await navigator.serial.getPorts();
        const past = await fake.whenLogged('getPorts');
        const firstWrite = fake.whenLogged('write');
        const secondWait = fake.whenLogged('write');
        await port.open({ baudRate: 4800 });
        const writer = port.writable.getWriter();
        await writer.write(new Uint8Array([1]));
        await writer.write(new Uint8Array([2]));
        writer.releaseLock();
        const [first, second] = await Promise.all([firstWrite, secondWait]);
        return {
          past: past === fake.log.find((e) => e.op === 'getPorts'), first: first.bytes, same: first === second,
          later: (await fake.whenLogged('write')).bytes,
        };
      });
      assert.deepEqual(outcome, { past: true, first: '01', same: true, later: '01' });
    });
  });

  test('the chooser gives the port the operator picks, or NotFoundError when cancelled', async () => {
    await onFixture({ ports: [] }, async ({ page }) => {
      const chooser = page.getByRole('button', { name: '选择串口' });
      const chosen = page.locator('#chosen');
      await page.evaluate(() => globalThis.__fakeSerial.answerChooser({ cancel: true }));
      await chooser.click();
      await until(async () => (await chosen.textContent()).startsWith('NotFoundError'), 'a cancelled chooser');
      // A port the filter leaves out is never offered.
      await page.evaluate(() => globalThis.__fakeSerial.answerChooser({ id: 'ftdi', usbVendorId: 0x0403, usbProductId: 0x6001 }));
      await chooser.click();
      await until(async () => (await chosen.textContent()).startsWith('NotFoundError'), 'a filtered-out port');
      await page.evaluate(() => globalThis.__fakeSerial.answerChooser({ id: 'ch340', usbVendorId: 0x1a86, usbProductId: 0x7523 }));
      await chooser.click();
      await until(async () => (await chosen.textContent()) === 'chosen 1a86:7523', 'the chosen port');
      const granted = await page.evaluate(async () => (await navigator.serial.getPorts()).map((p) => p.getInfo()));
      assert.deepEqual(granted, [{ usbVendorId: 0x1a86, usbProductId: 0x7523 }]);
    });
  });

  test('reaches the simulated radio under the line settings the page opened with', async () => {
    const radio = await SimRadio.start(['--rate', '9600', '--parity', 'O']);
    const ports = [{ id: 'radio', usbVendorId: 0x1a86, usbProductId: 0x7523, granted: true, backend: 'host' }];
    await onFixture({ ports, radios: { radio } }, async ({ page, host }) => {
      // Under 9600,N,8,1 the radio does not listen: the frame is ignored.
      await page.evaluate(async () => {
        const [port] = await navigator.serial.getPorts();
        await port.open({ baudRate: 9600, parity: 'none' });
        const writer = port.writable.getWriter();
        await writer.write(new Uint8Array([0xf0, 0xcc, 0x0d]));
        writer.releaseLock();
      });
      await until(() => radio.ignored().length === 1, 'the radio to ignore the frame sent at 9600,N');
      assert.deepEqual(radio.ignored(), [{ bytes: 'F0 CC 0D', settings: '9600,N,8,1' }]);
      // Under 9600,O,8,1 it answers with its 12-byte parameter reply, also
      // when the port is opened again under the same settings.
      const replies = await page.evaluate(async () => {
        const [port] = await navigator.serial.getPorts();
        await port.close();
        const replies = [];
        for (let opening = 0; opening < 2; opening++) {
          await port.open({ baudRate: 9600, parity: 'odd', dataBits: 8, stopBits: 1 });
          const writer = port.writable.getWriter();
          await writer.write(new Uint8Array([0xf0, 0xcc, 0x0d]));
          writer.releaseLock();
          const reader = port.readable.getReader();
          const bytes = [];
          while (bytes.length < 12) {
            const { value, done } = await reader.read();
            if (done) break;
            bytes.push(...value);
          }
          reader.releaseLock();
          await port.close();
          replies.push(bytes);
        }
        return replies;
      });
      for (const reply of replies) {
        assert.equal(reply.length, 12);
        assert.deepEqual(reply.slice(0, 2), [0xf0, 0xaa]);
      }
      assert.deepEqual(radio.heard(), Array(2).fill({ bytes: 'F0 CC 0D', settings: '9600,O,8,1' }));
      assert.deepEqual(host.writes('radio').map((w) => w.settings), ['9600,none,8,1', '9600,odd,8,1', '9600,odd,8,1']);
    });
  });

  test('a pulled adapter errors the reader with NetworkError, fires disconnect at the port, and comes back as a new port', async () => {
    const radio = await SimRadio.start([]);
    const ports = [{ id: 'radio', usbVendorId: 0x1a86, usbProductId: 0x7523, granted: true, backend: 'host' },
      { id: 'held', usbVendorId: 0x10c4, usbProductId: 0xea60, granted: true, backend: 'busy' }];
    await onFixture({ ports, radios: { radio } }, async ({ page }) => {
      await page.evaluate(async () => {
        const [port, held] = await navigator.serial.getPorts();
        globalThis.pulledPort = port;
        navigator.serial.addEventListener('connect', (e) => { globalThis.connectTarget = e.target; });
        globalThis.events = [];
        for (const type of ['connect', 'disconnect']) {
          navigator.serial.addEventListener(type, (e) => globalThis.events.push(
            [type, e.target === port, e.currentTarget === navigator.serial]));
        }
        port.ondisconnect = (e) => globalThis.events.push(['port ondisconnect', e.target === port]);
        try { await held.open({ baudRate: 9600 }); } catch (e) { globalThis.heldError = `${e.name}: ${e.message}`; }
        await port.open({ baudRate: 9600, parity: 'odd' });
        globalThis.readOutcome = (async () => {
          const reader = port.readable.getReader();
          try {
            for (;;) { const { done } = await reader.read(); if (done) return 'done'; }
          } catch (e) {
            return e.name;
          } finally {
            reader.releaseLock();
          }
        })();
      });
      assert.equal(await page.evaluate(() => globalThis.heldError), 'NetworkError: Failed to open serial port.');
      await page.evaluate(() => globalThis.__fakeSerial.unplug('radio'));
      await radio.vanish();
      const gone = await page.evaluate(async () => {
        const read = await globalThis.readOutcome;
        const ports = await navigator.serial.getPorts();
        return { read, events: globalThis.events, granted: ports.length };
      });
      assert.deepEqual(gone, {
        read: 'NetworkError',
        events: [['port ondisconnect', true], ['disconnect', true, true]],
        granted: 1,  // only the busy one is still there
      });
      await radio.return();
      await page.evaluate(() => globalThis.__fakeSerial.plug('radio'));
      const back = await page.evaluate(async () => {
        const pulled = globalThis.pulledPort;
        const port = (await navigator.serial.getPorts()).find((p) => p.getInfo().usbProductId === 0x7523);
        const r = {
          readable: pulled.readable, events: globalThis.events.slice(2), connected: [pulled.connected, port.connected],
          newObject: port !== pulled, connectTarget: globalThis.connectTarget === port,
        };
        await pulled.close();  // the pulled opening is still to be closed
        await port.open({ baudRate: 9600, parity: 'odd' });
        const writer = port.writable.getWriter();
        await writer.write(new Uint8Array([0xf0, 0xcc, 0x0d]));
        writer.releaseLock();
        const reader = port.readable.getReader();
        const { value } = await reader.read();
        reader.releaseLock();
        r.first = value[0];
        return r;
      });
      assert.deepEqual(back, {
        readable: null, events: [['connect', false, true]], connected: [false, true], newObject: true,
        connectTarget: true, first: 0xf0,
      });
    });
  });
});
