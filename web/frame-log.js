// The frame log, "帧记录": every frame the port sent and every piece it
// received, a line each, as the core's frame trace writes them (the lines of
// the command line's --trace). The last kKeptLines of the visit are kept,
// also while the panel is hidden; the panel shows them all when it opens and
// then takes new ones a batch per frame drawn. "下载" saves them as a text
// file headed with the page's version, the browser and a note for each
// Bluetooth adapter used; "清除" empties it.

import { download } from './download.js';
import { text } from './texts.js';

const kKeptLines = 10_000;
const kBlockLines = 200;
// Put in when the site is assembled: the program's version and the site's
// own, made from its files' contents (tools/assemble-site.mjs).
const kProgramVersion = '@PROGRAM_VERSION@';
const kSiteVersion = '@SITE_VERSION@';

const pad = (n) => String(n).padStart(2, '0');
const fileTime = (date) => `${date.getFullYear()}${pad(date.getMonth() + 1)}${pad(date.getDate())}`
  + `-${pad(date.getHours())}${pad(date.getMinutes())}${pad(date.getSeconds())}`;

export class FrameLog {
  #lines = [];   // kept from #first on; trimmed now and then, not per line
  #first = 0;
  #unshown = 0;  // lines recorded since the panel was last brought up to date
  #drawing = 0;  // the animation frame asked for, or 0
  #toggle;
  #panel;
  #list;
  // The panel's lines, oldest first, in blocks of up to kBlockLines: the
  // browser lays out only the blocks in view, and a batch changes the last
  // block and the first, never the rest.
  #blocks = [];  // { element, text (its Text node), count }
  #shown = 0;    // lines in the blocks
  #notes;        // the panel's notes above the lines
  #noted = new Set();  // the ports noted, as the log names them

  // `toggle`: the button that shows and hides `panel`, which holds the
  // buttons "下载" and "清除" and the list of lines.
  constructor({ toggle, panel }) {
    this.#toggle = toggle;
    this.#panel = panel;
    this.#list = panel.querySelector('.frame-log-lines');
    this.#notes = panel.querySelector('.frame-log-notes');
    toggle.addEventListener('click', () => this.#show(this.#panel.hidden));
    panel.querySelector('.frame-log-download').addEventListener('click', () => this.#download());
    panel.querySelector('.frame-log-clear').addEventListener('click', () => this.#clear());
  }

  // `port` (named as the log names it) is a Bluetooth serial adapter, whose
  // own settings fix the line whatever settings its lines show: noted once,
  // above the lines and in the downloaded file's header.
  noteBluetooth(port) {
    if (this.#noted.has(port)) return;
    this.#noted.add(port);
    const note = document.createElement('p');
    note.textContent = text('frame-log-bluetooth', { port });
    this.#notes.append(note);
    this.#notes.hidden = false;
  }

  get #count() { return this.#lines.length - this.#first; }

  // One line of the frame trace.
  record(line) {
    this.#lines.push(line);
    if (this.#count > kKeptLines) {
      this.#first++;
      if (this.#first >= kKeptLines) {
        this.#lines = this.#lines.slice(this.#first);
        this.#first = 0;
      }
    }
    this.#unshown++;
    if (!this.#panel.hidden && !this.#drawing) this.#drawing = requestAnimationFrame(() => this.#draw());
  }

  #kept() { return this.#lines.slice(this.#first); }

  #show(shown) {
    this.#panel.hidden = !shown;
    this.#toggle.setAttribute('aria-expanded', String(shown));
    cancelAnimationFrame(this.#drawing);
    this.#drawing = 0;
    // A hidden panel holds no lines: they are drawn afresh when it opens.
    this.#empty();
    this.#unshown = this.#count;
    if (shown) this.#draw();
  }

  #draw() {
    this.#drawing = 0;
    const list = this.#list;
    const atEnd = list.scrollTop + list.clientHeight >= list.scrollHeight - 2;
    const count = Math.min(this.#unshown, this.#count);
    this.#unshown = 0;
    if (count === 0) return;
    this.#append(this.#lines.slice(this.#lines.length - count));
    this.#drop(this.#shown - this.#count);
    if (atEnd) list.scrollTop = list.scrollHeight;
  }

  #append(lines) {
    for (let from = 0; from < lines.length;) {
      let last = this.#blocks.at(-1);
      if (!last || last.count === kBlockLines) {
        const element = document.createElement('div');
        const text = element.appendChild(document.createTextNode(''));
        last = { element, text, count: 0 };
        this.#blocks.push(last);
        this.#list.append(element);
      }
      const taken = lines.slice(from, from + kBlockLines - last.count);
      last.text.appendData(`${taken.join('\n')}\n`);
      this.#resize(last, last.count + taken.length);
      from += taken.length;
    }
    this.#shown += lines.length;
  }

  // Removes the oldest `count` lines from the panel.
  #drop(count) {
    this.#shown -= Math.max(count, 0);
    while (count > 0) {
      const first = this.#blocks[0];
      if (first.count <= count) {
        first.element.remove();
        this.#blocks.shift();
        count -= first.count;
        continue;
      }
      let end = 0;
      for (let n = 0; n < count; n++) end = first.text.data.indexOf('\n', end) + 1;
      first.text.deleteData(0, end);
      this.#resize(first, first.count - count);
      count = 0;
    }
  }

  // A block out of view is not laid out: its height comes from its count.
  #resize(block, count) {
    block.count = count;
    block.element.style.setProperty('--lines', count);
  }

  #empty() {
    this.#list.replaceChildren();
    this.#blocks = [];
    this.#shown = 0;
  }

  #clear() {
    this.#lines = [];
    this.#first = 0;
    this.#unshown = 0;
    this.#empty();
  }

  #download() {
    const now = new Date();
    const header = [
      text('frame-log-title'),
      text('frame-log-version', { program: kProgramVersion, site: kSiteVersion }),
      text('frame-log-browser', { browser: navigator.userAgent }),
      text('frame-log-loaded', { time: new Date(performance.timeOrigin).toISOString() }),
      text('frame-log-downloaded', { time: now.toISOString() }),
      ...[...this.#noted].map((port) => text('frame-log-bluetooth', { port })),
    ].map((line) => `# ${line}`);
    const blob = new Blob([[...header, ...this.#kept()].join('\n') + '\n'], { type: 'text/plain;charset=utf-8' });
    download(blob, text('frame-log-file-name', { time: fileTime(now) }));
  }
}
