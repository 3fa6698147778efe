// The page's words. Every text it shows is the core's (link/texts.h), in the
// page's language, which the core picks from the page's address (?lang=en,
// ?lang=zh) and the first of the browser's languages that it has. Elements of the page name
// their text instead of holding it: data-text for their content,
// data-text-label for their accessible name (aria-label), and a list of the
// core's (data-list, 0 to 2 for Combo1 to Combo3) its entries.

const kHtmlLanguages = { zh: 'zh-CN', en: 'en' };

let core = null;
let language = 'zh';
let table = new Map();  // name -> text, as the core gave them

// Takes the texts from `loadedCore` from now on; returns the page's language
// ("zh" or "en").
export function useTexts(loadedCore) {
  core = loadedCore;
  const browserLanguages = navigator.languages?.join(',') ?? navigator.language ?? '';
  language = core.pageLanguage(location.search, browserLanguages);
  table = new Map(core.texts(language).split('\x1e').map((entry) => entry.split('\x1f')));
  return language;
}

// The text named `name`, with its places filled from `values` ({ n: 1 }).
export function text(name, values) {
  return values ? core.fillText(name, language, values) : table.get(name) ?? '';
}

// Puts the entries into the lists of `root` (a document or an element)
// that name theirs.
export function fillLists(root) {
  for (const list of root.querySelectorAll('select[data-list]')) {
    const entries = core.listEntries(Number(list.getAttribute('data-list')), language).split('\x1f');
    list.replaceChildren(...entries.map((entry) => new Option(entry)));
  }
}

// Puts the texts into `root` (a document or an element) and its elements
// that name theirs, lists included unless `lists` is false; a document also
// gets the page's language.
export function fillTexts(root, { lists = true } = {}) {
  for (const element of root.querySelectorAll('[data-text]')) {
    element.textContent = text(element.getAttribute('data-text'));
  }
  for (const element of root.querySelectorAll('[data-text-label]')) {
    element.setAttribute('aria-label', text(element.getAttribute('data-text-label')));
  }
  if (lists) fillLists(root);
  if (root.documentElement) root.documentElement.lang = kHtmlLanguages[language];
}
