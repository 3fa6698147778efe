// The main window as a user and a screen reader meet it on the page: by
// roles and accessible names only.
import assert from 'node:assert/strict';
import { setTimeout as delay } from 'node:timers/promises';

export const kWaitMs = 10_000;

// Polls `probe` until it returns something truthy; fails after `timeout` ms
// with `what` and the last value seen.
export async function until(probe, what, { timeout = kWaitMs, interval = 20 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${what}; last seen: ${JSON.stringify(last)}`);
    }
    await delay(interval);
  }
}

export const kApplicationTitle = 'Morvane电台参数设置程序';

export class MainWindow {
  constructor(page) {
    this.page = page;
    this.settings = page.getByRole('group', { name: '设置参数', exact: true });
    this.current = page.getByRole('group', { name: '当前参数', exact: true });
    this.port = this.settings.getByRole('combobox', { name: '串行端口：', exact: true });
    this.interfaceRate = this.settings.getByRole('combobox', { name: '接口速率：', exact: true });
    this.channelRate = this.settings.getByRole('combobox', { name: '信道速率：', exact: true });
    this.parity = this.settings.getByRole('combobox', { name: '校验格式：', exact: true });
    this.transmit = this.settings.getByRole('textbox', { name: '发射频点：', exact: true });
    this.receive = this.settings.getByRole('textbox', { name: '接收频点：', exact: true });
    this.lamp = page.getByRole('img', { name: /^(红灯|黄灯|绿灯)$/ });
    this.notices = page.getByRole('dialog');
  }

  button(caption) {
    return this.page.getByRole('button', { name: caption, exact: true });
  }

  get detect() { return this.button('检测设备'); }
  get read() { return this.button('读取参数'); }
  get write() { return this.button('写入参数'); }
  get activate() { return this.button('激    活'); }

  // The five read-only fields of 当前参数, in the window's order.
  displayField(label) {
    return this.current.getByRole('textbox', { name: label, exact: true });
  }

  async display() {
    const labels = ['接口速率：', '信道速率：', '校验格式：', '发射频点：', '接收频点：'];
    return Promise.all(labels.map((label) => this.displayField(label).inputValue()));
  }

  async waitForDisplay(expected) {
    await until(async () => {
      const shown = await this.display();
      return JSON.stringify(shown) === JSON.stringify(expected) && shown;
    }, `the display to show ${expected.join(' ')}`);
  }

  // "红灯", "黄灯" or "绿灯": the accessible name of the lamp's image now.
  async lampName() {
    for (const name of ['红灯', '黄灯', '绿灯']) {
      if (await this.page.getByRole('img', { name, exact: true }).count()) return name;
    }
    return null;
  }

  async waitForLamp(name, timeout = kWaitMs) {
    await this.page.getByRole('img', { name, exact: true }).waitFor({ state: 'attached', timeout });
  }

  // The open notice that shows `text` (the top one if several do).
  notice(text) {
    return this.notices.filter({ hasText: text }).last();
  }

  async waitForNotice(text, timeout = kWaitMs) {
    const notice = this.notice(text);
    await notice.waitFor({ state: 'visible', timeout });
    return notice;
  }

  // Waits for the notice, presses its only button, "确定", and waits for it to go.
  async closeNotice(text, timeout = kWaitMs) {
    const notice = await this.waitForNotice(text, timeout);
    const buttons = notice.getByRole('button');
    assert.equal(await buttons.count(), 1, `the notice "${text}" has one button`);
    const ok = notice.getByRole('button', { name: '确定', exact: true });
    await ok.click();
    await until(async () => (await this.notices.filter({ hasText: text }).count()) === 0 || 'gone',
      `the notice "${text}" to close`);
  }

  // The open dialogs as a screen reader meets them: the accessible name and
  // description that Chromium's accessibility tree gives each, in document
  // order.
  // Presses "检测设备", waits for the radio to be found and closes the
  // notices the detection raised, so that the radio's commands are enabled.
  async detectRadio() {
    await this.detect.click();
    await this.waitForNotice('检测到设备。', 15_000);
    await this.closeNotice('检测到设备。');
    while (await this.notices.filter({ hasText: '读取完毕！' }).count()) await this.closeNotice('读取完毕！');
  }

  // Waits for the question that shows `text`, presses `answer` ("确定" or
  // "取消") and waits for it to go. Returns the question's own text.
  async answerQuestion(text, answer) {
    const question = await this.waitForNotice(text);
    const asked = await question.getByRole('paragraph').innerText();
    await question.getByRole('button', { name: answer, exact: true }).click();
    await until(async () => (await this.notices.filter({ hasText: text }).count()) === 0 || 'gone',
      `the question "${text}" to close`);
    return asked;
  }

  // Replaces an entry's text by typing, as an operator does.
  async typeInto(entry, text) {
    await entry.click();
    await this.page.keyboard.press('Control+A');
    await this.page.keyboard.type(text);
    assert.equal(await entry.inputValue(), text);
  }

  async dialogsHeard() {
    const cdp = await this.page.context().newCDPSession(this.page);
    try {
      const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
      const { nodes } = await cdp.send('Accessibility.queryAXTree', { nodeId: root.nodeId, role: 'dialog' });
      return nodes.filter((node) => !node.ignored)
        .map((node) => ({ name: node.name?.value ?? '', description: node.description?.value ?? '' }));
    } finally {
      await cdp.detach();
    }
  }

  // Every notice shown since the page loaded, in order (texts as shown).
  async noticesShown() {
    return this.page.evaluate(() => globalThis.__notices.map((n) => n.text));
  }

  async portEntries() {
    return this.port.locator('option').allTextContents();
  }

  // Everything the fake Web Serial recorded since the page loaded.
  async serialLog() {
    return this.page.evaluate(() => globalThis.__fakeSerial.log);
  }

  async writes(port) {
    return (await this.serialLog()).filter((e) => e.op === 'write' && (port === undefined || e.port === port));
  }

  // Picks "添加串口…" in the port list by keyboard, as an operator does, so
  // that the page sees a real user action (the chooser needs one); every
  // entry passed on the way is selected in turn, as in a real list. Returns
  // once the page has asked for the chooser.
  async openChooserByKeyboard() {
    const asked = async () => (await this.serialLog()).filter((e) => e.op === 'requestPort').length;
    const before = await asked();
    const options = (await this.portEntries()).map((text) => text.trim());
    const target = options.indexOf('添加串口…');
    assert.ok(target >= 0, `"添加串口…" is in the list (${options.join(', ')})`);
    await this.port.focus();
    for (let step = 0; step <= options.length; step++) {
      const index = await this.port.evaluate((select) => select.selectedIndex);
      // From no selection the first key selects the first entry.
      const down = index === -1 || index < target || (index === target && target === 0);
      await this.page.keyboard.press(down ? 'ArrowDown' : 'ArrowUp');
      const landed = index === -1 ? 0 : index + (down ? 1 : -1);
      if (landed === target) {
        await until(async () => (await asked()) > before, 'the page to ask for the chooser');
        return;
      }
    }
    assert.fail('the page never asked for the chooser');
  }
}

export const hexBytes = (text) => text.split(/\s+/).filter(Boolean).map((b) => parseInt(b, 16));
