// Puts the web site together in one folder: the page, its script as esbuild
// made it (main.js with every module it imports, and the core: core.js from
// the emscripten build and core.wasm's bytes), the bench view's (bench.js), the lamp pictures and icons,
// the help pages in Chinese and English (the page's own part, then the
// program's), the manifest and the service worker, which gets this version's
// file list and a version made from the files' contents.
// main.js gets the program's version and the site's, for the frame log.
//
//   node assemble-site.mjs --web DIR --help help.htm --scripts DIR --version X.Y.Z --out DIR
// (the program's help in English, when there is one, is help.en.htm beside
// help.htm)
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { kLamps, lampIco, lampPng, lampSvg } from './lamp.mjs';

const { values: args } = parseArgs({
  options: {
    web: { type: 'string' }, help: { type: 'string' }, scripts: { type: 'string' }, version: { type: 'string' },
    out: { type: 'string' },
  },
});
for (const name of ['web', 'help', 'scripts', 'version', 'out']) {
  if (!args[name]) throw new Error(`assemble-site: --${name} is missing`);
}

// `text` with its one `placeholder` replaced by `value`.
function putIn(name, text, placeholder, value) {
  const parts = text.split(placeholder);
  if (parts.length !== 2) throw new Error(`assemble-site: ${name} has ${parts.length - 1} ${placeholder}, not one`);
  return parts.join(value);
}

const kPageFiles = ['index.html', 'style.css', 'manifest.webmanifest'];

const files = new Map();  // site path -> contents
for (const name of kPageFiles) files.set(name, fs.readFileSync(path.join(args.web, name)));
// A script with a single character beyond ASCII is kept by the browser two
// bytes to a character and parsed more slowly; the page's Chinese texts come
// escaped.
const script = fs.readFileSync(path.join(args.scripts, 'main.js'));
const beyond = script.findIndex((byte) => byte > 0x7f);
if (beyond >= 0) throw new Error(`assemble-site: main.js is not ASCII (byte ${beyond})`);
files.set('main.js', Buffer.from(putIn('main.js', script.toString(), '@PROGRAM_VERSION@', args.version)));
// The bench view's script, with the bench's core: loaded when the bench is
// first opened, and kept for use offline from then on (not before: most
// visits never open it).
const kOnDemand = ['bench.js'];
const benchScript = fs.readFileSync(path.join(args.scripts, 'bench.js'));
const benchBeyond = benchScript.findIndex((byte) => byte > 0x7f);
if (benchBeyond >= 0) throw new Error(`assemble-site: bench.js is not ASCII (byte ${benchBeyond})`);
files.set('bench.js', benchScript);
for (const [name, lit] of Object.entries(kLamps)) files.set(`lamp-${name}.svg`, Buffer.from(lampSvg(lit)));
files.set('icon.svg', Buffer.from(lampSvg(kLamps.green, { stretch: false })));
for (const side of [192, 512]) files.set(`icon-${side}.png`, lampPng(kLamps.green, side));
// For a browser that asks for /favicon.ico whatever the page names.
files.set('favicon.ico', lampIco(kLamps.green, [16, 32]));

// The help pages, one a language: the program's title and style, the page's
// own part in place of the program's opening paragraph, then the program's
// sections, a level down, under the part's last heading.
const kHelpIcon = '<link rel="icon" href="icon.svg" type="image/svg+xml">\n';
function helpPage(name, help, webPart) {
  const at = (text, from = 0) => {
    const index = help.indexOf(text, from);
    if (index < 0) throw new Error(`assemble-site: ${name} has no ${text}`);
    return index;
  };
  const headEnd = at('</head>');
  const titleEnd = at('</h1>') + '</h1>'.length;
  const sections = at('<h2', titleEnd);
  const bodyEnd = help.lastIndexOf('</body>');
  if (bodyEnd < sections) throw new Error(`assemble-site: ${name} has no </body> after its sections`);
  const demoted = help.slice(sections, bodyEnd).replace(/<(\/?)h([1-5])(?=[\s>])/gi,
    (_, slash, level) => `<${slash}h${Number(level) + 1}`);
  return help.slice(0, headEnd) + kHelpIcon + help.slice(headEnd, titleEnd) + '\n\n' + webPart + '\n' + demoted
    + help.slice(bodyEnd);
}
const readWebPart = (name) => fs.readFileSync(path.join(args.web, name), 'utf8');
const help = fs.readFileSync(args.help, 'utf8');
files.set('help.htm', Buffer.from(helpPage(args.help, help, readWebPart('help-web.htm'))));

// In English the program's help is help.en.htm beside help.htm. Without it
// the English page is the page's own part alone, in the program's style,
// and leaves out the heading that leads to the program's sections.
const englishHelpPath = args.help.replace(/\.htm$/, '.en.htm');
const englishWebPart = readWebPart('help-web.en.htm');
if (fs.existsSync(englishHelpPath)) {
  files.set('help.en.htm', Buffer.from(helpPage(englishHelpPath, fs.readFileSync(englishHelpPath, 'utf8'),
    englishWebPart)));
} else {
  const kEnglishHelpTitle = 'Morvane Radio Setup Help';
  const programHeading = englishWebPart.indexOf('<h2 id="program"');
  if (programHeading < 0) throw new Error('assemble-site: help-web.en.htm has no <h2 id="program">');
  const headEnd = help.indexOf('</head>');
  const head = help.slice(0, headEnd).replace(/<html lang="[^"]*">/, '<html lang="en">')
    .replace(/<title>[^<]*<\/title>/, `<title>${kEnglishHelpTitle}</title>`);
  files.set('help.en.htm', Buffer.from(`${head}${kHelpIcon}</head>\n<body>\n<h1>${kEnglishHelpTitle}</h1>\n\n`
    + `${englishWebPart.slice(0, programHeading).trimEnd()}\n</body>\n</html>\n`));
  console.log(`assemble-site: no ${englishHelpPath}; help.en.htm has the page's own part only`);
}

// The service worker keeps every file above, index.html under the folder's
// own address, which serves it.
// The version covers the worker's own text too: a worker that keeps the
// files differently fills a cache of its own.
const template = fs.readFileSync(path.join(args.web, 'sw.js'), 'utf8');
const hash = crypto.createHash('sha256');
for (const [name, contents] of [...files, ['sw.js', template]].sort(([a], [b]) => a.localeCompare(b))) {
  hash.update(name).update('\0').update(contents).update('\0');
}
const version = hash.digest('hex').slice(0, 16);
// Put into main.js once the files are hashed: its placeholder is what the
// version covers, and the version cannot cover itself.
files.set('main.js', Buffer.from(putIn('main.js', files.get('main.js').toString(), '@SITE_VERSION@', version)));
const kept = ['./', ...[...files.keys()].filter((name) => name !== 'index.html' && !kOnDemand.includes(name)).sort()];
const worker = template
  .replace('@VERSION@', version)
  .replace('@FILES@', JSON.stringify(kept))
  .replace('@ON_DEMAND@', JSON.stringify(kOnDemand));
files.set('sw.js', Buffer.from(worker));

fs.rmSync(args.out, { recursive: true, force: true });
fs.mkdirSync(args.out, { recursive: true });
for (const [name, contents] of files) fs.writeFileSync(path.join(args.out, name), contents);
console.log(`site ${version}: ${files.size} files in ${args.out}`);
