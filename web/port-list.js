// The port list, Combo4. Web Serial gives no COM numbers: the list holds the
// ports this site has been granted (navigator.serial.getPorts()), named by
// their place and USB vendor:product ("串口1 (1a86:7523)", a Bluetooth one
// "串口2 (蓝牙)"), then "添加串口…",
// which opens the browser's chooser, then "模拟电台", the simulated radio.
// The port that the controller's port number stands for is looked up in this
// list when the port is opened, as the window looks COMn up at opening.
//
// The list follows ports as they are plugged in and pulled out; the selection
// stays on the same port while it is there. The port last opened is
// remembered in the browser (by vendor:product and place among its kind, or
// as the simulated radio) for the next visit.

import { whenIdle } from './idle.js';
import { text } from './texts.js';

const kRememberedKey = 'morvane-radio.port';

const hex4 = (n) => n.toString(16).padStart(4, '0');

export function usbId(port) {
  const info = port.getInfo?.() ?? {};
  if (info.usbVendorId === undefined || info.usbProductId === undefined) return '';
  return `${hex4(info.usbVendorId)}:${hex4(info.usbProductId)}`;
}

// A Bluetooth serial adapter (RFCOMM), as Chrome offers them beside USB
// ones: its line settings are set in the adapter.
export function isBluetooth(port) {
  return port?.getInfo?.().bluetoothServiceClassId !== undefined;
}

// The port opened last, as the browser keeps it ({ usb, place } or
// { simulated: true }); null when it keeps none.
export function readRememberedPort() {
  try {
    const remembered = JSON.parse(localStorage.getItem(kRememberedKey) ?? 'null');
    return remembered && typeof remembered === 'object' ? remembered : null;
  } catch {
    return null;
  }
}

// Of the granted `ports` (in the list's order), the one start-up opens given
// the port opened last: that port if it is still granted, otherwise the
// first; null when there is none, or when the simulated radio was opened last.
export function rememberedPort(ports, remembered) {
  if (remembered?.simulated === true || ports.length === 0) return null;
  if (typeof remembered?.usb === 'string' && Number.isInteger(remembered.place)) {
    const alike = ports.filter((port) => usbId(port) === remembered.usb);
    if (remembered.place >= 0 && remembered.place < alike.length) return alike[remembered.place];
  }
  return ports[0];
}

const kStartUpOptionsKey = 'morvane-radio.start-up-options';

// Web Serial's open() options of start-up's line settings as the core gave
// them on the last visit, so that the remembered port can be opened before
// the core is loaded; null when the browser keeps none.
export function readStartUpOptions() {
  try {
    const options = JSON.parse(localStorage.getItem(kStartUpOptionsKey) ?? 'null');
    return options && typeof options === 'object' && Number.isInteger(options.baudRate) ? options : null;
  } catch {
    return null;
  }
}

// Keeps the core's start-up options for the next visit, once the page is idle.
export function keepStartUpOptions(options) {
  whenIdle(() => {
    try {
      const text = JSON.stringify(options);
      if (localStorage.getItem(kStartUpOptionsKey) !== text) localStorage.setItem(kStartUpOptionsKey, text);
    } catch {
      // A browser that keeps nothing opens the port once the core is there.
    }
  });
}

export class PortList {
  #select;
  #serial;
  #simulated;
  #entries = [];     // { kind: 'port' | 'add' | 'simulated', port }
  #shown = null;     // the entry selected, kept across changes of the list
  #gone = new WeakSet();
  #refreshing = Promise.resolve();
  #toRemember = null;  // the text to keep for the next visit, until it is written

  // `serial` is navigator.serial, or null where the browser has no Web Serial.
  constructor(select, serial, simulatedPort) {
    this.#select = select;
    this.#serial = serial;
    this.#simulated = simulatedPort;
    this.#render([]);
  }

  get hasWebSerial() { return !!this.#serial; }

  // Reads the granted ports again (or takes `granted`, a getPorts() already
  // under way); resolves when the list shows them.
  refresh(granted) {
    this.#refreshing = this.#refreshing.then(async () => {
      let ports = [];
      try {
        ports = await (granted ?? (this.#serial ? this.#serial.getPorts() : []));
      } catch (error) {
        console.warn('port list:', error);
      }
      for (const port of ports) this.#gone.delete(port);
      this.#render(ports);
    });
    return this.#refreshing;
  }

  // The adapter behind `port` was pulled out.
  markGone(port) { this.#gone.add(port); }
  isGone(port) { return this.#gone.has(port); }

  // The port object of entry `index` (from 0); null for "添加串口…" or none.
  portAt(index) {
    const entry = this.#entries[index];
    return entry && entry.kind !== 'add' ? entry.port : null;
  }

  // The port of entry `index` as the frame log names it: one word.
  traceName(index) {
    return this.#entries[index]?.kind === 'simulated' ? text('trace-simulated-radio')
      : text('trace-port', { n: index + 1 });
  }

  indexOf(port) { return this.#entries.findIndex((entry) => entry.kind !== 'add' && entry.port === port); }

  isAddEntry(index) { return this.#entries[index]?.kind === 'add'; }

  // The selection was changed (by the operator or the controller).
  selectionChanged() {
    const entry = this.#entries[this.#select.selectedIndex];
    if (entry && entry.kind !== 'add') this.#shown = entry;
  }

  // Puts the selection back where it was (after "添加串口…").
  restoreSelection() {
    this.#select.selectedIndex = this.#shown ? this.#entries.indexOf(this.#shown) : -1;
  }

  select(index) {
    this.#select.selectedIndex = index;
    this.selectionChanged();
  }

  // Opens the browser's chooser; the port chosen, or null when the operator
  // cancelled it (or the browser refused to show it).
  async request() {
    if (!this.#serial) return null;
    try {
      return await this.#serial.requestPort();
    } catch (error) {
      if (error?.name !== 'NotFoundError') console.warn('port chooser:', error);
      return null;
    }
  }

  // The entry to start up on, given the port opened last (readRememberedPort()):
  // the simulated radio, or that port if it is still granted, otherwise the
  // first granted port; -1 when there is none.
  rememberedEntry(remembered) {
    if (remembered?.simulated === true) return this.#entries.findIndex((entry) => entry.kind === 'simulated');
    const ports = this.#entries.filter((entry) => entry.kind === 'port').map((entry) => entry.port);
    const port = rememberedPort(ports, remembered);
    return port ? this.indexOf(port) : -1;
  }

  // `port` is being opened: remember it for the next visit. The browser's
  // storage is written once the page is idle, so that an opening at start-up
  // does not wait for it, or at once when the page is left before that.
  remember(port) {
    const index = this.indexOf(port);
    if (index < 0) return;
    let text;
    if (this.#entries[index].kind === 'simulated') {
      text = JSON.stringify({ simulated: true });
    } else {
      const usb = usbId(port);
      const place = this.#entries.filter((entry) => entry.kind === 'port' && usbId(entry.port) === usb)
        .findIndex((entry) => entry.port === port);
      text = JSON.stringify({ usb, place });
    }
    const first = this.#toRemember === null;
    this.#toRemember = text;
    if (!first) return;
    addEventListener('pagehide', this.#storeRemembered);
    whenIdle(this.#storeRemembered);
  }

  #storeRemembered = () => {
    const text = this.#toRemember;
    if (text === null) return;
    this.#toRemember = null;
    removeEventListener('pagehide', this.#storeRemembered);
    try {
      if (localStorage.getItem(kRememberedKey) !== text) localStorage.setItem(kRememberedKey, text);
    } catch {
      // A browser that keeps nothing starts on the first port next time.
    }
  };

  #render(ports) {
    this.#entries = ports.map((port) => ({ kind: 'port', port }));
    if (this.#serial) this.#entries.push({ kind: 'add', port: null });
    this.#entries.push({ kind: 'simulated', port: this.#simulated });
    const texts = this.#entries.map((entry, index) => {
      if (entry.kind === 'add') return text('port-add');
      if (entry.kind === 'simulated') return text('port-simulated-radio');
      if (isBluetooth(entry.port)) return text('port-entry-bluetooth', { n: index + 1 });
      const usb = usbId(entry.port);
      const name = text('port-entry', { n: index + 1 });
      return usb ? `${name} (${usb})` : name;
    });
    const shown = this.#shown;
    this.#select.replaceChildren(...texts.map((label) => new Option(label)));
    // The same port stays selected; a port that went away leaves none.
    const kept = shown ? this.#entries.findIndex((entry) => entry.kind === shown.kind && entry.port === shown.port) : -1;
    this.#shown = kept >= 0 ? this.#entries[kept] : null;
    this.#select.selectedIndex = kept;
  }
}
