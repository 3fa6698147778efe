// One case against the real page: the site served by a static server of the
// file's own, a fresh Chromium profile, fake serial ports and the simulated
// radios behind them. On failure it prints what the page, the fake ports
// and the radios went through.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { launch } from './browser.js';
import { missingForBrowserTests, siteDir } from './env.js';
import { MainWindow } from './page-model.js';
import { serveStatic } from './server.js';

export const skipReason = () => missingForBrowserTests() ?? false;

// A USB serial adapter this site has been granted, behind which `backend`
// answers ("host": the simulated radio given for the same id).
export const adapter = (id, usbVendorId, usbProductId, backend = 'host', granted = true) =>
  ({ id, usbVendorId, usbProductId, backend, granted });
export const ch340 = (backend = 'host', id = 'ch340') => adapter(id, 0x1a86, 0x7523, backend);
export const kCh340Entry = '串口1 (1a86:7523)';

// Serves the site for the cases of one file; returns a getter of its URL.
export function serveSite() {
  let server;
  before(async () => { server = await serveStatic(siteDir()); });
  after(async () => { await server?.close(); });
  return () => server;
}

// Runs `body({ page, win, browser, radios })` on the page loaded from
// `server` (at `query`, such as "?lang=en"); stops the browser and the radios
// however it ends. `args`: Chromium's switches besides the usual ones;
// `locale`: the browser's language (zh-CN); `device`: a phone's viewport,
// touch and user agent (lib/phone.js).
export async function onPage(server, { ports = [], radios = {}, goto = true, args = [], locale, query = '', device } = {},
  body) {
  const browser = await launch({ ports, radios, args, locale, device });
  const { page } = browser;
  const win = new MainWindow(page);
  try {
    if (goto) await page.goto(server.url + query);
    await body({ page, win, browser, radios });
    assert.deepEqual(browser.problems.filter((p) => p.startsWith('page error')), [], 'no uncaught error in the page');
  } catch (error) {
    await report(browser, radios).catch(() => {});
    throw error;
  } finally {
    await browser.close();
    for (const radio of Object.values(radios)) await radio.stop();
  }
}

async function report(browser, radios) {
  const lines = ['--- what the page went through ---', ...browser.problems];
  const state = await browser.page.evaluate(() => ({
    notices: globalThis.__notices?.map((n) => `${n.t.toFixed(0)} ms: ${n.text.replace(/\s+/g, ' ')}`),
    serial: globalThis.__fakeSerial?.log.slice(-60).map((e) => `${e.t.toFixed(0)} ms: ${JSON.stringify(e)}`),
  })).catch(() => ({}));
  lines.push('notices:', ...(state.notices ?? ['(none)']), 'fake serial (last 60):', ...(state.serial ?? ['(none)']));
  for (const [id, radio] of Object.entries(radios)) lines.push(`radio ${id}:`, ...radio.log.slice(-40));
  console.error(lines.join('\n'));
}

// The notices among `shown` (texts as the page showed them, title and button
// included) that carry one of `texts`, as those texts, in order; anything
// else as "other: ...".
export function noticeKinds(shown, texts) {
  return shown.map((text) => texts.find((known) => text.includes(known)) ?? `other: ${text.replace(/\s+/g, ' ')}`);
}
