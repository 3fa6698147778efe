// A stand-in for the Web Serial API (navigator.serial), put into a page before
// its own scripts run (Playwright's addInitScript). It has the standard API's
// shape and behaviour, so any page that uses Web Serial through that API runs
// on it unchanged: Serial.getPorts(), requestPort() and the connect and
// disconnect events; SerialPort.getInfo(), open() with the standard
// validation, readable, writable, setSignals(), getSignals(), close(),
// forget() and the connected attribute.
//
// What stands behind a port is its backend:
//   "host"     the test's Node process, reached through a Playwright binding
//              (open, write, close); it sends received bytes in with deliver()
//   "answers"  answered in the page at once: every request seen in full in
//              the bytes written gets its reply, with no delay
//   "busy"     held by another program: open() fails with NetworkError
//   "silent"   takes every byte and never answers
//
// A port's description gives its getInfo(): usbVendorId and usbProductId for
// a USB adapter, bluetoothServiceClassId for a Bluetooth one.
//
// Two more fields of a port's description shape its openings: openDelayMs,
// the time every open() takes before it succeeds or fails (a Bluetooth
// serial port takes seconds), and openFailures, the names of the errors that
// its first open() calls fail with, one each (InvalidStateError stands for a
// port object that the page itself still holds).
//
// Every call a page makes is recorded in window.__fakeSerial.log with its
// performance.now() time, so a test can check what went out, in which order
// and under which line settings.
//
// fakeSerialInit is serialised by Playwright: everything it uses is inside it.
export function fakeSerialInit(config) {
  'use strict';
  if (!globalThis.isSecureContext || globalThis.__fakeSerial) return;  // Web Serial is [SecureContext]
  const hostBinding = config.hostBinding || '__fakeSerialHost';
  const log = [];
  const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
  const dom = (name, message) => new DOMException(message, name);
  const waiting = [];  // [op, resolve] of whenLogged() calls not yet answered
  const record = (entry) => {
    const logged = { t: performance.now(), ...entry };
    log.push(logged);
    for (let i = waiting.length - 1; i >= 0; i--) {
      if (waiting[i][0] === logged.op) waiting.splice(i, 1)[0][1](logged);
    }
  };

  // Web IDL conversions used by open() and setSignals().
  const toUnsignedLong = (value, what) => {
    const n = Number(value);
    if (!Number.isFinite(n)) throw new TypeError(`Failed to read the '${what}' property: Value is not a finite number.`);
    return Math.trunc(n) >>> 0;
  };
  const toOctet = (value) => Math.trunc(Number(value) || 0) & 0xff;
  const enumValue = (value, allowed, what) => {
    const text = String(value);
    if (!allowed.includes(text)) {
      throw new TypeError(`Failed to read the '${what}' property: The provided value '${text}' is not a valid enum value.`);
    }
    return text;
  };
  const kMaxBufferSize = 16 * 1024 * 1024;

  function eventHandlerProperty(target, name) {
    let handler = null;
    Object.defineProperty(target, `on${name}`, {
      configurable: true,
      enumerable: true,
      get: () => handler,
      set(value) {
        if (handler) this.removeEventListener(name, handler);
        handler = typeof value === 'function' ? value : null;
        if (handler) this.addEventListener(name, handler);
      },
    });
  }

  class FakeSerial extends EventTarget {
    constructor() {
      super();
      eventHandlerProperty(this, 'connect');
      eventHandlerProperty(this, 'disconnect');
    }

    async getPorts() {
      const ports = [...portsById.values()].filter((p) => p._granted && p._connected);
      record({ op: 'getPorts', ports: ports.map((p) => p._id) });
      return ports;
    }

    async requestPort(options = {}) {
      const filters = options?.filters ?? [];
      record({ op: 'requestPort', filters });
      if (!Array.isArray(filters)) throw new TypeError("Failed to execute 'requestPort' on 'Serial': filters is not iterable.");
      for (const filter of filters) {
        const hasVendor = filter && filter.usbVendorId !== undefined;
        const hasProduct = filter && filter.usbProductId !== undefined;
        const hasBluetooth = filter && filter.bluetoothServiceClassId !== undefined;
        if (!hasVendor && !hasProduct && !hasBluetooth) {
          throw new TypeError("Failed to execute 'requestPort' on 'Serial': A filter must provide a property to filter by.");
        }
        if (hasProduct && !hasVendor) {
          throw new TypeError("Failed to execute 'requestPort' on 'Serial': A filter containing a usbProductId must also specify a usbVendorId.");
        }
      }
      if (!navigator.userActivation?.isActive) {
        throw dom('SecurityError', "Failed to execute 'requestPort' on 'Serial': Must be handling a user gesture to show a permission request.");
      }
      // The chooser: the test decided beforehand what the operator picks.
      const choice = chooserAnswers.shift();
      if (!choice || choice.cancel) {
        record({ op: 'requestPort-result', port: null });
        throw dom('NotFoundError', "Failed to execute 'requestPort' on 'Serial': No port selected by the user.");
      }
      const port = portsById.get(choice.id) ?? addPort(choice);
      const matches = filters.length === 0 || filters.some((f) =>
        f.usbVendorId === port._info.usbVendorId && (f.usbProductId === undefined || f.usbProductId === port._info.usbProductId));
      if (!matches || !port._connected) {
        record({ op: 'requestPort-result', port: null });
        throw dom('NotFoundError', "Failed to execute 'requestPort' on 'Serial': No port selected by the user.");
      }
      port._granted = true;
      record({ op: 'requestPort-result', port: port._id });
      return port;
    }
  }

  class FakeSerialPort extends EventTarget {
    constructor(description) {
      super();
      this._description = { ...description, connected: true };
      this._id = description.id;
      this._info = {};
      if (description.usbVendorId !== undefined) this._info.usbVendorId = description.usbVendorId;
      if (description.usbProductId !== undefined) this._info.usbProductId = description.usbProductId;
      // A Bluetooth serial port is known by its service's UUID, as Chrome gives it.
      if (description.bluetoothServiceClassId !== undefined) {
        this._info.bluetoothServiceClassId = description.bluetoothServiceClassId;
      }
      this._backend = description.backend ?? 'silent';
      this._openDelayMs = description.openDelayMs ?? 0;
      this._openFailures = [...(description.openFailures ?? [])];
      this._answers = description.answers ?? {};
      this._granted = !!description.granted;
      this._connected = description.connected ?? true;
      this._state = 'closed';  // closed, opening, opened, closing, forgotten
      this._opening = 0;       // this port's current opening; data for another is dropped
      this._options = null;
      this._readable = null;
      this._readController = null;
      this._readFatal = false;
      this._writable = null;
      this._writeController = null;
      this._written = [];      // bytes written since the last answered request ("answers")
      eventHandlerProperty(this, 'connect');
      eventHandlerProperty(this, 'disconnect');
    }

    get connected() { return this._connected; }

    getInfo() { return { ...this._info }; }

    async open(options) {
      if (options === undefined || options === null || typeof options !== 'object') {
        throw new TypeError("Failed to execute 'open' on 'SerialPort': 1 argument required, but only 0 present.");
      }
      if (options.baudRate === undefined) {
        throw new TypeError("Failed to execute 'open' on 'SerialPort': Failed to read the 'baudRate' property from 'SerialOptions': Required member is undefined.");
      }
      const o = {
        baudRate: toUnsignedLong(options.baudRate, 'baudRate'),
        dataBits: options.dataBits === undefined ? 8 : toOctet(options.dataBits),
        stopBits: options.stopBits === undefined ? 1 : toOctet(options.stopBits),
        parity: options.parity === undefined ? 'none' : enumValue(options.parity, ['none', 'even', 'odd'], 'parity'),
        bufferSize: options.bufferSize === undefined ? 255 : toUnsignedLong(options.bufferSize, 'bufferSize'),
        flowControl: options.flowControl === undefined ? 'none'
          : enumValue(options.flowControl, ['none', 'hardware'], 'flowControl'),
      };
      record({ op: 'open', port: this._id, options: { ...options }, settings: o });
      const reject = (error) => {
        record({ op: 'open-result', port: this._id, error: error.name, message: error.message });
        throw error;
      };
      const injected = this._openFailures.shift();
      if (injected) {
        return reject(dom(injected, injected === 'InvalidStateError' ? 'The port is already open.' : 'Failed to open serial port.'));
      }
      if (this._state === 'forgotten') return reject(dom('InvalidStateError', 'The port has been forgotten.'));
      if (this._state !== 'closed') return reject(dom('InvalidStateError', 'The port is already open.'));
      if (o.baudRate === 0) return reject(new TypeError('Requested baud rate must be greater than zero.'));
      if (o.dataBits !== 7 && o.dataBits !== 8) return reject(new TypeError('Requested number of data bits must be 7 or 8.'));
      if (o.stopBits !== 1 && o.stopBits !== 2) return reject(new TypeError('Requested number of stop bits must be 1 or 2.'));
      if (o.bufferSize === 0) return reject(new TypeError('Requested buffer size must be greater than zero.'));
      if (o.bufferSize > kMaxBufferSize) {
        return reject(new TypeError(`Requested buffer size (${o.bufferSize} bytes) is greater than the maximum allowed (${kMaxBufferSize} bytes).`));
      }
      this._state = 'opening';
      const opening = this._opening = ++openings;
      if (this._openDelayMs > 0) await new Promise((resolve) => setTimeout(resolve, this._openDelayMs));
      let failure = null;
      if (!this._connected || this._backend === 'busy') {
        failure = dom('NetworkError', 'Failed to open serial port.');
      } else if (this._backend === 'host') {
        try {
          const answer = await host('open', this._id, { opening, ...o });
          if (!answer.ok) failure = dom(answer.error || 'NetworkError', answer.message || 'Failed to open serial port.');
        } catch (e) {
          failure = dom('NetworkError', 'Failed to open serial port.');
        }
      } else {
        await Promise.resolve();
      }
      if (failure) {
        this._state = 'closed';
        return reject(failure);
      }
      this._state = 'opened';
      this._options = o;
      this._readFatal = false;
      this._written = [];
      record({ op: 'open-result', port: this._id, opening });
    }

    get readable() {
      if (this._readable) return this._readable;
      if (this._state !== 'opened' || this._readFatal) return null;
      const port = this;
      this._readable = new ReadableStream({
        type: 'bytes',
        start(controller) { port._readController = controller; },
        // A cancelled stream is done with; the next one is made on demand.
        cancel() { port._readController = null; port._readable = null; },
      }, { highWaterMark: this._options.bufferSize });
      return this._readable;
    }

    get writable() {
      if (this._writable) return this._writable;
      if (this._state !== 'opened' || this._readFatal) return null;
      const port = this;
      const opening = this._opening;
      this._writable = new WritableStream({
        start(controller) { port._writeController = controller; },
        async write(chunk) {
          let bytes;
          if (ArrayBuffer.isView(chunk)) {
            bytes = new Uint8Array(chunk.buffer.slice(chunk.byteOffset, chunk.byteOffset + chunk.byteLength));
          } else if (chunk instanceof ArrayBuffer) {
            bytes = new Uint8Array(chunk.slice(0));
          } else {
            throw new TypeError('Failed to execute \'write\' on \'UnderlyingSinkBase\': The provided value is not of type \'(ArrayBuffer or ArrayBufferView)\'.');
          }
          if (port._opening !== opening || port._state !== 'opened') throw dom('NetworkError', 'The device has been lost.');
          record({ op: 'write', port: port._id, bytes: hex(bytes), settings: { ...port._options }, opening });
          await port._send(bytes, opening);
        },
        abort() {},
        close() {},
      }, { highWaterMark: this._options.bufferSize, size: (chunk) => chunk?.byteLength ?? 1 });
      return this._writable;
    }

    async _send(bytes, opening) {
      if (this._backend === 'host') {
        const answer = await host('write', this._id, { opening, bytes: Array.from(bytes) });
        if (!answer.ok) throw dom('NetworkError', 'The device has been lost.');
      } else if (this._backend === 'answers') {
        this._written.push(...bytes);
        const text = hex(this._written);
        for (const [request, reply] of Object.entries(this._answers)) {
          if (text.endsWith(request)) {
            this._written = [];
            const replyBytes = reply.split(/\s+/).filter(Boolean).map((b) => parseInt(b, 16));
            this._receive(opening, replyBytes);
            break;
          }
        }
      }
    }

    // Bytes arriving from the device for opening `opening`.
    _receive(opening, bytes) {
      if (opening !== this._opening || this._state !== 'opened') return;
      record({ op: 'receive', port: this._id, bytes: hex(bytes), opening });
      const stream = this.readable;  // created on demand, as a driver buffers before anyone reads
      const controller = this._readController;
      if (!stream || !controller) return;
      if (controller.desiredSize !== null && controller.desiredSize < bytes.length) {
        // The page is not reading fast enough: the buffer overflows, as a real port's does.
        record({ op: 'overrun', port: this._id });
        controller.error(dom('BufferOverrunError', 'A buffer overrun has been detected.'));
        this._readable = null;
        this._readController = null;
        return;
      }
      controller.enqueue(new Uint8Array(bytes));
    }

    async setSignals(signals = {}) {
      record({ op: 'setSignals', port: this._id, signals: { ...signals } });
      if (this._state !== 'opened') throw dom('InvalidStateError', 'The port is closed.');
      if (signals.dataTerminalReady === undefined && signals.requestToSend === undefined && signals.break === undefined) {
        throw new TypeError('Signals dictionary is empty.');
      }
      if (this._readFatal) throw dom('NetworkError', 'The device has been lost.');
      if (this._backend === 'host') await host('setSignals', this._id, { opening: this._opening, signals: { ...signals } });
    }

    async getSignals() {
      if (this._state !== 'opened') throw dom('InvalidStateError', 'The port is closed.');
      if (this._readFatal) throw dom('NetworkError', 'The device has been lost.');
      return { dataCarrierDetect: false, clearToSend: true, ringIndicator: false, dataSetReady: true };
    }

    async close() {
      record({ op: 'close', port: this._id });
      if (this._state !== 'opened') throw dom('InvalidStateError', this._state === 'closing' ? 'A call to close() is already in progress.' : 'The port is already closed.');
      if (this._readable?.locked || this._writable?.locked) {
        record({ op: 'close-result', port: this._id, error: 'TypeError' });
        throw new TypeError("Failed to execute 'close' on 'SerialPort': Cannot cancel a locked stream");
      }
      this._state = 'closing';
      const cancel = this._readable ? this._readable.cancel().catch(() => {}) : undefined;
      const abort = this._writable ? this._writable.abort().catch(() => {}) : undefined;
      await Promise.all([cancel, abort]);
      const opening = this._opening;
      if (this._backend === 'host' && !this._readFatal) {
        await host('close', this._id, { opening }).catch(() => {});
      }
      this._readable = null;
      this._readController = null;
      this._writable = null;
      this._writeController = null;
      this._options = null;
      this._state = 'closed';
      this._opening = ++openings;  // anything still arriving belongs to the closed opening
      record({ op: 'close-result', port: this._id });
    }

    async forget() {
      record({ op: 'forget', port: this._id });
      if (this._state === 'opened') {
        this._readable?.cancel().catch(() => {});
        this._writable?.abort().catch(() => {});
        if (this._backend === 'host') await host('close', this._id, { opening: this._opening }).catch(() => {});
        this._readable = this._writable = this._readController = this._writeController = null;
      }
      this._state = 'forgotten';
      this._granted = false;
    }

    // The adapter is pulled out: reads and writes fail with NetworkError, the
    // port stays open (so close() still works) and "disconnect" is fired.
    _unplug() {
      if (!this._connected) return;
      this._connected = false;
      if (this._state === 'opened' || this._state === 'opening') {
        const lost = dom('NetworkError', 'The device has been lost.');
        this._readFatal = true;
        if (this._readController) {
          try { this._readController.error(lost); } catch (e) { /* already errored */ }
        }
        if (this._writeController) this._writeController.error(lost);
        if (this._backend === 'host') host('close', this._id, { opening: this._opening }).catch(() => {});
        this._readable = null;
        this._readController = null;
        this._writable = null;
        this._writeController = null;
      }
      record({ op: 'disconnect', port: this._id });
      fire(this, 'disconnect');
    }

  }

  // The adapter is plugged back in. As in Chromium, the port comes back as a
  // new SerialPort object (the one pulled out stays disconnected), granted
  // as before, and "connect" is fired at it.
  function plug(id) {
    const old = portsById.get(id);
    if (!old || old._connected) return;
    const port = new FakeSerialPort(old._description);
    port._granted = old._granted;
    portsById.set(id, port);
    record({ op: 'connect', port: id });
    fire(port, 'connect');
  }

  // The event goes to the port, then bubbles to navigator.serial with the
  // port still as its target, as the standard's event path says.
  function fire(port, type) {
    const event = new Event(type, { bubbles: true });
    port.dispatchEvent(event);
    if (event.cancelBubble) return;
    const bubbled = new Event(type, { bubbles: true });
    Object.defineProperty(bubbled, 'target', { get: () => port });
    Object.defineProperty(bubbled, 'srcElement', { get: () => port });
    serial.dispatchEvent(bubbled);
  }

  async function host(op, id, args) {
    const call = globalThis[hostBinding];
    if (typeof call !== 'function') throw new Error(`no host binding ${hostBinding}`);
    return call({ op, id, ...args });
  }

  const portsById = new Map();
  let openings = 0;  // numbers every opening of every port
  const chooserAnswers = [];
  function addPort(description) {
    const port = new FakeSerialPort(description);
    portsById.set(description.id, port);
    return port;
  }
  for (const description of config.ports ?? []) addPort(description);

  const serial = new FakeSerial();
  Object.defineProperty(Navigator.prototype, 'serial', {
    configurable: true, enumerable: true, get() { return serial; },
  });
  Object.defineProperty(globalThis, 'Serial', { configurable: true, writable: true, value: FakeSerial });
  Object.defineProperty(globalThis, 'SerialPort', { configurable: true, writable: true, value: FakeSerialPort });

  // The test's side: not part of the API.
  const control = {
    log,
    addPort: (description) => { addPort(description); },
    // What the operator picks in the next chooser: a port description (added if
    // new), or {cancel: true}.
    answerChooser: (choice) => { chooserAnswers.push(choice); },
    unplug: (id) => portsById.get(id)?._unplug(),
    plug: (id) => plug(id),
    deliver: (id, opening, bytes) => portsById.get(id)?._receive(opening, bytes),
    // The host lost the device behind an open port by itself.
    lost: (id, opening) => {
      const port = portsById.get(id);
      if (port && port._opening === opening) port._unplug();
    },
    state: (id) => {
      const p = portsById.get(id);
      return p && { state: p._state, connected: p._connected, granted: p._granted, opening: p._opening };
    },
    writes: (id) => log.filter((e) => e.op === 'write' && (id === undefined || e.port === id)),
    // The first entry of kind `op` (e.g. 'write'), as soon as it is recorded:
    // a test waits for it without polling the page.
    whenLogged: (op) => {
      const found = log.find((e) => e.op === op);
      return found ? Promise.resolve(found) : new Promise((resolve) => waiting.push([op, resolve]));
    },
  };
  Object.defineProperty(globalThis, '__fakeSerial', { value: control, enumerable: false });
}
