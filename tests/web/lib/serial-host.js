// The Node side of the fake Web Serial ports whose backend is "host": each
// opening of such a port in the page starts a morvane-test-pty-bridge on the
// pseudo-terminal of the simulated radio behind it, under the line settings
// the page asked for; bytes go both ways until the page closes the port.
//
// Page to Node: a Playwright binding (__fakeSerialHost). Node to page:
// page.evaluate(), one delivery at a time and in order.
import { spawn } from 'node:child_process';
import readline from 'node:readline';
import { ptyBridgePath } from './env.js';

const kOpenMs = 5000;

export class SerialHost {
  #ports = new Map();     // id -> { radio }
  #openings = new Map();  // id -> { opening, child, ended, closing }
  #deliveries = Promise.resolve();
  log = [];               // { t, id, op, ... } as the host saw it

  // The fake port `id` reaches `radio` (a SimRadio) while plugged in.
  addRadioPort(id, radio) {
    this.#ports.set(id, { radio });
  }

  async attach(context) {
    await context.exposeBinding('__fakeSerialHost', ({ page }, message) => this.#handle(page, message));
  }

  async #handle(page, message) {
    const { op, id, opening } = message;
    const port = this.#ports.get(id);
    if (!port) return { ok: false, error: 'NetworkError', message: 'Failed to open serial port.' };
    switch (op) {
      case 'open': return this.#open(page, id, port, message);
      case 'write': {
        const current = this.#openings.get(id);
        if (!current || current.opening !== opening || current.ended) return { ok: false };
        this.log.push({ t: Date.now(), id, op: 'write', bytes: message.bytes, settings: current.settings });
        current.child.stdin.write(Buffer.from(message.bytes));
        return { ok: true };
      }
      case 'setSignals':
        this.log.push({ t: Date.now(), id, op: 'setSignals', signals: message.signals });
        return { ok: true };
      case 'close': {
        const current = this.#openings.get(id);
        if (current && current.opening === opening) await this.#end(id, current);
        return { ok: true };
      }
      default:
        return { ok: false };
    }
  }

  async #open(page, id, port, { opening, baudRate, parity, dataBits, stopBits }) {
    const previous = this.#openings.get(id);
    if (previous) await this.#end(id, previous);
    const settings = `${baudRate},${parity},${dataBits},${stopBits}`;
    this.log.push({ t: Date.now(), id, op: 'open', settings, device: port.radio.path });
    const child = spawn(ptyBridgePath(),
      [port.radio.path, String(baudRate), parity, String(dataBits), String(stopBits)],
      { stdio: ['pipe', 'pipe', 'pipe'] });
    const current = { opening, child, settings, ended: false, closing: false };
    current.exited = new Promise((resolve) => child.once('close', resolve));
    child.stdin.on('error', () => {});  // a bridge that ended takes no more bytes; the exit says why
    const status = new Promise((resolve) => {
      const lines = readline.createInterface({ input: child.stderr });
      lines.on('line', (line) => {
        if (line === 'opened' || line.startsWith('failed')) resolve(line);
        if (line.startsWith('lost')) this.log.push({ t: Date.now(), id, op: 'lost', why: line });
      });
      child.once('close', () => resolve('failed the bridge ended'));
      setTimeout(() => resolve('failed no answer from the bridge'), kOpenMs);
    });
    child.stdout.on('data', (data) => {
      const bytes = Array.from(data);
      this.log.push({ t: Date.now(), id, op: 'receive', bytes, settings });
      this.#deliver(page, (args) => globalThis.__fakeSerial?.deliver(...args), [id, opening, bytes]);
    });
    child.once('close', () => {
      current.ended = true;
      // Gone without the page closing it: the device went away under it.
      if (!current.closing) this.#deliver(page, (args) => globalThis.__fakeSerial?.lost(...args), [id, opening]);
    });
    const outcome = await status;
    if (outcome !== 'opened') {
      current.closing = true;
      child.kill('SIGKILL');
      this.log.push({ t: Date.now(), id, op: 'open-failed', why: outcome });
      return { ok: false, error: 'NetworkError', message: 'Failed to open serial port.' };
    }
    this.#openings.set(id, current);
    return { ok: true };
  }

  async #end(id, current) {
    current.closing = true;
    current.child.stdin.end();
    const timer = setTimeout(() => current.child.kill('SIGKILL'), kOpenMs);
    await current.exited;
    clearTimeout(timer);
    if (this.#openings.get(id) === current) this.#openings.delete(id);
  }

  #deliver(page, fn, args) {
    this.#deliveries = this.#deliveries.then(() => page.evaluate(fn, args)).catch(() => {});
  }

  // The settings each opening used and the bytes written under it.
  writes(id) {
    return this.log.filter((e) => e.op === 'write' && (id === undefined || e.id === id));
  }

  async close() {
    await Promise.all([...this.#openings.entries()].map(([id, current]) => this.#end(id, current)));
    await this.#deliveries;
  }
}
