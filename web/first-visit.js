// The line below the window that tells a visitor with no port to start on
// how to begin. It is a status line, not a notice: it asks for nothing and
// goes once a port is chosen. Where the page cannot reach serial ports it
// says where it can, and that the simulated radio works all the same.

const kBegin = '请在“串行端口：”中选择“添加串口…”，选中电台所接的串口适配器；没有电台时可选“模拟电台”试用。';
const kNoWebSerial = '此浏览器不能使用串口，连接电台请用 Chrome 或 Edge（97 及以上版本）。“模拟电台”仍可使用。';
// Web Serial is offered only to a page from https:// or localhost, whatever
// the browser.
const kNotSecure = '串口只能在 Chrome 或 Edge（97 及以上版本）中、从 https:// 地址打开的网页里使用。“模拟电台”仍可使用。';

export function showFirstVisit(line, hasWebSerial) {
  line.textContent = hasWebSerial ? kBegin : globalThis.isSecureContext ? kNoWebSerial : kNotSecure;
  line.hidden = false;
}

export function endFirstVisit(line) {
  if (line.hidden) return;
  line.hidden = true;
  line.textContent = '';
}
