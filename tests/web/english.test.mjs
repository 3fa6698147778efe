// The page in English: for a browser whose first language the page has is English, or
// with ?lang=en in its address, every text is the English one, notices and
// help page included; ?lang=zh keeps the Chinese page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { describe, test } from 'node:test';
import { until } from './lib/page-model.js';
import { SimRadio } from './lib/radio.js';
import { ch340, onPage, serveSite, skipReason } from './lib/page-rig.js';
import { expectStartUp } from './lib/startup.js';

const kHan = /\p{Script=Han}|[\u3000-\u303f\uff00-\uffef]/u;

// Every text on the page a person or a screen reader meets: the text of
// every element (a template's included), the accessible names given in
// attributes, and the title.
const pageWords = (page) => page.evaluate(() => {
  const words = [document.title];
  const walk = (root) => {
    for (const element of root.querySelectorAll('*')) {
      for (const node of element.childNodes) if (node.nodeType === Node.TEXT_NODE) words.push(node.data);
      for (const name of ['aria-label', 'alt', 'title', 'placeholder']) {
        if (element.hasAttribute(name)) words.push(element.getAttribute(name));
      }
      if (element.localName === 'template') walk(element.content);
    }
  };
  walk(document.body);
  return words.map((word) => word.trim()).filter(Boolean);
});

// The elements under `locator` that name a text of the table (data-text)
// but show none, by that name: a name the table does not have.
const textsMissing = (locator) => locator.evaluate((root) => [...root.querySelectorAll('[data-text]')]
  .filter((element) => !element.textContent.trim()).map((element) => element.getAttribute('data-text')));

// The help page that "帮    助" (Help) opens, once it has loaded.
async function openHelp(page, browser, caption) {
  const [help] = await Promise.all([browser.context.waitForEvent('page'),
    page.getByRole('button', { name: caption, exact: true }).click()]);
  await help.waitForLoadState();
  return help;
}

describe('the page in English', { skip: skipReason() }, () => {
  const server = serveSite();

  test('an English browser gets the window, its notices and its tools in English', async () => {
    const radio = await SimRadio.start(['--rate', '9600', '--parity', 'O', '--channel', '4800',
      '--tx', '433500', '--rx', '434000']);
    await onPage(server(), { ports: [ch340()], radios: { ch340: radio }, locale: 'en-US' }, async ({ page, win }) => {
      await expectStartUp(win, 'ch340');
      assert.equal(await page.title(), 'Morvane Radio Setup');
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
      const words = await pageWords(page);
      assert.deepEqual(words.filter((word) => kHan.test(word)), [], 'no Chinese text on the page');
      assert.deepEqual(await textsMissing(page.locator('body')), [], 'every element that names a text shows it');

      const settings = page.getByRole('group', { name: 'New parameters', exact: true });
      const current = page.getByRole('group', { name: 'Current parameters', exact: true });
      const list = (name) => settings.getByRole('combobox', { name, exact: true });
      assert.deepEqual((await list('Port:').locator('option').allTextContents()).map((e) => e.trim()),
        ['Port 1 (1a86:7523)', 'Add port…', 'Simulated radio']);
      for (const name of ['Baud rate:', 'Air rate:']) {
        assert.deepEqual(await list(name).locator('option').allTextContents(), ['1200', '2400', '4800', '9600']);
      }
      assert.deepEqual(await list('Parity:').locator('option').allTextContents(), ['None', 'Odd', 'Even']);
      for (const name of ['TX freq.:', 'RX freq.:']) {
        assert.equal(await settings.getByRole('textbox', { name, exact: true }).inputValue(), '227000');
      }
      const labels = ['Baud rate:', 'Air rate:', 'Parity:', 'TX freq.:', 'RX freq.:'];
      const display = () => Promise.all(labels.map((name) => current.getByRole('textbox', { name, exact: true })
        .inputValue()));
      assert.deepEqual(await display(), ['', '', '', '', '']);
      const button = (name) => page.getByRole('button', { name, exact: true });
      for (const name of ['Detect', 'Read', 'Write', 'Activate', 'Help', 'About', 'Save profile…', 'Load profile…',
        'Frame log']) {
        assert.equal(await button(name).count(), 1, `a button "${name}"`);
      }
      await page.getByRole('img', { name: 'Red light', exact: true }).waitFor();

      // A detection, its notices and the display they fill.
      const dialog = (name) => page.getByRole('dialog', { name, exact: true });
      const close = async (name) => {
        await dialog(name).getByRole('button', { name: 'OK', exact: true }).click();
        await dialog(name).waitFor({ state: 'detached' });
      };
      await button('Detect').click();
      await dialog('Radio detected.').waitFor({ timeout: 15_000 });
      await page.getByRole('img', { name: 'Green light', exact: true }).waitFor();
      await close('Radio detected.');
      await close('Parameters read.');
      await until(async () => (await display()).join(' ') === '9600 4800 Odd 433500 434000', 'the display filled');

      // A profile refused says why in English.
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), button('Load profile…').click()]);
      await chooser.setFiles({ name: 'far.json', mimeType: 'application/json', buffer: Buffer.from(
        `${JSON.stringify({ channel_rate: 4800, device: null, interface_rate: 9600, ok: true, parity: 'odd',
          port: 'Port 1', rx_khz: 434000, settings: '9600,O,8,1', tx_khz: 1234567 })}\n`) });
      await close('“TX frequency” (tx_khz) must be between 100000 and 999999 kHz.');

      // The frame log names the port in one word, and its download is headed in English.
      await button('Frame log').click();
      const panel = page.getByRole('region', { name: 'Frame log', exact: true });
      const shown = await panel.getByRole('log').textContent();
      assert.match(shown, /^ *\d+\.\d Port1 -> 4800,N,8,1 F0 CC 0D$/m);
      const [download] = await Promise.all([page.waitForEvent('download'),
        panel.getByRole('button', { name: 'Download', exact: true }).click()]);
      assert.match(download.suggestedFilename(), /^frame-log-\d{8}-\d{6}\.txt$/);
      const header = fs.readFileSync(await download.path(), 'utf8').split('\n').filter((l) => l.startsWith('#'));
      assert.deepEqual(header.map((l) => l.replace(/:.*/s, '')),
        ['# Morvane Radio Setup frame log', '# Version', '# Browser', '# Page loaded', '# Downloaded']);

      await button('About').click();
      const about = dialog('About');
      await about.getByText('Morvane Radio Setup', { exact: true }).waitFor();
      assert.deepEqual(await textsMissing(about), [], 'every line of the About box shows its text');
      await about.getByRole('button', { name: 'OK', exact: true }).click();
      await about.waitFor({ state: 'detached' });
    });
  });

  // The first of the browser's languages that the page has decides.
  const kBrowserLists = [
    { languages: ['de-DE', 'en-US', 'zh-CN'], lang: 'en', detect: 'Detect' },
    { languages: ['de-DE', 'zh-TW', 'en-US'], lang: 'zh-CN', detect: '检测设备' },
    { languages: ['de-DE', 'fr-FR'], lang: 'zh-CN', detect: '检测设备' },
  ];
  for (const { languages, lang, detect } of kBrowserLists) {
    test(`a browser listing ${languages.join(', ')} gets the page in ${lang}`, async () => {
      await onPage(server(), { goto: false }, async ({ page }) => {
        await page.addInitScript((list) => {
          Object.defineProperty(Navigator.prototype, 'languages', { get: () => list });
        }, languages);
        await page.goto(server().url);
        await page.getByRole('button', { name: detect, exact: true }).waitFor();
        assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
      });
    });
  }

  const kOverrides = [
    { locale: 'en-US', query: '?lang=zh', lang: 'zh-CN', title: 'Morvane电台参数设置软件', detect: '检测设备',
      help: '帮    助', helpHeading: '选择串口或模拟电台', helpError: ['错误：', '调用浏览器错误！', '确定'] },
    { locale: 'zh-CN', query: '?lang=en', lang: 'en', title: 'Morvane Radio Setup', detect: 'Detect',
      help: 'Help', helpHeading: 'Choosing a port or the simulated radio',
      helpError: ['Error', 'Could not open the help page.', 'OK'] },
  ];
  for (const { locale, query, lang, title, detect, help, helpHeading, helpError } of kOverrides) {
    test(`a ${locale} browser at ${query} gets the page, its help page and the help error in ${lang}`, async () => {
      await onPage(server(), { locale, query }, async ({ page, browser }) => {
        await page.getByRole('button', { name: detect, exact: true }).waitFor();
        assert.equal(await page.title(), title);
        assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
        assert.equal((await pageWords(page)).some((word) => kHan.test(word)), lang !== 'en');

        const helpPage = await openHelp(page, browser, help);
        assert.equal(await helpPage.evaluate(() => document.documentElement.lang), lang);
        assert.equal(await helpPage.getByRole('heading', { level: 2 }).first().innerText(), helpHeading);
        if (lang === 'en') {
          // The page's own part, up to the program's, is all English.
          const ownPart = await helpPage.evaluate(() => {
            const range = document.createRange();
            range.setStartBefore(document.body.firstChild);
            const program = document.getElementById('program');
            if (program) range.setEndBefore(program); else range.setEndAfter(document.body.lastChild);
            return range.toString();
          });
          assert.ok(ownPart.includes('“Add port…”') && ownPart.includes('Save profile…'), 'it names the page\'s controls');
          assert.equal(kHan.test(ownPart) || kHan.test(await helpPage.title()), false, 'no Chinese in the page\'s part');
        }

        // A browser that opens no tab: the help error, titled as an error.
        await page.evaluate(() => { window.open = () => null; });
        await page.getByRole('button', { name: help, exact: true }).click();
        const [errorTitle, errorText, ok] = helpError;
        const notice = page.getByRole('dialog', { name: errorTitle, exact: true });
        await notice.waitFor();
        assert.equal(await notice.getByRole('paragraph').innerText(), errorText);
        await notice.getByRole('button', { name: ok, exact: true }).click();
        await notice.waitFor({ state: 'detached' });
      });
    });
  }
});
