// Joins the page's ES modules into one ES module, so that the browser asks
// for one script instead of a chain of them: on a first visit every request
// costs a round trip and, over HTTP/1.1, one of six connections.
//
// Only the forms the page's modules use are understood, and anything else is
// an error rather than a guess:
//   import name from './file.js';
//   import { a, b as c } from './file.js';
//   export function | async function | class | const | let NAME ...
//   export default NAME;
// Each module keeps its own scope (a function around its text) and runs once,
// after the modules it imports, in the order a browser runs them. A module
// named in `separate` stays a file of its own, imported as before: the page
// also loads it by itself, and the browser runs it once for both.
import fs from 'node:fs';
import path from 'node:path';

const kImport = /^import\s+(?:(\w+)|\{([^}]*)\})\s+from\s+'(\.\/[\w.-]+\.js)';[ \t]*$/;
const kExport = /^export\s+(?:async\s+function\*?|function\*?|class|const|let)\s+([\w$]+)/;
const kExportDefault = /^export\s+default\s+([\w$]+);[ \t]*$/;

function parseModule(file, locate) {
  const text = fs.readFileSync(file, 'utf8');
  const imports = [];  // { from, bindings: [[exported, local]] }
  const exports = [];  // [exported, local]
  const body = text.split('\n').map((line, index) => {
    const where = `${path.basename(file)}:${index + 1}`;
    let match;
    if ((match = kImport.exec(line))) {
      const [, defaultName, names, from] = match;
      const bindings = defaultName ? [['default', defaultName]] : names.split(',').map((name) => name.trim())
        .filter(Boolean).map((name) => {
          const parts = name.split(/\s+as\s+/);
          if (parts.some((part) => !/^[\w$]+$/.test(part))) throw new Error(`bundle: ${where}: cannot read "${name}"`);
          return [parts[0], parts[1] ?? parts[0]];
        });
      imports.push({ from: locate(path.join(path.dirname(file), from)), bindings });
      return '';
    }
    if ((match = kExportDefault.exec(line))) {
      exports.push(['default', match[1]]);
      return '';
    }
    if ((match = kExport.exec(line))) {
      exports.push([match[1], match[1]]);
      return line.replace(/^export\s+/, '');
    }
    if (/^\s*(import|export)\b/.test(line) && !/^\s*import\s*\(/.test(line)) {
      throw new Error(`bundle: ${where}: an import or export this bundler does not handle: ${line.trim()}`);
    }
    return line;
  }).join('\n');
  return { file, imports, exports, body };
}

// The module at `entry` and everything it imports, as the text of one module.
// `elsewhere` maps a module's file name to where it is when it is not beside
// its importer (core.js comes from the emscripten build).
export function bundle(entry, { elsewhere = {}, separate = [] } = {}) {
  const locate = (file) => path.resolve(elsewhere[path.basename(file)] ?? file);
  const isSeparate = (file) => separate.includes(path.basename(file));
  const modules = new Map();  // file -> parsed, in the order they run
  const visiting = new Set();
  const visit = (file) => {
    if (modules.has(file)) return;
    if (visiting.has(file)) throw new Error(`bundle: ${path.basename(file)} is imported in a cycle`);
    visiting.add(file);
    const parsed = parseModule(file, locate);
    for (const { from } of parsed.imports) {
      if (!isSeparate(from)) visit(from);
    }
    visiting.delete(file);
    modules.set(file, parsed);
  };
  visit(locate(entry));

  const names = new Map([...modules.keys()].map((file, index) => [file, `module${index}`]));
  const parts = [];
  // The separate modules, imported once at the top under names of their own.
  const separateFiles = [...new Set([...modules.values()].flatMap(({ imports }) => imports.map(({ from }) => from))
    .filter(isSeparate))];
  separateFiles.forEach((file, index) => {
    const name = `separate${index}`;
    names.set(file, name);
    parts.push(`import * as ${name} from './${path.basename(file)}';`);
  });
  for (const module of modules.values()) {
    const name = names.get(module.file);
    const exported = new Set(module.exports.map(([exportedName]) => exportedName));
    const lines = [`// ${path.basename(module.file)}`];
    const isEntry = module === [...modules.values()].at(-1);
    lines.push(isEntry ? '{' : `const ${name} = (() => {`);
    for (const { from, bindings } of module.imports) {
      const source = modules.get(from) ?? parseModule(from, locate);
      for (const [importedName] of bindings) {
        if (!source.exports.some(([e]) => e === importedName)) {
          throw new Error(`bundle: ${path.basename(module.file)} imports ${importedName}, which ${path.basename(from)} does not export`);
        }
      }
      const list = bindings.map(([importedName, local]) => (importedName === local ? local : `${JSON.stringify(importedName)}: ${local}`));
      lines.push(`const { ${list.join(', ')} } = ${names.get(from)};`);
    }
    lines.push(module.body.trimEnd());
    if (!isEntry) {
      const list = module.exports.map(([exportedName, local]) => (exportedName === local ? local : `${JSON.stringify(exportedName)}: ${local}`));
      lines.push(`return Object.freeze({ ${list.join(', ')} });`, '})();');
    } else if (exported.size) {
      throw new Error(`bundle: the entry ${path.basename(module.file)} exports names; nothing would see them`);
    } else {
      lines.push('}');
    }
    parts.push(lines.join('\n'));
  }
  return asciiOnly(`${parts.join('\n\n')}\n`);
}

// The same script in ASCII: every other UTF-16 unit written as \uXXXX,
// which means the same in a string, a template, a regular expression, an
// identifier or a comment. A script with a single character beyond ASCII is
// kept by the browser two bytes to a character and parsed more slowly; the
// page's few Chinese texts would make the whole bundle so.
function asciiOnly(text) {
  return text.replace(/(\\?)([^\x00-\x7f])/g, (match, backslash, unit) => {
    if (backslash) throw new Error(`bundle: a backslash before "${unit}" would change its meaning once escaped`);
    return `\\u${unit.charCodeAt(0).toString(16).padStart(4, '0')}`;
  });
}
