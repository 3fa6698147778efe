// The line below the window. On a first visit, with no port to start on, it
// tells the visitor how to begin; where the page cannot reach serial ports
// it says which browsers on the visitor's platform can, and that the
// simulated radio works all the same. For a Bluetooth serial adapter it says
// once that the adapter, not the page, sets the line. It is a status line,
// not a notice: it asks for nothing.

import { text } from './texts.js';

// The visitor's platform, from the user agent, only to choose the words:
// whether Web Serial is there is tested by feature. An iPad asks for the
// desktop site in a Mac's words, but has a touch screen.
function platform() {
  const agent = navigator.userAgent;
  if (/\bAndroid\b/.test(agent)) return 'android';
  if (/\b(iPhone|iPad|iPod)\b/.test(agent) || (/\bMacintosh\b/.test(agent) && navigator.maxTouchPoints > 1)) {
    return 'ios';
  }
  return 'desktop';
}

export function showFirstVisit(line, hasWebSerial) {
  const where = platform();
  if (hasWebSerial) {
    // Chrome on Android reached only Bluetooth ports before it reached USB ones.
    show(line, text(where === 'android' ? 'first-visit-begin-android' : 'first-visit-begin'));
  } else if (where === 'ios') {
    show(line, text('first-visit-ios'));
  } else {
    // Web Serial is offered only to a page from https:// or localhost,
    // whatever the browser.
    const browsers = text(where === 'android' ? 'first-visit-browsers-android' : 'first-visit-browsers');
    show(line, text(globalThis.isSecureContext ? 'first-visit-no-web-serial' : 'first-visit-not-secure', { browsers }));
  }
}

export function endFirstVisit(line) {
  if (line.hidden) return;
  line.hidden = true;
  line.textContent = '';
}

// A Bluetooth serial adapter was chosen: its own settings fix the line,
// which the search cannot change.
export function showBluetoothLine(line) {
  show(line, text('bluetooth-port-line'));
}

function show(line, words) {
  line.textContent = words;
  line.hidden = false;
}
