// Debian's Chromium, headless, driven by playwright-core: a fresh, empty
// profile per test, the fake Web Serial put in before the page's scripts,
// and a record of every notice the page shows.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { chromiumPath } from './env.js';
import { fakeSerialInit } from './fake-serial.js';
import { defaultDevice } from './phone.js';
import { SerialHost } from './serial-host.js';

export const chromiumArgs = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// Records every modal dialog the page opens (a <dialog> that becomes open,
// or an element of role dialog or alertdialog that appears), with its text,
// in window.__notices. Dialogs that stay open are recorded once.
export function noticeRecorderInit() {
  const shown = [];
  const open = new Set();
  const selector = 'dialog, [role="dialog"], [role="alertdialog"]';
  const isOpen = (el) => (el.localName === 'dialog' ? el.open : el.isConnected && el.checkVisibility());
  const scan = () => {
    if (!document.documentElement) return;
    const now = new Set([...document.querySelectorAll(selector)].filter(isOpen));
    for (const el of now) {
      if (!open.has(el)) shown.push({ t: performance.now(), text: el.innerText.trim() });
    }
    open.clear();
    for (const el of now) open.add(el);
  };
  new MutationObserver(scan).observe(document, {
    subtree: true, childList: true, characterData: true, attributes: true,
    attributeFilter: ['open', 'hidden', 'style', 'class', 'role', 'aria-hidden'],
  });
  Object.defineProperty(globalThis, '__notices', { value: shown, enumerable: false });
}

// Starts Chromium with an empty profile. `ports`: the fake ports the page
// finds (port descriptions for fakeSerialInit); `radios`: { portId: SimRadio } behind
// "host" ports; `recordNotices`: false leaves out the record of notices
// (bench/web.sh's timings, which it would weigh on); `args`: Chromium's
// command-line switches besides the usual ones; `locale`: the browser's
// language, Chinese unless a case asks for another; `device`: the context's
// viewport, touch and user agent (a phone, lib/phone.js), a desktop's 800 x
// 600 unless a case or MORVANE_WEB_PHONE asks for another.
export async function launch({ ports = [], radios = {}, recordNotices = true, args = [], locale = 'zh-CN',
  device = defaultDevice() } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-web-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath(),
    headless: true,
    args: [...chromiumArgs, ...args],
    viewport: { width: 800, height: 600 },
    locale,
    ...device,
  });
  const host = new SerialHost();
  for (const [id, radio] of Object.entries(radios)) host.addRadioPort(id, radio);
  await host.attach(context);
  await context.addInitScript(fakeSerialInit, { ports });
  if (recordNotices) await context.addInitScript(noticeRecorderInit);
  const page = context.pages()[0] ?? await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console error: ${message.text()}`);
  });
  return {
    context,
    page,
    host,
    problems,
    async close() {
      await context.close().catch(() => {});
      await host.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}
