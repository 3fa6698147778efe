// Phones as Chromium emulates them: the viewport in CSS pixels, three device
// pixels to one, touch, a mobile viewport and Chrome on Android's user agent.

export const androidChrome = (version = 148) =>
  `Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/${version}.0.0.0 `
  + 'Mobile Safari/537.36';

// The browser context's options for a phone showing `width` x `height`.
export const phone = (width, height, userAgent = androidChrome()) =>
  ({ viewport: { width, height }, deviceScaleFactor: 3, hasTouch: true, isMobile: true, userAgent });

// MORVANE_WEB_PHONE=1 runs every case on a phone held upright (390 x 844).
export const defaultDevice = () => (process.env.MORVANE_WEB_PHONE ? phone(390, 844) : {});

// What a finger meets now, against the least target and text sizes: the controls of the top open dialog, or of the
// page when none is open. Returns every fault found, as text.
export const touchFaults = (page, { target, smallest }) => page.evaluate(({ target, smallest }) => {
  const found = [];
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const name = (el) => el.id || el.getAttribute('aria-label') || el.textContent.trim() || el.localName;
  const dialogs = [...document.querySelectorAll('dialog')].filter((d) => d.open);
  const scope = dialogs.at(-1) ?? document.body;
  const within = (el) => scope.contains(el) && (scope !== document.body || !el.closest('dialog'));
  const controls = [...document.querySelectorAll('button, select, input:not([type="file"])')]
    .filter((el) => within(el) && shown(el));
  const texts = [...document.querySelectorAll('label, .unit, legend')].filter((el) => within(el) && shown(el));
  const box = (el) => el.getBoundingClientRect();
  for (const el of controls) {
    const { width, height } = box(el);
    if (width < target || height < target) found.push(`${name(el)} is ${width} x ${height}`);
  }
  // No two controls touch; no text stands on a control.
  const pieces = [...controls, ...texts];
  for (let i = 0; i < pieces.length; i++) {
    for (let j = i + 1; j < pieces.length; j++) {
      const a = box(pieces[i]);
      const b = box(pieces[j]);
      const apart = a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top;
      const across = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const down = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      const bothControls = i < controls.length && j < controls.length;
      if (bothControls ? !apart : across > 0 && down > 0) found.push(`${name(pieces[i])} meets ${name(pieces[j])}`);
    }
  }
  for (const el of [scope, ...scope.querySelectorAll('*')]) {
    if (!within(el) || !shown(el) || el.localName === 'option') continue;
    const { left, right } = box(el);
    if (left < -0.5 || right > innerWidth + 0.5) found.push(`${name(el)} reaches ${left}..${right} of ${innerWidth}`);
    const ownText = [...el.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.data.trim());
    const size = parseFloat(getComputedStyle(el).fontSize);
    if (ownText && size < smallest) found.push(`${name(el)} has text at ${size} px`);
  }
  if (document.scrollingElement.scrollWidth > innerWidth) found.push('the page scrolls sideways');
  const lines = document.querySelector('[role="log"]');
  if (lines && shown(lines) && lines.scrollWidth > lines.clientWidth) found.push('the frame log\'s lines are cut off');
  return found;
}, { target, smallest });
