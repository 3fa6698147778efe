// The main window on the page. It carries out the MainView operations for
// the link controller in the core (see core/bindings.cpp for the names) and
// decides nothing itself: every event of its controls goes to the
// controller, as the Qt window's do.
import { showNotice } from './notices.js';
import { PortTimer } from './port-timer.js';
import { text } from './texts.js';

export const ListId = Object.freeze({ Combo1: 0, Combo2: 1, Combo3: 2, Combo4: 3 });
export const FieldId = Object.freeze({ Text1: 0, Text2: 1 });
// Each lamp's picture and the text that names it.
const kLampPictures = {
  1: ['lamp-green.svg', 'lamp-green'], 2: ['lamp-amber.svg', 'lamp-amber'], 3: ['lamp-red.svg', 'lamp-red'],
};
// Carets count characters (code points); inputs count UTF-16 units.
const charactersIn = (text) => [...text].length;
function unitsBefore(text, characters) {
  let units = 0;
  for (const character of text) {
    if (characters-- <= 0) break;
    units += character.length;
  }
  return units;
}

export class PageView {
  #page = null;
  #timers;
  #lists;
  #fields;
  #commands;
  #lamp;
  #onTick;
  #onListSelected;
  #onDisplayChanged;

  // `tick` is the timers' interval in ms (the core's); `onTick(timer)` runs
  // a timer's handler; `onListSelected(list)` makes the port list follow a
  // selection set by the controller; `openingUnderWay()` is the port's
  // answer to whether the timers' ticks wait (see PortTimer);
  // `onDisplayChanged()` follows the fields of 当前参数.
  constructor({ tick, onTick, onListSelected, openingUnderWay, onDisplayChanged }) {
    const byId = (id) => document.getElementById(id);
    this.#lists = ['Combo1', 'Combo2', 'Combo3', 'Combo4'].map(byId);
    this.#fields = ['Text1', 'Text2', 'Text3', 'Text4', 'Text5', 'Text6', 'Text7'].map(byId);
    this.#commands = ['Command1', 'Command2', 'Command3'].map(byId);
    this.#lamp = byId('Image1');
    this.#onTick = onTick;
    this.#onListSelected = onListSelected;
    this.#onDisplayChanged = onDisplayChanged;
    this.#timers = [0, 1].map((timer) => new PortTimer(tick, () => this.#onTick(timer), openingUnderWay));
    // The lists start with nothing selected; start-up selects their first entries.
    for (const list of this.#lists) list.selectedIndex = -1;
  }

  // Fetches the lamp's pictures, so that they are ready before the first blink.
  preloadPictures() {
    for (const [file] of Object.values(kLampPictures)) new Image().src = file;
  }

  attach(page) { this.#page = page; }

  selectListEntry(list, index) {
    const select = this.#lists[list];
    if (index < 0 || index >= select.options.length) return;
    select.selectedIndex = index;
    this.#onListSelected?.(list);
    this.#page.listChosen(list);
  }

  // A selection that is no choice of the operator's: no handler runs.
  showListEntry(list, index) {
    const select = this.#lists[list];
    if (index >= 0 && index < select.options.length) select.selectedIndex = index;
  }

  selectedListEntry(list) { return this.#lists[list].selectedIndex; }

  selectedListText(list) {
    const select = this.#lists[list];
    return select.selectedIndex >= 0 ? select.options[select.selectedIndex].text : '';
  }

  fieldText(field) { return this.#fields[field].value; }

  setFieldText(field, text) {
    const input = this.#fields[field];
    input.value = text;
    input.setSelectionRange(0, 0);
    // As the window's Change: the entry's filter runs inside the call.
    if (field === FieldId.Text1 || field === FieldId.Text2) {
      this.#page.entryChanged(field);
    } else {
      this.#onDisplayChanged?.();
    }
  }

  caretPosition(field) {
    const input = this.#fields[field];
    const caret = input.selectionDirection === 'backward' ? input.selectionStart : input.selectionEnd;
    return charactersIn(input.value.slice(0, caret ?? 0));
  }

  setCaretPosition(field, position) {
    const input = this.#fields[field];
    const units = unitsBefore(input.value, Math.max(position, 0));
    input.setSelectionRange(units, units);
  }

  showLamp(lamp) {
    const [file, name] = kLampPictures[lamp] ?? [];
    if (!file) return;
    this.#lamp.src = file;
    this.#lamp.alt = text(name);
  }

  setDeviceCommandsEnabled(enabled) {
    for (const button of this.#commands) button.disabled = !enabled;
  }

  startTimer(timer) { this.#timers[timer].start(); }

  stopTimer(timer) { this.#timers[timer].stop(); }

  showNotice(text, title, error, closeId) {
    showNotice({ text, title, error, onClose: closeId ? () => this.#page.noticeClosed(closeId) : undefined });
  }
}
