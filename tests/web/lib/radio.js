// A morvane-radio-sim process on a pseudo-terminal, the same simulated radio
// that the window's and the command line's tests use.
import { spawn } from 'node:child_process';
import readline from 'node:readline';
import { radioSimPath } from './env.js';

const kStartMs = 5000;

export class SimRadio {
  // `args`: morvane-radio-sim options (--rate, --parity, --silent, ...).
  static async start(args = []) {
    const radio = new SimRadio(args);
    radio.path = await radio.#nextLine((line) => line.startsWith('/') ? line : null, 'its pty path');
    return radio;
  }

  #child;
  #lines = [];       // stdout lines not yet taken
  #waiters = [];
  #exited;
  log = [];          // stderr lines: "[ time] heard F0 CC 0D at 9600,O,8,1" ...

  constructor(args) {
    this.#child = spawn(radioSimPath(), args, { stdio: ['pipe', 'pipe', 'pipe'] });
    this.#exited = new Promise((resolve) => this.#child.once('exit', (code, signal) => resolve({ code, signal })));
    readline.createInterface({ input: this.#child.stdout }).on('line', (line) => {
      this.#lines.push(line);
      this.#wake();
    });
    readline.createInterface({ input: this.#child.stderr }).on('line', (line) => this.log.push(line));
    this.#child.once('exit', () => this.#wake());
  }

  #wake() {
    for (const waiter of this.#waiters.splice(0)) waiter();
  }

  // The first stdout line that `take` accepts (returns non-null for).
  async #nextLine(take, what) {
    const deadline = Date.now() + kStartMs;
    for (;;) {
      for (let i = 0; i < this.#lines.length; i++) {
        const taken = take(this.#lines[i]);
        if (taken !== null) {
          this.#lines.splice(0, i + 1);
          return taken;
        }
      }
      if (this.#child.exitCode !== null) throw new Error(`morvane-radio-sim ended before ${what}: ${this.log.join('\n')}`);
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`morvane-radio-sim gave no ${what} within ${kStartMs} ms`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.#waiters.push(() => { clearTimeout(timer); resolve(); });
      });
    }
  }

  #say(line) {
    this.#child.stdin.write(`${line}\n`);
  }

  // Its parameters now: "TX RX RATE CHANNEL PARITY". Also a sync point: the
  // commands sent before it have been carried out.
  async status() {
    this.#say('status');
    return this.#nextLine((line) => line.startsWith('parameters ') ? line.slice('parameters '.length) : null,
      'status line');
  }

  // The pty's master is closed, as when a USB adapter is pulled out.
  async vanish() {
    this.#say('vanish');
    await this.status();
  }

  // A new pty, as when the adapter is plugged back in; `path` changes.
  async return() {
    this.#say('return');
    this.path = await this.#nextLine((line) => line.startsWith('returned ') ? line.slice('returned '.length) : null,
      '"returned" line');
  }

  // Frames heard (answered or not) and ignored, from the log.
  heard() {
    return this.log.map((line) => line.match(/\] heard (.+?) at (\S+)/)).filter(Boolean)
      .map((m) => ({ bytes: m[1], settings: m[2] }));
  }

  ignored() {
    return this.log.map((line) => line.match(/\] ignored (.+?) at (\S+)/)).filter(Boolean)
      .map((m) => ({ bytes: m[1], settings: m[2] }));
  }

  async stop() {
    if (this.#child.exitCode === null && this.#child.signalCode === null) {
      this.#child.stdin.end();
      const timer = setTimeout(() => this.#child.kill('SIGKILL'), kStartMs);
      await this.#exited;
      clearTimeout(timer);
    }
  }
}
