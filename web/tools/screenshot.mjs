// Makes docs/web.png: the page after a read of its simulated radio, taken by
// Debian's Chromium, headless, in a new empty profile, driven by
// playwright-core (the one that tests/web installs: npm ci in tests/web).
// With --log, docs/web-log.png: the same, with "帧记录" opened below the window.
// With --phone, docs/web-phone.png: the same on a phone as Chromium emulates
// one (touch, Chrome on Android), upright at 390 x 844 (the whole page) and
// on its side at 844 x 390 (the screen), side by side.
//
//   node web/tools/screenshot.mjs [--site build-web/site] [--out docs/web.png]
//   node web/tools/screenshot.mjs --log [--out docs/web-log.png]
//   node web/tools/screenshot.mjs --phone [--out docs/web-phone.png]
//
// The page is served from this machine; the operator's steps are those of
// the README: choose "模拟电台", "检测设备", close the notices, "读取参数",
// close "读取完毕！". The picture is the window's client area, 400 x 394.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { serveSite } from './static-server.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { values: args } = parseArgs({
  options: {
    site: { type: 'string', default: path.join(repo, 'build-web/site') },
    out: { type: 'string' },
    log: { type: 'boolean', default: false },
    phone: { type: 'boolean', default: false },
  },
});

let chromium;
try {
  ({ chromium } = createRequire(path.join(repo, 'tests/web/package.json'))('playwright-core'));
} catch {
  console.error('screenshot: playwright-core is missing (npm ci in tests/web installs it)');
  process.exit(1);
}

args.out ??= path.join(repo, `docs/${args.phone ? 'web-phone' : args.log ? 'web-log' : 'web'}.png`);

const kAndroidChrome = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) '
  + 'Chrome/148.0.0.0 Mobile Safari/537.36';
const phone = (width, height) => ({
  viewport: { width, height }, deviceScaleFactor: 2, hasTouch: true, isMobile: true, userAgent: kAndroidChrome,
});

const server = await serveSite(args.site, 0);
const url = `http://localhost:${server.address().port}/`;

// Runs `take(page)` on the page in a fresh profile with `options`, after
// the operator's steps; returns what `take` returns.
async function afterARead(options, take) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'morvane-web-screenshot-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    deviceScaleFactor: 1,
    locale: 'zh-CN',
    ...options,
  });
  try {
    const page = context.pages()[0] ?? await context.newPage();
    await page.goto(url);
    const notice = (text) => page.getByRole('dialog', { name: text, exact: true });
    const close = async (text) => {
      await notice(text).getByRole('button', { name: '确定', exact: true }).click();
      await notice(text).waitFor({ state: 'detached' });
    };
    await page.getByRole('combobox', { name: '串行端口：', exact: true }).selectOption('模拟电台');
    await page.getByRole('button', { name: '检测设备', exact: true }).click();
    // The search's read poll is answered first, then the handshake.
    await notice('检测到设备。').waitFor({ timeout: 30_000 });
    await close('检测到设备。');
    await close('读取完毕！');
    await page.getByRole('button', { name: '读取参数', exact: true }).click();
    await close('读取完毕！');
    await page.waitForFunction(() => document.getElementById('Text7').value !== '');
    return await take(page);
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

try {
  if (args.phone) {
    const upright = await afterARead(phone(390, 844), (page) => page.screenshot({ fullPage: true }));
    const onItsSide = await afterARead(phone(844, 390), (page) => page.screenshot());
    // The two side by side, each at its size in CSS pixels, on a page of their own.
    const picture = (png, width) =>
      `<img src="data:image/png;base64,${png.toString('base64')}" width="${width}" style="outline:1px solid #999">`;
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
    try {
      const page = await browser.newPage({ viewport: { width: 1300, height: 900 }, deviceScaleFactor: 1 });
      await page.setContent(`<body style="margin:0;background:#fff"><div id="both" style="display:flex;gap:24px;
        align-items:flex-start;padding:16px;width:max-content">${picture(upright, 390)}${picture(onItsSide, 844)}`
        + '</div></body>');
      await page.locator('#both img').evaluateAll((images) => Promise.all(images.map((img) => img.decode())));
      await page.locator('#both').screenshot({ path: args.out });
    } finally {
      await browser.close();
    }
  } else if (args.log) {
    await afterARead({ viewport: { width: 480, height: 760 } }, async (page) => {
      await page.getByRole('button', { name: '帧记录', exact: true }).click();
      await page.locator('#FrameLog .frame-log-lines').filter({ hasText: '<-' }).waitFor();
      // The window, the strip below it and the panel, from the window's corner.
      const top = await page.locator('#Form1').boundingBox();
      const bottom = await page.locator('#FrameLog').boundingBox();
      await page.screenshot({
        path: args.out,
        clip: { x: top.x, y: top.y, width: Math.max(top.width, bottom.width), height: bottom.y + bottom.height - top.y },
      });
    });
  } else {
    await afterARead({ viewport: { width: 480, height: 460 } }, (page) => page.locator('#Form1').screenshot({ path: args.out }));
  }
  console.log(`screenshot: ${args.out}`);
} finally {
  server.close();
}
