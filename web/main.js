// The page's start: the core (the link controller in WebAssembly), the main
// window, the port list, the serial link on Web Serial and the simulated
// radio, wired as the Qt window wires its controls, timers and port.
import { loadCore } from './core-loader.js';
import { endFirstVisit, showBluetoothLine, showFirstVisit } from './first-visit.js';
import { FrameLog } from './frame-log.js';
import { whenIdle } from './idle.js';
import { askQuestion, showAbout } from './notices.js';
import {
  isBluetooth, keepStartUpOptions, PortList, readRememberedPort, readStartUpOptions, rememberedPort, usbId,
} from './port-list.js';
import { ProfileTools } from './profiles.js';
import { WebSerialLink } from './serial-link.js';
import { SimulatedPort } from './simulated-port.js';
import { fillLists, fillTexts, text, useTexts } from './texts.js';
import { FieldId, ListId, PageView } from './view.js';

const kHelpPages = { zh: 'help.htm', en: 'help.en.htm' };
const kStartUpGraceMs = 2000;
// The window is shown once start-up's read has gone out, or after this
// long on a port slow to open.
const kShowWithinMs = 100;
const kBenchOpenKey = 'morvane-radio.bench-open';

const byId = (id) => document.getElementById(id);

function readBenchOpen() {
  try {
    return localStorage.getItem(kBenchOpenKey) === '1';
  } catch {
    return false;
  }
}

// The service worker keeps the site for use offline, and the manifest lets
// the browser install it as an app; the page works without either. Both
// come once start-up is done: the worker's installation fetches the site's
// files, and the browser reads the manifest as soon as the page names it,
// which must not stand in the way of the first read.
function makeInstallable() {
  whenIdle(() => {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.append(manifest);
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch((error) => console.warn('offline copy:', error));
    }
  });
}

// The remembered port opened under start-up's line settings (kept from the
// core on the last visit) while the core loads: a promise of
// { port, options, opening }, or of null when there is nothing to open.
async function openEarly(serial, granted, lastChosen) {
  const options = readStartUpOptions();
  if (!serial || !options) return null;
  const port = rememberedPort(await granted, lastChosen);
  if (!port) return null;
  const opening = port.open(options);
  opening.catch(() => {});  // judged by the link when it takes the opening
  return { port, options, opening };
}

// The early opening closed once it has opened: no link will take it.
function closeEarly(early) {
  early.then((opened) => opened?.opening.then(() => opened.port.close())).catch(() => {});
}

// "批量配置": the bench view, its script loaded when it is first opened. The
// window and its tools are put aside while it shows, and come back as they
// were.
function benchOpener({ language, serial, claimPort }) {
  const windowParts = ['Form1', 'PageStrip', 'FrameLog'].map(byId);
  let opening = null;
  let hidden = [];
  const show = (bench) => {
    hidden = windowParts.filter((part) => !part.hidden);
    for (const part of hidden) part.hidden = true;
    bench.root.hidden = false;
    try {
      localStorage.setItem(kBenchOpenKey, '1');
    } catch {
      // A browser that keeps nothing opens the window next time.
    }
  };
  const close = (bench) => {
    bench.root.hidden = true;
    for (const part of hidden) part.hidden = false;
    try {
      localStorage.removeItem(kBenchOpenKey);
    } catch {
      // As above.
    }
    byId('ProvisionButton').focus();
  };
  return () => {
    opening ??= import('./bench.js').then(async ({ openBench }) => {
      let bench = null;
      bench = await openBench({ text, language, serial, usbId, claimPort, onClose: () => close(bench) });
      document.body.append(bench.root);
      return bench;
    });
    opening.then(show, (error) => console.error('the bench could not be opened:', error));
    return opening;
  };
}

async function start() {
  const form = byId('Form1');
  const frameLog = new FrameLog({ toggle: byId('FrameLogButton'), panel: byId('FrameLog') });
  const serial = globalThis.isSecureContext && 'serial' in navigator ? navigator.serial : null;
  // The granted ports are asked for, and the port chosen last is read, while
  // the core loads.
  const granted = serial ? serial.getPorts() : Promise.resolve([]);
  const lastChosen = readRememberedPort();
  const early = openEarly(serial, granted, lastChosen).catch(() => null);
  let core;
  try {
    core = await loadCore();
  } catch (error) {
    closeEarly(early);
    throw error;
  }
  performance.mark('morvane:core');
  keepStartUpOptions(core.startUpOptions());
  // Start-up selects the lists' entries, so they go in now; the window's
  // other words, and the window itself, wait until start-up's read has gone
  // out (see below).
  const language = useTexts(core);
  fillLists(document);

  let page = null;
  const simulatedPort = new SimulatedPort(core);
  const ports = new PortList(byId('Combo4'), serial, simulatedPort);
  const view = new PageView({
    tick: core.timerInterval,
    onTick: (timer) => (timer === 0 ? page.detectTick() : page.failureTick()),
    onListSelected: (list) => {
      if (list === ListId.Combo4) ports.selectionChanged();
    },
    openingUnderWay: () => link.openingUnderWay(),
    onDisplayChanged: () => profiles.update(),
  });
  const link = new WebSerialLink({
    core,
    resolvePort: (commPort) => ports.portAt(commPort - 1),
    isGone: (port) => ports.isGone(port),
    onComm: () => page.comm(),
    onOpenFailed: (number, detail) => page.portOpenFailed(number, detail),
    onOpened: (port) => ports.remember(port),
  });
  link.adoptEarlyOpening(early);
  page = new core.Page(view, link, {
    portName: (commPort) => ports.traceName(commPort - 1),
    record: (line) => frameLog.record(line),
  }, language);
  view.attach(page);
  const profiles = new ProfileTools({
    page,
    core,
    save: byId('SaveProfile'),
    load: byId('LoadProfile'),
    input: byId('ProfileFile'),
    dropZone: document,
    onNotStarted: () => byId('Combo4').focus(),
  });

  // The operator's choice in a list.
  const startOrReopen = (entry) => {
    endFirstVisit(byId('FirstVisit'));
    // A Bluetooth adapter keeps the line settings it was set to: said once,
    // when it is chosen, and not at each opening of the search.
    if (isBluetooth(ports.portAt(entry))) {
      showBluetoothLine(byId('FirstVisit'));
      frameLog.noteBluetooth(ports.traceName(entry));
    }
    ports.select(entry);
    if (page.started()) {
      page.listChosen(ListId.Combo4);
    } else {
      page.startUp(entry);
    }
  };
  byId('Combo4').addEventListener('change', async () => {
    const entry = byId('Combo4').selectedIndex;
    if (!ports.isAddEntry(entry)) {
      startOrReopen(entry);
      return;
    }
    // "添加串口…" is not a port: the selection stays where it was until a
    // port is chosen in the browser's chooser; a cancelled chooser changes
    // nothing.
    ports.restoreSelection();
    const port = await ports.request();
    if (!port) return;
    await ports.refresh();
    const chosen = ports.indexOf(port);
    if (chosen >= 0) startOrReopen(chosen);
  });
  for (const list of [ListId.Combo1, ListId.Combo2, ListId.Combo3]) {
    byId(`Combo${list + 1}`).addEventListener('change', () => page.listChosen(list));
  }

  // The frequency entries: the filter runs on every change of the text; an
  // input method's text counts once it is committed.
  for (const field of [FieldId.Text1, FieldId.Text2]) {
    const input = byId(`Text${field + 1}`);
    input.addEventListener('input', (event) => {
      if (!event.isComposing) page.entryChanged(field);
    });
    input.addEventListener('compositionend', () => page.entryChanged(field));
  }

  byId('Command1').addEventListener('click', () => page.readParameters());
  byId('Command2').addEventListener('click', () => {
    // A write that would change how the radio talks is asked about first.
    const question = page.writeQuestion();
    if (!question) {
      page.writeParameters();
      return;
    }
    askQuestion({ text: question, title: text('app-title'), onYes: () => page.writeParameters() });
  });
  byId('Command3').addEventListener('click', () => page.activateDevice());
  byId('Command4').addEventListener('click', () => {
    // Before a port is chosen there is nothing to search on.
    if (!page.started()) {
      byId('Combo4').focus();
      return;
    }
    page.startDetection();
  });
  byId('Command5').addEventListener('click', () => {
    const help = window.open(kHelpPages[language], '_blank');
    if (help) {
      help.opener = null;
    } else {
      page.helpFailed();
    }
  });
  byId('Command6').addEventListener('click', () => showAbout());

  if (serial) {
    // Ports plugged in and pulled out; the event's target is the port.
    serial.addEventListener('connect', () => ports.refresh());
    serial.addEventListener('disconnect', (event) => {
      ports.markGone(event.target);
      link.portGone(event.target);
      ports.refresh();
    });
  }

  // A port the bench takes is closed here first; the window opens it again
  // when it is chosen in its list.
  const claimPort = (port) => {
    if (link.portOpen() && ports.portAt(link.commPort() - 1) === port) link.setPortOpen(false);
  };
  const openBench = benchOpener({ language, serial, claimPort });
  byId('ProvisionButton').addEventListener('click', openBench);

  await ports.refresh(granted);
  form.inert = false;
  // Start-up on the port remembered, as the window starts on COM1; with no
  // port to start on the window waits for the operator to choose one, and
  // the line below it says how.
  const remembered = ports.rememberedEntry(lastChosen);
  if (remembered >= 0) {
    startOrReopen(remembered);
    await Promise.race([link.settled(), new Promise((resolve) => setTimeout(resolve, kShowWithinMs))]);
  } else {
    link.dropEarlyOpening();
    showFirstVisit(byId('FirstVisit'), ports.hasWebSerial);
  }
  // The window's words, and with them the page's language, which shows it
  // (style.css): drawn once, as it stays.
  const filling = performance.now();
  fillTexts(document, { lists: false });
  performance.measure('morvane:texts', { start: filling });
  if (readBenchOpen()) openBench();
  // What start-up does not need waits until its read has gone out (or a
  // moment, for a port slow to open).
  await Promise.race([link.settled(), new Promise((resolve) => setTimeout(resolve, kStartUpGraceMs))]);
  whenIdle(() => view.preloadPictures());
}

start().catch((error) => {
  console.error('the page could not start:', error);
}).finally(makeInstallable);
