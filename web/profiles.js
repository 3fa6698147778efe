// "保存配置…" and "载入配置…": the radio on display saved as a profile file,
// and a profile file, chosen or dropped on the page, loaded into 设置参数.
// The core makes the file's line and judges a file; this only moves files.

import { download } from './download.js';

function parseJson(line) {
  try {
    return JSON.parse(line);
  } catch {
    return undefined;
  }
}

const carriesFiles = (event) => event.dataTransfer?.types.includes('Files') ?? false;

export class ProfileTools {
  #page;
  #core;
  #save;
  #onNotStarted;

  // `save` and `load` are the two buttons, `input` the file input behind
  // "载入配置…", `dropZone` where files may be dropped; `onNotStarted()`
  // runs instead of loading before a port is chosen, since start-up puts
  // the lists back to their first entries.
  constructor({ page, core, save, load, input, dropZone, onNotStarted }) {
    this.#page = page;
    this.#core = core;
    this.#save = save;
    this.#onNotStarted = onNotStarted;
    save.addEventListener('click', () => this.#saveProfile());
    load.addEventListener('click', () => {
      if (this.#started()) input.click();
    });
    input.addEventListener('change', () => {
      const [file] = input.files;
      // The same file chosen again is a change again.
      input.value = '';
      if (file) this.#loadFile(file);
    });
    // A file let go anywhere on the page is loaded, never opened in the
    // page's place.
    dropZone.addEventListener('dragover', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    });
    dropZone.addEventListener('drop', (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      const files = [...event.dataTransfer.files];
      if (files.length > 1) {
        if (this.#started()) this.#page.refuseProfile(this.#core.profileSeveralFiles);
      } else if (files.length === 1) {
        this.#loadFile(files[0]);
      }
    });
    load.disabled = false;
    this.update();
  }

  // Follows the display: saving needs a radio's values on it.
  update() {
    this.#save.disabled = !this.#page.hasReading();
  }

  #started() {
    if (this.#page.started()) return true;
    this.#onNotStarted?.();
    return false;
  }

  #saveProfile() {
    const line = this.#page.savedProfile();
    if (!line) return;
    download(new Blob([line], { type: 'application/json' }), this.#page.savedProfileName());
  }

  async #loadFile(file) {
    if (!this.#started()) return;
    let text;
    try {
      text = await file.slice(0, this.#core.profileReadLimit).text();
    } catch {
      this.#page.refuseProfile(this.#core.profileUnreadable);
      return;
    }
    this.#page.loadProfile(text, parseJson);
  }
}
