// "模拟电台": the simulated radio inside the page, reached as a serial port
// with the shape of Web Serial's SerialPort, so that the page's serial link
// drives it exactly as it drives an adapter. The radio itself is the core's
// (the simulated radio's own answering code): it hears the bytes written
// under the line settings of the opening in force and answers after the time
// the command and the answer take on the wire at that baud rate.

const kBusy = () => new DOMException('The port is already open.', 'InvalidStateError');
const kClosed = () => new DOMException('The port is already closed.', 'InvalidStateError');

export class SimulatedPort extends EventTarget {
  #radio;
  #options = null;
  #opening = 0;
  #readable = null;
  #writable = null;
  #deliver = null;
  #timers = new Set();

  // core: the core's module, for its SimulatedRadio; `radio`: one of its
  // SimulatedRadio objects, a radio at the defaults where none is given.
  constructor(core, radio = new core.SimulatedRadio()) {
    super();
    this.#radio = radio;
  }

  // Another radio in place of the one there (the bench's radios, taken
  // away and replaced); the one there is freed.
  replaceRadio(radio) {
    this.#radio.delete();
    this.#radio = radio;
    this.#radio.lineChanged();
  }

  get connected() { return true; }
  get readable() { return this.#readable; }
  get writable() { return this.#writable; }
  getInfo() { return {}; }

  async open(options) {
    if (this.#options) throw kBusy();
    this.#options = { dataBits: 8, stopBits: 1, parity: 'none', ...options };
    const opening = ++this.#opening;
    this.#radio.lineChanged();
    const openedWith = this.#options;
    const bitsPerByte = 1 + this.#options.dataBits + (this.#options.parity === 'none' ? 0 : 1) + this.#options.stopBits;
    const wireMs = (bytes) => (bytes * bitsPerByte * 1000) / this.#options.baudRate;
    this.#readable = new ReadableStream({
      start: (controller) => {
        this.#deliver = (bytes) => controller.enqueue(bytes);
      },
      cancel: () => {
        this.#deliver = null;
      },
    });
    this.#writable = new WritableStream({
      write: (chunk) => {
        const heard = new Uint8Array(ArrayBuffer.isView(chunk) ? chunk.buffer.slice(chunk.byteOffset,
          chunk.byteOffset + chunk.byteLength) : chunk);
        const answer = this.#radio.hear(heard, openedWith);
        if (!answer.length) return;
        const timer = setTimeout(() => {
          this.#timers.delete(timer);
          if (opening === this.#opening) this.#deliver?.(answer);
        }, wireMs(heard.length + answer.length));
        this.#timers.add(timer);
      },
    });
  }

  async setSignals() {
    if (!this.#options) throw kClosed();
  }

  async close() {
    if (!this.#options) throw kClosed();
    this.#opening++;
    for (const timer of this.#timers) clearTimeout(timer);
    this.#timers.clear();
    await this.#readable?.cancel().catch(() => {});
    await this.#writable?.abort().catch(() => {});
    this.#readable = this.#writable = this.#deliver = null;
    this.#options = null;
  }
}
