// The serial port component on Web Serial: the SerialLink members the link
// controller uses (see core/bindings.cpp), over a port that opens, closes and
// writes asynchronously. The controller expects each member to take effect at
// once; this link records what was asked and carries it out strictly in that
// order on one promise chain: a closing (reader cancelled, locks released,
// port closed), an opening under the settings in force, then one setSignals
// call with DTR and RTS, then the writes of that opening. Bytes therefore
// never go out under old settings. PortOpen answers what was asked.
//
// An opening replaced by a later opening or closing before its turn comes is
// never carried out, and its writes are dropped: every opening raises DTR
// and RTS, which some adapters and radios take as a reset, and start-up alone
// asks for three openings before its read. While an opening is being carried
// out, the window's timers hold their ticks (openingUnderWay), as the
// window's own cannot tick while its port opens.
//
// A failed opening drops the writes queued for it and, if no later opening
// or closing has been asked for, is reported with onOpenFailed (the
// port-in-use error for a port held by another program, the port-not-open
// error for one that is gone, the I/O error for a port object that this page
// cannot get back), which the controller handles as a failure at once. A
// port that goes away while open (its adapter pulled out, or its stream
// failing) is closed and raises OnComm with the device-lost event, as the
// window's port does; a fault of the page's own in handling an OnComm goes to
// the console and leaves the port as it is.

const kCommEventNone = 0;

// Errors after which a port's stream goes on (its readable is replaced).
const kPassingReadErrors = new Set(['BreakError', 'FramingError', 'ParityError', 'BufferOverrunError']);

export class WebSerialLink {
  #core;
  #resolvePort;
  #isGone;
  #onComm;
  #onOpenFailed;
  #onOpened;
  #commPort = 1;
  #options = null;   // Web Serial's open() options, as the core gives them
  #rts = false;
  #dtr = false;
  #open = false;
  #current = null;   // the opening asked for last, while it stands
  #asked = 0;        // counts the openings and closings asked for
  #commEvent = kCommEventNone;
  #waiting = [];     // received pieces not yet taken by Input
  #chain = Promise.resolve();
  #early = null;     // a promise of an opening begun before this link existed

  // core: the core's module, for the error and event numbers of its
  // SerialLink (errorPortInUse, errorPortNotOpen, errorInvalidSettings,
  // errorIo, commEventReceive, commEventDeviceLost). resolvePort(commPort):
  // the port object of that entry of the port list, or null. isGone(port):
  // whether the port has been unplugged. onComm(): OnComm.
  // onOpenFailed(number, detail). onOpened(port): an opening was asked for
  // on `port`.
  constructor({ core, resolvePort, isGone, onComm, onOpenFailed, onOpened }) {
    this.#core = core;
    this.#resolvePort = resolvePort;
    this.#isGone = isGone;
    this.#onComm = onComm;
    this.#onOpenFailed = onOpenFailed;
    this.#onOpened = onOpened;
  }

  setCommPort(port) { this.#commPort = port; }
  commPort() { return this.#commPort; }

  // The core builds the options from its line settings; the link opens
  // with them as they are.
  setSettings(options) {
    if (!options) return this.#core.errorInvalidSettings;
    this.#options = { ...options };
    if (!this.#open) return 0;
    // New settings on an open port: opened afresh under them.
    this.setPortOpen(false);
    return this.setPortOpen(true);
  }

  setRTSEnable(enable) {
    this.#rts = !!enable;
    this.#signalsChanged();
  }

  setDTREnable(enable) {
    this.#dtr = !!enable;
    this.#signalsChanged();
  }

  setInputLen(length) { return length === 0 ? 0 : this.#core.errorInvalidSettings; }

  portOpen() { return this.#open; }

  setPortOpen(open) {
    if (!!open === this.#open) return 0;
    if (!open) {
      this.#asked++;
      const opening = this.#current;
      this.#current = null;
      this.#open = false;
      this.#waiting = [];
      this.#enqueue(() => this.#close(opening));
      return 0;
    }
    const port = this.#resolvePort(this.#commPort);
    if (!port) return this.#core.errorPortNotOpen;
    const options = this.#options;
    if (!options) return this.#core.errorInvalidSettings;
    this.#asked++;
    const opening = {
      port,
      options,
      signals: { dataTerminalReady: this.#dtr, requestToSend: this.#rts },
      asked: this.#asked,
      state: 'asked',  // asked, open, failed, dropped, closing, closed
      done: false,     // its turn on the chain has come and gone
      reader: null,
      reading: null,
    };
    this.#current = opening;
    this.#open = true;
    this.#waiting = [];
    this.#enqueue(() => this.#openNow(opening));
    this.#onOpened?.(port);
    return 0;
  }

  output(bytes) {
    if (!this.#open) return this.#core.errorPortNotOpen;
    const opening = this.#current;
    const copy = Uint8Array.from(bytes);  // the caller's view lasts only for the call
    this.#enqueue(async () => {
      if (opening.state !== 'open') return;  // its opening failed or went away
      const writable = opening.port.writable;
      if (!writable) return;
      const writer = writable.getWriter();
      try {
        await writer.write(copy);
      } catch {
        // A port that fails to write has gone away: its reader says so.
      } finally {
        writer.releaseLock();
      }
    });
    return 0;
  }

  commEvent() { return this.#commEvent; }

  input() {
    const pieces = this.#waiting;
    this.#waiting = [];
    const total = pieces.reduce((sum, piece) => sum + piece.length, 0);
    const bytes = new Uint8Array(total);
    let offset = 0;
    for (const piece of pieces) {
      bytes.set(piece, offset);
      offset += piece.length;
    }
    return bytes;
  }

  // Resolves once everything asked for so far has been carried out (the
  // openings, closings and writes; not the reading).
  settled() {
    return this.#chain;
  }

  // While the opening asked for last is still being carried out: a promise
  // that resolves once it, and everything asked for behind it so far, has
  // been. Null when no opening is under way.
  openingUnderWay() {
    return this.#current && !this.#current.done ? this.settled() : null;
  }

  // An opening begun before the link was made (the remembered port, opened
  // while the core loads): a promise of { port, options, opening } or null,
  // `opening` being the promise of port.open(options). The link's first
  // opening takes it as its own when it is on the same port under the same
  // options, and closes it otherwise.
  adoptEarlyOpening(early) {
    this.#early = Promise.resolve(early).catch(() => null);
  }

  // Start-up will not open a port: an early opening is closed.
  dropEarlyOpening() {
    this.#enqueue(() => this.#takeEarly(null, null));
  }

  // The port list saw `port` go away (a disconnect event).
  portGone(port) {
    if (this.#current?.port === port) this.#lost(this.#current);
  }

  #enqueue(step) {
    this.#chain = this.#chain.then(step).catch((error) => console.warn('serial link:', error));
  }

  #signalsChanged() {
    const opening = this.#current;
    if (!opening) return;
    const signals = { dataTerminalReady: this.#dtr, requestToSend: this.#rts };
    this.#enqueue(async () => {
      if (opening.state === 'open') await opening.port.setSignals(signals).catch(() => {});
    });
  }

  async #openNow(opening) {
    try {
      await this.#carryOut(opening);
    } finally {
      opening.done = true;
    }
  }

  async #carryOut(opening) {
    if (opening !== this.#current) {
      opening.state = 'dropped';
      return;
    }
    try {
      await this.#openPort(opening);
    } catch (error) {
      opening.state = 'failed';
      this.#openFailed(opening, error);
      return;
    }
    opening.state = 'open';
    // One call for both lines: some drivers drop one of two calls in a row.
    try {
      await opening.port.setSignals(opening.signals);
    } catch {
      // A port without modem lines works without them.
    }
    if (opening === this.#current) opening.reading = this.#read(opening);
  }

  // InvalidStateError means that this page still holds the port object: open,
  // or closing. The link's own closings are done by now (they come before on
  // the chain), so whatever holds it is closed and the opening tried once more.
  async #openPort({ port, options }) {
    const early = await this.#takeEarly(port, options);
    try {
      await (early ? early.opening : port.open(options));
    } catch (error) {
      if (error?.name !== 'InvalidStateError') throw error;
      await port.close().catch(() => {});
      await port.open(options);
    }
  }

  // The early opening, once: { opening } when it is on `port` under
  // `options`; otherwise it is closed (once it is open) and null returned.
  async #takeEarly(port, options) {
    const pending = this.#early;
    if (!pending) return null;
    this.#early = null;
    const early = await pending;
    if (!early) return null;
    // Every option, not only the line settings: an opening under another
    // buffer size or flow control is not the one asked for.
    const keys = new Set([...Object.keys(early.options ?? {}), ...Object.keys(options ?? {})]);
    const same = early.port === port && [...keys].every((key) => early.options?.[key] === options?.[key]);
    if (same) return { opening: early.opening };
    await early.opening.then(() => early.port.close(), () => {}).catch(() => {});
    return null;
  }

  #openFailed(opening, error) {
    if (opening === this.#current) {
      this.#current = null;
      this.#open = false;
    }
    const detail = String(error?.message ?? error);
    // Not another program's doing, whatever the notice for one would say.
    const stuck = error?.name === 'InvalidStateError';
    if (stuck) console.error('serial link: the port could not be taken back:', detail);
    if (opening.asked !== this.#asked) return;  // replaced by a later opening or closing
    const gone = this.#isGone?.(opening.port) || opening.port.connected === false;
    let number = this.#core.errorPortNotOpen;
    if (!gone && stuck) {
      number = this.#core.errorIo;
    } else if (!gone && error?.name === 'NetworkError') {
      number = this.#core.errorPortInUse;
    }
    this.#onOpenFailed(number, detail);
  }

  async #close(opening) {
    if (!opening || opening.state !== 'open') return;
    opening.state = 'closing';
    await opening.reader?.cancel().catch(() => {});
    await opening.reading;
    await opening.port.close().catch(() => {});
    opening.state = 'closed';
  }

  // One reader loop per opening; each piece read is one OnComm.
  async #read(opening) {
    const { port } = opening;
    while (opening.state === 'open') {
      const readable = port.readable;
      if (!readable) break;
      const reader = readable.getReader();
      opening.reader = reader;
      try {
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          if (value?.length) this.#received(opening, value);
        }
        break;
      } catch (error) {
        if (opening.state !== 'open') return;
        // Noise on the line (a parity or framing error, a break, an overrun)
        // loses some bytes, not the port.
        if (kPassingReadErrors.has(error?.name) && port.readable && port.readable !== readable) continue;
        break;
      } finally {
        opening.reader = null;
        reader.releaseLock();
      }
    }
    if (opening.state === 'open') this.#lost(opening);
  }

  #received(opening, piece) {
    if (opening !== this.#current) return;  // a closed opening's late bytes
    this.#waiting.push(piece);
    this.#raise(this.#core.commEventReceive);
  }

  #lost(opening) {
    if (opening !== this.#current) return;
    this.#current = null;
    this.#open = false;
    this.#waiting = [];
    this.#enqueue(() => this.#close(opening));
    this.#raise(this.#core.commEventDeviceLost);
  }

  #raise(event) {
    const outer = this.#commEvent;
    this.#commEvent = event;
    try {
      this.#onComm();
    } catch (error) {
      // The page's own fault in handling it: the port has done nothing wrong.
      console.error('serial link: a port event was not handled:', error);
    } finally {
      this.#commEvent = outer;
    }
  }
}
