// Notices and the About dialog as modal <dialog>s. A notice has the
// message box's title (empty, the application title or the error title), its
// text and one button, "确定" (OK). The page cannot wait inside a notice as
// the window does: showing one returns at once, and what has to wait for OK
// is passed as `onClose`. A notice shown while another is open stands on top of it;
// while any is open the window behind takes no input.

import { fillTexts, text as pageText } from './texts.js';

const kSvg = 'http://www.w3.org/2000/svg';
let serial = 0;

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// The message box's error icon: a red disc with a white cross.
function errorIcon() {
  const svg = document.createElementNS(kSvg, 'svg');
  svg.setAttribute('viewBox', '0 0 32 32');
  svg.setAttribute('class', 'notice-icon');
  svg.setAttribute('aria-hidden', 'true');
  const disc = document.createElementNS(kSvg, 'circle');
  for (const [name, value] of [['cx', 16], ['cy', 16], ['r', 15], ['fill', '#d32f2f']]) disc.setAttribute(name, value);
  const cross = document.createElementNS(kSvg, 'path');
  for (const [name, value] of [['d', 'M10.5 10.5l11 11M21.5 10.5l-11 11'], ['stroke', '#fff'],
    ['stroke-width', '3'], ['stroke-linecap', 'round']]) cross.setAttribute(name, value);
  svg.append(disc, cross);
  return svg;
}

// Shows `dialog` modally; calls `onClose` once it has closed, however it was
// closed (its button, or Escape as a message box's close box).
function showModal(dialog, onClose) {
  dialog.setAttribute('aria-modal', 'true');
  dialog.addEventListener('close', () => {
    dialog.remove();
    onClose?.();
  }, { once: true });
  document.body.append(dialog);
  dialog.showModal();
}

// A message box as a <dialog>: its title, its text (with the error icon for
// an error) and one button for each of `answers` ([caption, returnValue]),
// which closes it with that value. Returns the dialog and its buttons.
function messageBox({ text, title, error = false, answers }) {
  const id = `notice-${++serial}`;
  const dialog = element('dialog', 'notice');
  const caption = element('div', 'caption', title);
  caption.id = `${id}-title`;
  const body = element('div', 'notice-body');
  if (error) body.append(errorIcon());
  const message = element('p', 'notice-text', text);
  message.id = `${id}-text`;
  body.append(message);
  // A screen reader says the title, as it says a message box's, then the
  // text; a notice without a title is named by its text.
  if (title) {
    dialog.setAttribute('aria-labelledby', caption.id);
    dialog.setAttribute('aria-describedby', message.id);
  } else {
    dialog.setAttribute('aria-labelledby', message.id);
  }
  const row = element('div', 'notice-buttons');
  const buttons = answers.map(([label, answer]) => {
    const button = element('button', 'notice-ok', label);
    button.type = 'button';
    button.addEventListener('click', () => dialog.close(answer));
    row.append(button);
    return button;
  });
  dialog.append(caption, body, row);
  return { dialog, buttons };
}

export function showNotice({ text, title = '', error = false, onClose }) {
  const { dialog, buttons: [ok] } = messageBox({ text, title, error, answers: [[pageText('button-ok'), '']] });
  showModal(dialog, onClose);
  ok.focus();
}

// A question with "确定" and "取消", made like a notice; `onYes` runs once
// it has closed by "确定". Escape is "取消". "取消" has the focus, so that a
// key pressed out of habit changes nothing.
export function askQuestion({ text, title = '', onYes }) {
  const { dialog, buttons: [, no] } = messageBox({
    text, title, answers: [[pageText('button-ok'), 'yes'], [pageText('button-cancel'), '']],
  });
  showModal(dialog, () => {
    if (dialog.returnValue === 'yes') onYes();
  });
  no.focus();
}

// The About dialog, made afresh from its template each time.
export function showAbout() {
  const template = document.getElementById('about-template');
  const dialog = template.content.firstElementChild.cloneNode(true);
  fillTexts(dialog);
  dialog.querySelector('.about-ok').addEventListener('click', () => dialog.close());
  showModal(dialog);
  dialog.querySelector('.about-ok').focus();
}
