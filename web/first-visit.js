// The line below the window that tells a visitor with no port to start on
// how to begin. It is a status line, not a notice: it asks for nothing and
// goes once a port is chosen. Where the page cannot reach serial ports it
// says where it can, and that the simulated radio works all the same.

import { text } from './texts.js';

export function showFirstVisit(line, hasWebSerial) {
  // Web Serial is offered only to a page from https:// or localhost, whatever
  // the browser.
  const name = hasWebSerial ? 'first-visit-begin'
    : globalThis.isSecureContext ? 'first-visit-no-web-serial' : 'first-visit-not-secure';
  line.textContent = text(name);
  line.hidden = false;
}

export function endFirstVisit(line) {
  if (line.hidden) return;
  line.hidden = true;
  line.textContent = '';
}
