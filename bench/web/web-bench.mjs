// The web page against its floor in headless Chromium (run by bench/web.sh):
//  (a) navigation start to the first F0 CC 0D written on a remembered port,
//      the page against the floor page beside this file (the same controls
//      in plain HTML, no WebAssembly), each in a fresh profile (first visit)
//      and reloaded in the same profile once the first visit is over (the
//      browser's cache; for the page also its service worker, installed and
//      in control, as an operator coming back finds it; both pages idle for
//      a second first), on a port that opens at once and on one that takes
//      30 ms to open;
//  (b) the bytes the page loads, as a static host serves them compressed;
//  (c) a read's round trip through the page's stack, from the click on
//      "读取参数" to "读取完毕！" shown, on a fake port that answers at once,
//      against the same fake port alone answering the same bytes.
// Medians of RUNS runs (first argument, default 15), taken alternately.
// MORVANE_WEB_SITE may name several builds of the site, separated by ":",
// each measured in the same rounds as the floor and the others, so that
// builds of the page after each change compare within one run.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { launch } from '../../tests/web/lib/browser.js';
import { serveStatic } from '../../tests/web/lib/server.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const runs = Math.max(10, Number(process.argv[2] ?? 15));
const kParameterReply = 'F0 AA C0 BE 87 0D C0 BE 87 0D EF 0D';  // 227000 kHz, 9600,O, as the simulated radio says
const answeringPort = {
  id: 'radio', usbVendorId: 0x1a86, usbProductId: 0x7523, granted: true, backend: 'answers',
  answers: { 'F0 CC 0D': kParameterReply, 'F0 33 0D': 'F0 BB 0D' },
};
const silentPort = { ...answeringPort, backend: 'silent' };
// (a) is measured on a port that opens at once and on one that takes 30 ms
// to open (a USB adapter on Windows), each page opening the same port.
const portKinds = [
  { name: 'a port that opens at once', port: silentPort },
  { name: 'a port that takes 30 ms to open', port: { ...silentPort, openDelayMs: 30 } },
];
const kSettleMs = 1000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const ms = (value) => `${value.toFixed(1)} ms`;
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

// `promise`, or a failure naming `what` after `timeout` ms.
async function within(promise, what, timeout = 30_000) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing after ${timeout} ms`)), timeout);
  });
  try {
    return await Promise.race([late, promise]);
  } finally {
    clearTimeout(timer);
  }
}

// Waits in the page for the fake port's first write, without polling (a
// poll at every frame would keep the page drawing frames while it starts).
const firstWriteTime = (page) =>
  within(page.evaluate(async () => (await globalThis.__fakeSerial.whenLogged('write')).t), 'the first write');

// Where the time to the first write went: the ports asked for, the first
// opening, the write, when each file the page had asked for by then had
// arrived (its resource timing's responseEnd; the page itself under "/"), and
// for the page also how long putting its texts in took.
const milestones = (page) => page.evaluate(() => {
  const first = (op) => globalThis.__fakeSerial.log.find((e) => e.op === op)?.t;
  const write = first('write');
  const files = { '/': performance.getEntriesByType('navigation')[0]?.responseEnd };
  for (const entry of performance.getEntriesByType('resource')) {
    if (entry.responseEnd <= write) files[new URL(entry.name).pathname] ??= entry.responseEnd;
  }
  const texts = performance.getEntriesByName('morvane:texts')[0]?.duration;
  return { getPorts: first('getPorts'), open: first('open'), write, files, texts };
});

// Resolves once the page's service worker has been installed and controls
// the page (the page registers it once start-up is done).
const offlineCopyReady = (page) => within(page.evaluate(async () => {
  await navigator.serviceWorker.ready;
  if (navigator.serviceWorker.controller) return;
  await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true }));
}), 'the service worker in control');

// (a) one run: a fresh profile, the first visit, then a reload.
async function startUp(url, { serviceWorker, port }) {
  // No record of notices: its observer of the whole document would run at
  // every change the page makes while starting.
  const browser = await launch({ ports: [port], recordNotices: false });
  try {
    await browser.page.goto(url);
    await firstWriteTime(browser.page);
    const cold = await milestones(browser.page);
    // The operator comes back once the first visit is over: the page's
    // service worker installed and in control, and what each page does
    // after its start-up (fetching pictures, the browser caching the code
    // it compiled) done with.
    if (serviceWorker) await offlineCopyReady(browser.page);
    await new Promise((resolve) => setTimeout(resolve, kSettleMs));
    await browser.page.reload();
    await firstWriteTime(browser.page);
    const warm = await milestones(browser.page);
    return { cold, warm };
  } finally {
    await browser.close();
  }
}

// (b) what a first visit loads, from the server's own record of requests.
async function transferred(server, root) {
  const from = server.responses.length;
  const browser = await launch({ ports: [silentPort], recordNotices: false });
  try {
    await browser.page.goto(server.url);
    await firstWriteTime(browser.page);
    await offlineCopyReady(browser.page);
    await browser.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1000)));  // late fetches
  } finally {
    await browser.close();
  }
  // Each file once, however often and under whichever name it was asked for
  // ("/" and "/index.html"; the service worker's own copy).
  const byFile = new Map();
  for (const { pathname, status } of server.responses.slice(from)) {
    let file = path.join(root, decodeURIComponent(pathname));
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    if (!fs.existsSync(file)) continue;
    const entry = byFile.get(file) ?? { pathname, file, requests: 0, full: 0 };
    entry.requests++;
    if (status === 200) entry.full++;
    byFile.set(file, entry);
  }
  const files = [...byFile.values()];
  const apart = ({ pathname }) => /help/i.test(pathname) || /\.(woff2?|ttf|otf)$/i.test(pathname);
  // A static host compresses text and WebAssembly; pictures in a compressed
  // format (PNG) go as they are.
  const compressible = (file) => !/\.(png|jpe?g|gif|webp|ico|woff2?)$/i.test(file);
  const sizes = files.map((entry) => {
    const { pathname, file } = entry;
    const body = fs.readFileSync(file);
    const squeeze = (compress) => (compressible(file) ? compress(body).length : body.length);
    return {
      pathname, requests: entry.requests, full: entry.full, apart: apart({ pathname }), raw: body.length,
      gzip: squeeze((b) => zlib.gzipSync(b, { level: 9 })),
      brotli: squeeze((b) => zlib.brotliCompressSync(b, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } })),
    };
  });
  return sizes;
}

// (c) the page: start-up answered, a detection, then RUNS reads, each timed
// in the page from the click to its notice.
async function pageRoundTrips(url) {
  const browser = await launch({ ports: [answeringPort] });
  const { page } = browser;
  const button = (name) => page.getByRole('button', { name, exact: true });
  const dialogs = page.getByRole('dialog');
  const closeAll = async () => {
    while (await dialogs.count()) {
      await dialogs.last().getByRole('button', { name: '确定', exact: true }).click();
    }
  };
  try {
    await page.addInitScript(() => {
      globalThis.__clicks = [];
      document.addEventListener('click', () => globalThis.__clicks.push(performance.now()), true);
    });
    await page.goto(url);
    await dialogs.filter({ hasText: '读取完毕！' }).first().waitFor({ timeout: 15_000 });
    await closeAll();
    await button('检测设备').click();
    await dialogs.filter({ hasText: '检测到设备。' }).first().waitFor({ timeout: 15_000 });
    await closeAll();
    const times = [];
    for (let i = 0; i < runs; i++) {
      const before = await page.evaluate(() => [globalThis.__clicks.length, globalThis.__notices.length]);
      await button('读取参数').click();
      await dialogs.filter({ hasText: '读取完毕！' }).first().waitFor({ timeout: 5000 });
      const [click, notice] = await page.evaluate(([c, n]) =>
        [globalThis.__clicks[c], globalThis.__notices.slice(n).find((x) => x.text.includes('读取完毕！'))?.t], before);
      times.push(notice - click);
      await closeAll();
    }
    return times;
  } finally {
    await browser.close();
  }
}

// (c) the floor: the fake port alone, written to and read from in the page.
async function portRoundTrips(url) {
  const browser = await launch({ ports: [answeringPort] });
  try {
    await browser.page.goto(url);
    return await browser.page.evaluate(async (count) => {
      const [port] = await navigator.serial.getPorts();
      if (port.readable === null) await port.open({ baudRate: 9600, parity: 'odd' });
      const times = [];
      const reader = port.readable.getReader();
      const writer = port.writable.getWriter();
      for (let i = 0; i < count; i++) {
        const start = performance.now();
        await writer.write(new Uint8Array([0xf0, 0xcc, 0x0d]));
        let got = 0;
        while (got < 12) got += (await reader.read()).value.length;
        times.push(performance.now() - start);
      }
      return times;
    }, runs);
  } finally {
    await browser.close();
  }
}

const defaultSite = path.resolve(here, '../../build-web/site');
const sites = (process.env.MORVANE_WEB_SITE || defaultSite).split(':').filter(Boolean).map((dir) => path.resolve(dir));
const several = sites.length > 1;
const label = (dir) => (several ? `the page (${path.basename(dir)})` : 'the page');
const floorServer = await serveStatic(here);
const pageServers = await Promise.all(sites.map((dir) => serveStatic(dir)));
try {
  const pages = sites.map((dir, index) => ({ name: label(dir), dir, server: pageServers[index], page: true }));
  const entries = [...pages, { name: 'the floor page', server: floorServer, page: false }];
  for (const entry of entries) entry.byKind = portKinds.map(() => ({ cold: [], warm: [] }));
  for (let i = 0; i < runs; i++) {
    for (const [k, kind] of portKinds.entries()) {
      for (const entry of entries) {
        const { cold, warm } = await startUp(entry.server.url, { serviceWorker: entry.page, port: kind.port });
        entry.byKind[k].cold.push(cold);
        entry.byKind[k].warm.push(warm);
      }
    }
    process.stderr.write(`\r(a) run ${i + 1}/${runs}`);
  }
  process.stderr.write('\n');
  for (const entry of pages) {
    entry.sizes = await transferred(entry.server, entry.dir);
    entry.c = await pageRoundTrips(entry.server.url);
  }
  const floorC = await portRoundTrips(floorServer.url);
  const floor = entries.at(-1);

  const row = (cells) => `| ${cells.join(' | ')} |`;
  const writes = (entry, visit) => entry.steps[visit].map((m) => m.write);
  const out = [];
  if (several) out.push('sites:', ...pages.map((entry) => `- ${entry.name}: ${entry.dir}`), '');
  for (const [k, kind] of portKinds.entries()) {
    for (const entry of entries) entry.steps = entry.byKind[k];
    out.push(`(a) navigation start to the first F0 CC 0D written on a remembered port, ${kind.name}, medians of ${runs} runs`, '');
    out.push(row(['', 'first visit (fresh profile)', 'reload (cached, service worker in control)']), row(['---', '---', '---']));
    for (const entry of entries) {
      out.push(row([entry.name, ms(median(writes(entry, 'cold'))), ms(median(writes(entry, 'warm')))]));
    }
    for (const entry of pages) {
      const ratio = (visit) => (median(writes(entry, visit)) / median(writes(floor, visit))).toFixed(2);
      out.push(row([`**ratio ${several ? `${path.basename(entry.dir)} ` : 'page '}/ floor** (goal ≤ 1.3)`,
        `**${ratio('cold')}**`, `**${ratio('warm')}**`]));
    }
    out.push('');
    // On a busy machine the median moves with the load; the quartiles show by
    // how much.
    const quartiles = (values) => {
      const sorted = [...values].sort((a, b) => a - b);
      const at = (q) => sorted[Math.round(q * (sorted.length - 1))].toFixed(0);
      return `${at(0)} / ${at(0.25)} / ${at(0.75)} / ${at(1)} ms`;
    };
    out.push('Spread of the same (fastest / first quartile / third quartile / slowest run):', '');
    out.push(row(['', 'first visit', 'reload']), row(['---', '---', '---']));
    for (const entry of entries) {
      out.push(row([entry.name, quartiles(writes(entry, 'cold')), quartiles(writes(entry, 'warm'))]));
    }
    out.push('');
    out.push('Medians of the steps on the way (getPorts() called, first open(), F0 CC 0D written):', '');
    out.push(row(['', 'first visit', 'reload']), row(['---', '---', '---']));
    const path3 = (list) => ['getPorts', 'open', 'write'].map((k) => median(list.map((m) => m[k])).toFixed(0)).join(' / ') + ' ms';
    for (const entry of entries) out.push(row([entry.name, path3(entry.steps.cold), path3(entry.steps.warm)]));
    // (A build of the page from before it took its texts from the core has no such figure.)
    const texts = (list) => ms(median(list.map((m) => m.texts)));
    for (const entry of entries) {
      if (entry.steps.cold.every((m) => m.texts !== undefined)) {
        out.push(row([`${entry.name}: its texts put in`, texts(entry.steps.cold), texts(entry.steps.warm)]));
      }
    }
    out.push('');
    // A file counts where it had arrived before the first write in most runs.
    out.push('When the files had arrived that were there before the first write in most runs',
      '(responseEnd, medians; "/" is the page itself):', '');
    out.push(row(['', 'first visit', 'reload']), row(['---', '---', '---']));
    const arrivals = (list) => {
      const names = [...new Set(list.flatMap((m) => Object.keys(m.files)))];
      return names.map((name) => [name, list.map((m) => m.files[name]).filter((t) => t !== undefined)])
        .filter(([, times]) => times.length > list.length / 2)
        .map(([name, times]) => [name, median(times)])
        .sort((a, b) => a[1] - b[1])
        .map(([name, t]) => `${name} ${t.toFixed(0)}`).join(', ') + ' ms';
    };
    for (const entry of entries) out.push(row([entry.name, arrivals(entry.steps.cold), arrivals(entry.steps.warm)]));
    out.push('');
  }
  for (const entry of pages) {
    const { sizes } = entry;
    out.push(`(b) bytes ${entry.name} loads on a first visit, compressed as a static host serves them`, '');
    out.push(row(['file (requests: in full / in all)', 'raw', 'gzip -9', 'brotli 11']),
      row(['---', '---:', '---:', '---:']));
    for (const s of sizes) {
      out.push(row([`${s.pathname} (${s.full}/${s.requests})${s.apart ? ', apart' : ''}`,
        kib(s.raw), kib(s.gzip), kib(s.brotli)]));
    }
    const counted = sizes.filter((s) => !s.apart);
    const total = (key) => counted.reduce((sum, s) => sum + s[key], 0);
    out.push(row(['**total, each file once, help page and fonts apart** (goal ≤ 150 KiB)', `**${kib(total('raw'))}**`,
      `**${kib(total('gzip'))}**`, `**${kib(total('brotli'))}**`]));
    // A file sent in full more than once (none when the host's validators
    // work) counts each time here.
    const each = (key) => counted.reduce((sum, s) => sum + s[key] * s.full, 0);
    out.push(row(['total as sent in full here, help page and fonts apart', kib(each('raw')), kib(each('gzip')),
      kib(each('brotli'))]), '');
  }
  out.push(`(c) a read's round trip on a fake port that answers at once, medians of ${runs} runs`, '');
  out.push(row(['', 'median', 'min', 'max']), row(['---', '---:', '---:', '---:']));
  const line = (name, v) => row([name, ms(median(v)), ms(Math.min(...v)), ms(Math.max(...v))]);
  for (const entry of pages) out.push(line(`${entry.name}: click "读取参数" to "读取完毕！" shown`, entry.c));
  out.push(line('the fake port alone: F0 CC 0D written to 12 bytes read', floorC));
  for (const entry of pages) {
    out.push(row([`**${entry.name}'s stack adds**`, `**${ms(median(entry.c) - median(floorC))}**`, '', '']));
  }
  out.push('', `load average at the end: ${fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ')}`);
  console.log(out.join('\n'));
} finally {
  await floorServer.close();
  for (const server of pageServers) await server.close();
}
