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
