// "批量配置": the page as a bench station, a second view beside the window.
// A plan (read and checked by the fleet core, as the command line's
// `provision` reads it), ports (granted serial ports and simulated radios,
// one link controller each, in the bench's core), the station's cycle on
// every port at once, and the record, kept line by line in the browser and
// downloaded in the command line's format.
//
// Loaded only when the bench is opened: this module and the bench's core
// are a script of their own. It shares no module with the window's script;
// what it needs of the window's (the texts, Web Serial, the port names) is
// handed to openBench.
import createBenchCore from './bench-core.js';
import benchWasmBase64 from './bench-core.wasm';
import { BenchStore } from './bench-store.js';
import { download } from './download.js';
import { PortTimer } from './port-timer.js';
import { WebSerialLink } from './serial-link.js';
import { SimulatedPort } from './simulated-port.js';

const kLamps = { 1: ['lamp-green.svg', 'lamp-green'], 2: ['lamp-amber.svg', 'lamp-amber'], 3: ['lamp-red.svg', 'lamp-red'] };
// The simulated radios' line settings, in turn: each radio its own.
const kRadioSettings = [[9600, 2], [4800, 0], [2400, 1], [1200, 2], [9600, 0], [4800, 1], [2400, 2], [1200, 0],
  [9600, 1], [4800, 2], [2400, 0], [1200, 1]];
const kParityLetters = ['N', 'E', 'O'];
// The record's columns shown in the page: time, name, port, result,
// settings, and the values read back.
const kRecordColumns = [0, 1, 2, 4, 5, 6, 7, 8, 9, 10];
// A caption's colon, left out where it heads a column.
const kColon = /[:\uFF1A]$/;

async function loadBenchCore() {
  const binary = atob(benchWasmBase64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Promise((resolve, reject) => {
    createBenchCore({
      instantiateWasm(imports, receiveInstance) {
        WebAssembly.instantiate(bytes, imports).then(({ instance, module }) => receiveInstance(instance, module))
          .catch(reject);
        return {};
      },
    }).then(resolve, reject);
  });
}

const element = (tag, properties = {}, children = []) => {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
};

const button = (label, onClick) => element('button', { type: 'button', textContent: label, onclick: onClick });

// One port of the bench: a granted serial port or a simulated radio, its
// link, its two timers and, while the station runs, its cycle in the core.
class BenchPortRow {
  bench;
  kind;      // 'serial' | 'simulated'
  port;      // the SerialPort (the newest, after a replug) or the SimulatedPort
  name;
  device;
  settingsIndex = 0;  // a simulated radio's place in kRadioSettings
  gone = false;
  cycle = null;  // the core's BenchPort while the station runs
  what = 'idle';
  row = -1;
  settings = '';
  label = '';
  lamp = 3;
  #link;
  #timers;
  #later = null;
  #deferred = false;
  #held = '';         // the radio waiting to be taken away when the station stopped
  #heldWhat = '';     // and what was said of it
  #storing = false;   // a line of the record is being kept
  #stopped = null;    // the cycle stopped meanwhile, until that line is kept

  constructor(bench, { kind, port, name, device, settingsIndex = 0 }) {
    Object.assign(this, { bench, kind, port, name, device, settingsIndex });
    const { core } = bench;
    this.#link = new WebSerialLink({
      core,
      resolvePort: () => (this.gone ? null : this.port),
      isGone: () => this.gone,
      onComm: () => this.cycle?.comm(),
      onOpenFailed: (number, detail) => this.cycle?.portOpenFailed(number, detail),
    });
    this.#timers = [0, 1].map((timer) => new PortTimer(core.timerInterval,
      () => (timer === 0 ? this.cycle?.detectTick() : this.cycle?.failureTick()), () => this.#link.openingUnderWay()));
  }

  // What the core's cycle asks of the page (see core/bench_port.h).
  #host = {
    startTimer: (timer) => this.#timers[timer].start(),
    stopTimer: (timer) => this.#timers[timer].stop(),
    later: (ms) => {
      clearTimeout(this.#later);
      this.#later = ms < 0 ? null : setTimeout(() => {
        this.#later = null;
        this.cycle?.wake();
      }, ms);
    },
    defer: () => {
      if (this.#deferred) return;
      this.#deferred = true;
      setTimeout(() => {
        this.#deferred = false;
        this.cycle?.deferred();
      }, 0);
    },
    lamp: (lamp) => {
      this.lamp = lamp;
      this.bench.portChanged(this);
    },
    state: (what, row, settings) => {
      this.what = what;
      this.row = row;
      this.settings = settings;
      if (row >= 0) this.label = this.bench.rowName(row);
      if (what === 'waiting') this.label = '';
      // What the operator must do with the radio is said aloud too.
      if (['done', 'set-aside', 'no-row'].includes(what)) this.bench.announce(this);
      this.bench.portChanged(this);
    },
    record: (row, line, ok) => {
      this.#storing = true;
      this.bench.record(this, row, line, ok);
    },
    utcOffset: () => -new Date().getTimezoneOffset(),
  };

  start(station, activate, holding = this.#held, what = this.#heldWhat) {
    this.#held = '';
    this.cycle = new this.bench.core.BenchPort(station, this.#host, this.#link, this.name, this.device, activate);
    if (holding) {
      this.cycle.startHolding(holding);
      // Said again as it was when the radio was handled.
      this.what = what || 'done';
      this.bench.portChanged(this);
    } else {
      this.cycle.start();
    }
  }

  stop() {
    if (!this.cycle) return;
    const cycle = this.cycle;
    // A radio written and not yet taken away is still waited for at the
    // next start: it must not be taken for a new one.
    this.#held = cycle.holding();
    this.#heldWhat = this.what;
    cycle.stop();
    this.cycle = null;
    this.#host.later(-1);
    for (const timer of this.#timers) timer.stop();
    // A line still being stored decides its row when it is kept.
    if (this.#storing) {
      this.#stopped = cycle;
    } else {
      cycle.delete();
    }
  }

  stored(ok) {
    this.#storing = false;
    const cycle = this.#stopped ?? this.cycle;
    cycle?.stored(ok);
    if (this.#stopped) {
      this.#stopped.delete();
      this.#stopped = null;
    }
  }

  holding() { return this.cycle?.holding() ?? this.#held; }

  // The adapter was pulled out, or plugged in again (a new port object).
  pulled() {
    this.gone = true;
    this.#link.portGone(this.port);
    this.bench.portChanged(this);
  }

  plugged(port) {
    this.port = port;
    this.gone = false;
    this.bench.portChanged(this);
  }

  // A simulated radio taken away and another put in its place, at the next
  // line settings.
  nextRadio() {
    this.settingsIndex = (this.settingsIndex + 1) % kRadioSettings.length;
    this.port.replaceRadio(this.bench.newRadio(this.settingsIndex));
    this.device = this.bench.radioDevice(this.settingsIndex);
    this.cycle?.setDevice(this.device);
    this.bench.saveState();
  }

  saved() {
    const holding = this.holding();
    const { label, what } = this;
    return this.kind === 'simulated' ? { kind: 'simulated', settingsIndex: this.settingsIndex, holding, label, what }
      : { kind: 'serial', usb: this.device, place: this.bench.placeOf(this), holding, label, what };
  }
}

class Bench {
  core;
  #deps;
  #store;
  #root;
  #station = null;
  #plan = null;       // { name, bytes }
  #recordId = null;
  #recordText = '';
  #otherPlan = '';    // the plan whose record was kept aside
  #ports = [];
  #running = false;
  #activate = false;
  #lastResults = new Map();  // row -> the last result recorded for it
  #stopReason = '';
  #parts = {};

  constructor(deps, core, store) {
    this.#deps = deps;
    this.core = core;
    this.#store = store;
    this.#root = this.#build();
  }

  get root() { return this.#root; }

  #build() {
    const { text } = this.#deps;
    const parts = this.#parts;
    parts.file = element('input', { type: 'file', accept: '.csv,.txt,.jsonl,.json,text/csv', hidden: true });
    parts.file.addEventListener('change', () => {
      const [file] = parts.file.files;
      parts.file.value = '';
      if (file) this.openPlanFile(file);
    });
    // A button that stays pressed, a finger's size, rather than a box to tick.
    parts.activate = button(text('bench-activate'), () => {
      this.#activate = !this.#activate;
      this.render();
      this.saveState();
    });
    parts.start = button(text('bench-start'), () => this.start());
    parts.stop = button(text('bench-stop'), () => this.stop());
    parts.download = button(text('bench-download-record'), () => this.downloadRecord());
    parts.addPort = button(text('port-add'), () => this.requestPort());
    parts.granted = element('div', { className: 'bench-granted' });
    parts.status = element('p', { className: 'bench-status', role: 'status' });
    parts.notes = element('div', { className: 'bench-notes' });
    parts.ports = element('tbody');
    parts.plan = element('div', { className: 'bench-plan' });
    parts.record = element('div', { className: 'bench-record' });
    const heading = (name) => element('h2', { textContent: text(name) });
    const scroller = (child) => element('div', { className: 'bench-scroll' }, [child]);
    const portsTable = element('table', {}, [
      element('thead', {}, [element('tr', {}, ['', 'bench-column-port', 'bench-column-state', 'bench-column-label', '']
        .map((name) => element('th', { scope: 'col', textContent: name ? text(name) : '' })))]),
      parts.ports]);
    return element('section', { id: 'Bench', className: 'bench', ariaLabel: text('button-provision') }, [
      element('h1', { textContent: text('button-provision') }),
      element('div', { className: 'bench-tools' }, [
        button(text('bench-back'), () => this.#deps.onClose()),
        button(text('bench-open-plan'), () => parts.file.click()),
        parts.file,
        parts.activate,
        parts.start, parts.stop, parts.download]),
      parts.status,
      parts.notes,
      heading('bench-ports'),
      element('div', { className: 'bench-tools' }, [parts.addPort,
        button(text('bench-add-simulated'), () => this.addSimulated())]),
      parts.granted,
      scroller(portsTable),
      heading('bench-plan'),
      parts.plan,
      heading('bench-record'),
      scroller(parts.record),
    ]);
  }

  // --- the plan and its record ---

  async openPlanFile(file) {
    const bytes = new Uint8Array(await file.slice(0, this.core.planReadLimit).arrayBuffer());
    await this.loadPlan(file.name, bytes, null);
  }

  async loadPlan(name, bytes, recordId) {
    if (this.#running) this.stop();
    this.#station?.delete();
    const decode = (legacy) => {
      try {
        return new TextDecoder('gb18030', { fatal: true }).decode(legacy);
      } catch {
        return null;
      }
    };
    const parseJson = (line) => {
      try {
        return JSON.parse(line);
      } catch {
        return undefined;
      }
    };
    this.#station = new this.core.BenchStation(bytes, decode, parseJson, this.#deps.language);
    this.#plan = { name, bytes };
    this.#recordId = null;
    this.#recordText = '';
    this.#otherPlan = '';
    this.#lastResults.clear();
    this.#stopReason = '';
    if (this.#station.hasPlan()) await this.#takeRecord(recordId);
    this.render();
  }

  // The record kept for this plan: the one given (a reload), else the
  // newest begun with a plan of this file's name that takes it, else the
  // one in use if it takes this plan, else a new one; a record in use of
  // another plan is left as it is and named.
  async #takeRecord(recordId) {
    const state = (await this.#store.state()) ?? {};
    const sameName = [];
    for (const id of await this.#store.recordIds()) {
      if ((await this.#store.record(id))?.plan === this.#plan.name) sameName.push(id);
    }
    for (const id of new Set([recordId, ...sameName, state.record])) {
      if (id == null) continue;
      const text = await this.#store.recordText(id);
      if (text === null) continue;
      if (this.#station.resume(text) === '') {
        this.#useRecord(id, text);
        return;
      }
      if (id === state.record) this.#otherPlan = (await this.#store.record(id))?.plan ?? '';
    }
    // The core's text comes through a UTF-8 decoder that leaves out a
    // leading byte-order mark; the record keeps it, as the command line's.
    const start = `\ufeff${this.#station.recordStart().replace(/^\ufeff/, '')}`;
    const id = await this.#store.newRecord({ plan: this.#plan.name, planBytes: this.#plan.bytes, start });
    this.#useRecord(id, start);
    await this.saveState();
  }

  #useRecord(id, text) {
    this.#recordId = id;
    this.#recordText = text;
    const table = this.core.BenchStation.recordTable(text);
    const names = this.#station.rows().map((row) => row.name);
    for (const fields of table.slice(1)) {
      const row = names.indexOf(fields[1]);
      if (row >= 0) this.#lastResults.set(row, fields[4]);
    }
  }

  rowName(row) { return this.#station?.rows()[row]?.name ?? ''; }

  // A port's line for `row`: kept first, then the row counts.
  async record(port, row, line, ok) {
    const id = this.#recordId;
    let kept = true;
    try {
      await this.#store.appendLine(id, line);
    } catch (error) {
      kept = false;
      this.#stopReason = String(error?.message ?? error);
    }
    if (kept && id === this.#recordId) {
      this.#recordText += line;
      const fields = this.core.BenchStation.recordTable(this.#recordText).at(-1);
      this.#lastResults.set(row, ok ? 'ok' : fields?.[4] ?? '');
    }
    port.stored(kept);
    if (!kept) this.stop();
    this.render();
    this.saveState();
  }

  downloadRecord() {
    if (!this.#recordText) return;
    const plan = (this.#plan?.name ?? '').replace(/\.[^.]*$/, '') || 'plan';
    download(new Blob([this.#recordText], { type: 'text/csv' }), this.#deps.text('bench-record-file-name', { plan }));
  }

  // --- ports ---

  newRadio(index) {
    const [baud, parity] = kRadioSettings[index % kRadioSettings.length];
    return new this.core.SimulatedRadio(baud, parity);
  }

  radioDevice(index) {
    const [baud, parity] = kRadioSettings[index % kRadioSettings.length];
    return `${baud},${kParityLetters[parity]},8,1`;
  }

  addSimulated(settingsIndex, restore = {}) {
    const count = this.#ports.filter((port) => port.kind === 'simulated').length;
    const index = settingsIndex ?? count % kRadioSettings.length;
    const row = new BenchPortRow(this, {
      kind: 'simulated',
      port: new SimulatedPort(this.core, this.newRadio(index)),
      name: this.#deps.text('bench-simulated-port', { n: count + 1 }),
      device: this.radioDevice(index),
      settingsIndex: index,
    });
    this.#addRow(row, restore);
  }

  addSerial(port, restore = {}) {
    if (this.#ports.some((row) => row.port === port)) return;
    const { usbId } = this.#deps;
    const count = this.#ports.filter((row) => row.kind === 'serial').length;
    // A port the window holds is the bench's from now on.
    this.#deps.claimPort(port);
    const row = new BenchPortRow(this, {
      kind: 'serial', port, name: this.#deps.text('port-entry', { n: count + 1 }), device: usbId(port),
    });
    this.#addRow(row, restore);
  }

  #addRow(row, { holding = '', label = '', what = '' } = {}) {
    row.label = label;
    this.#ports.push(row);
    if (this.#running && this.#station?.hasPlan()) row.start(this.#station, this.#activate, holding, what);
    this.render();
    if (!holding) this.saveState();
  }

  removePort(row) {
    row.stop();
    this.#ports = this.#ports.filter((other) => other !== row);
    this.render();
    this.saveState();
  }

  placeOf(row) {
    return this.#ports.filter((other) => other.kind === 'serial' && other.device === row.device).indexOf(row);
  }

  async requestPort() {
    const { serial } = this.#deps;
    if (!serial) return;
    try {
      this.addSerial(await serial.requestPort());
    } catch (error) {
      if (error?.name !== 'NotFoundError') console.warn('port chooser:', error);
    }
  }

  // The granted ports not on the bench, each with a button that adds it.
  async #showGranted() {
    const { serial, text, usbId } = this.#deps;
    const granted = serial ? await serial.getPorts().catch(() => []) : [];
    const onBench = new Set(this.#ports.map((row) => row.port));
    this.#parts.granted.replaceChildren(...granted.map((port, index) => {
      if (onBench.has(port)) return null;
      const usb = usbId(port);
      return button(`+ ${text('port-entry', { n: index + 1 })}${usb ? ` (${usb})` : ''}`, () => this.addSerial(port));
    }).filter(Boolean));
  }

  portPlugged(port) {
    const { usbId } = this.#deps;
    const row = this.#ports.find((other) => other.kind === 'serial' && other.gone && other.device === usbId(port));
    if (row) row.plugged(port);
    this.#showGranted();
  }

  portPulled(port) {
    this.#ports.find((row) => row.port === port)?.pulled();
    this.#showGranted();
  }

  // --- the station ---

  start() {
    if (this.#running || !this.#station?.hasPlan()) return;
    this.#running = true;
    this.#stopReason = '';
    for (const row of this.#ports) row.start(this.#station, this.#activate);
    this.render();
    this.saveState();
  }

  stop() {
    if (!this.#running) return;
    this.#running = false;
    for (const row of this.#ports) row.stop();
    this.render();
    this.saveState();
  }

  // --- the bench's state, for a reload ---

  async saveState() {
    if (!this.#recordId) return;
    await this.#store.saveState({
      record: this.#recordId,
      running: this.#running,
      activate: this.#activate,
      ports: this.#ports.map((row) => row.saved()),
    }).catch((error) => console.warn('bench state:', error));
  }

  async restore() {
    const state = await this.#store.state();
    if (!state?.record) return;
    const record = await this.#store.record(state.record);
    if (!record) return;
    this.#activate = !!state.activate;
    await this.loadPlan(record.plan, record.planBytes, state.record);
    const { serial, usbId } = this.#deps;
    const granted = serial ? await serial.getPorts().catch(() => []) : [];
    const running = state.running && this.#station?.hasPlan();
    this.#running = running;
    for (const saved of state.ports ?? []) {
      if (saved.kind === 'simulated') {
        // A radio inside the page does not outlive it: a new one stands there.
        this.addSimulated(saved.settingsIndex, {});
      } else {
        const alike = granted.filter((port) => usbId(port) === saved.usb);
        const port = alike[saved.place];
        if (port) this.addSerial(port, { holding: saved.holding, label: saved.label, what: saved.what });
      }
    }
    this.render();
  }

  // --- the view ---

  portChanged() { this.render(); }

  // The last port told what to do with its radio, in the status line (a
  // live region, read out by a screen reader).
  announce(row) {
    this.#said = `${row.name}: ${this.#portState(row)}`;
  }

  #said = '';

  render() {
    if (this.#rendering) return;
    this.#rendering = true;
    queueMicrotask(() => {
      this.#rendering = false;
      this.#draw();
    });
  }

  #rendering = false;

  #draw() {
    const { text } = this.#deps;
    const parts = this.#parts;
    const station = this.#station;
    const hasPlan = !!station?.hasPlan();
    parts.start.disabled = this.#running || !hasPlan;
    parts.stop.disabled = !this.#running;
    parts.download.disabled = !this.#recordText;
    parts.activate.setAttribute('aria-pressed', String(this.#activate));
    parts.activate.disabled = this.#running;

    const status = [];
    if (!station) {
      status.push(text('bench-no-plan'));
    } else if (hasPlan) {
      status.push(text('bench-plan-file', { plan: this.#plan.name, rows: station.size() }));
      status.push(station.allDone() ? text('bench-all-done')
        : text('bench-total', { done: station.doneCount(), total: station.size() }));
    }
    if (this.#said) status.push(this.#said);
    if (this.#stopReason) status.push(text('bench-storage-failed', { reason: this.#stopReason }));
    parts.status.textContent = status.join(' ');
    parts.notes.replaceChildren(...(this.#otherPlan
      ? [element('p', { textContent: text('bench-other-plan-record', { plan: this.#otherPlan }) })] : []));

    parts.ports.replaceChildren(...this.#ports.map((row) => this.#portLine(row)));
    parts.plan.replaceChildren(...this.#planParts());
    // The record's columns that say which radio got what; the download has them all.
    const table = this.#recordText ? this.core.BenchStation.recordTable(this.#recordText) : [];
    const shown = (fields) => kRecordColumns.map((column) => fields[column] ?? '');
    parts.record.replaceChildren(...(table.length > 1 ? [this.#table(shown(table[0]), table.slice(1).map(shown))] : []));
    this.#showGranted();
  }

  #portState(row) {
    const { text } = this.#deps;
    const name = this.rowName(row.row) || row.label;
    const settings = row.settings ? row.settings.split(',').slice(0, 2).join(',') : '';
    const states = {
      idle: () => text('bench-port-idle'),
      stopped: () => text('bench-port-stopped'),
      waiting: () => text('bench-port-waiting'),
      searching: () => text('bench-port-searching', { settings }),
      writing: () => text('bench-port-writing', { name }),
      done: () => text('bench-port-done', { name: row.label }),
      'set-aside': () => text('bench-port-set-aside', { name: row.label, result: this.#lastResults.get(row.row) ?? '' }),
      'no-row': () => text('bench-port-no-row'),
    };
    return row.gone ? text('bench-port-gone') : (states[row.what] ?? states.idle)();
  }

  #portLine(row) {
    const { text } = this.#deps;
    const [file, lampName] = kLamps[row.gone ? 3 : row.lamp];
    const lamp = element('img', { src: file, alt: text(lampName), className: 'bench-lamp' });
    const state = this.#portState(row);
    const actions = [];
    if (row.kind === 'simulated') actions.push(button(text('bench-next-radio'), () => row.nextRadio()));
    actions.push(button(text('bench-remove-port'), () => this.removePort(row)));
    const label = ['done', 'writing'].includes(row.what) && !row.gone ? row.label : '';
    return element('tr', {}, [element('td', {}, [lamp]), element('th', { scope: 'row', textContent: row.name }),
      element('td', { textContent: state }), element('td', { textContent: label }),
      element('td', { className: 'bench-actions' }, actions)]);
  }

  #planParts() {
    const { text } = this.#deps;
    const station = this.#station;
    if (!station) return [];
    const errors = station.errors();
    if (errors.length) {
      return [element('p', { className: 'bench-error', textContent: text('bench-plan-errors') }),
        element('div', { className: 'bench-scroll' }, [this.#table(
          [text('bench-column-row'), text('bench-column-column'), text('bench-column-problem')],
          errors.map((error) => [error.row ? String(error.row) : '', error.column, error.text]))])];
    }
    const parts = [];
    const warnings = station.warnings();
    if (warnings.length) {
      parts.push(element('div', { className: 'bench-warnings' }, [element('p', { textContent: text('bench-network-check') }),
        element('ul', {}, warnings.map((warning) => element('li', { textContent: warning })))]));
    }
    const onPort = new Map(this.#ports.filter((row) => row.row >= 0 && row.what === 'writing').map((row) => [row.row, row]));
    const rows = station.rows().map((row, index) => {
      let state = text('bench-row-open');
      if (station.rowDone(index)) {
        state = text('bench-row-done');
      } else if (onPort.has(index)) {
        state = text('bench-row-on-port', { port: onPort.get(index).name });
      } else if (this.#lastResults.has(index) && this.#lastResults.get(index) !== 'ok') {
        state = text('bench-row-set-aside');
      }
      return [row.name, row.tx, row.rx, row.interfaceRate, row.channelRate, row.parity, state];
    });
    parts.push(element('div', { className: 'bench-scroll' }, [this.#table([text('bench-column-name'),
      text('label-tx').replace(kColon, ''), text('label-rx').replace(kColon, ''),
      text('label-interface-rate').replace(kColon, ''), text('label-channel-rate').replace(kColon, ''),
      text('label-parity').replace(kColon, ''), text('bench-column-state')], rows)]));
    return parts;
  }

  #table(head, rows) {
    return element('table', {}, [
      element('thead', {}, [element('tr', {}, head.map((cell) => element('th', { scope: 'col', textContent: cell })))]),
      element('tbody', {}, rows.map((cells) => element('tr', {}, cells.map((cell) => element('td', { textContent: cell })))))]);
  }
}

// Opens the bench view. `deps`: { text(name, values), language, serial
// (navigator.serial or null), usbId(port), claimPort(port) (the window lets
// go of a port the bench takes), onClose() }. Resolves with the bench, whose
// `root` is its view.
export async function openBench(deps) {
  const [core, store] = await Promise.all([loadBenchCore(), BenchStore.open()]);
  const bench = new Bench(deps, core, store);
  if (deps.serial) {
    deps.serial.addEventListener('connect', (event) => bench.portPlugged(event.target));
    deps.serial.addEventListener('disconnect', (event) => bench.portPulled(event.target));
  }
  await bench.restore();
  bench.render();
  return bench;
}
