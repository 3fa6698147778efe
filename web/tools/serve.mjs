// Serves the built site on this machine's loopback interface, as any static
// host would (WebAssembly as application/wasm), until Ctrl-C. A page on
// http://localhost is a secure context, where the browser offers Web Serial.
//
//   node serve.mjs [--root build-web/site] [--port 8080]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { parseArgs } from 'node:util';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.htm': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

const { values: args } = parseArgs({
  options: { root: { type: 'string', default: 'build-web/site' }, port: { type: 'string', default: '8080' } },
});
const root = path.resolve(args.root);
if (!fs.existsSync(path.join(root, 'index.html'))) {
  console.error(`serve: no site in ${root} (./run web build makes it)`);
  process.exit(1);
}

const server = http.createServer((request, response) => {
  let name;
  try {
    name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    response.writeHead(400).end();
    return;
  }
  if (name.endsWith('/')) name += 'index.html';
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(root + path.sep) || !kTypes[path.extname(file)]) {
    response.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
    return;
  }
  fs.readFile(file, (error, body) => {
    if (error) {
      response.writeHead(404, { 'content-type': 'text/plain' }).end('not found\n');
      return;
    }
    // The service worker keeps the files for use offline; the browser asks
    // again each time so that a new build is seen at once.
    response.writeHead(200, { 'content-type': kTypes[path.extname(file)], 'cache-control': 'no-cache' });
    response.end(request.method === 'HEAD' ? undefined : body);
  });
});
server.on('error', (error) => {
  console.error(`serve: ${error.code === 'EADDRINUSE' ? `port ${args.port} is in use (--port chooses another)` : error.message}`);
  process.exit(1);
});
server.listen(Number(args.port), '127.0.0.1', () => {
  console.log(`Serving ${root} at http://localhost:${args.port}/ (Ctrl-C stops)`);
});
process.on('SIGINT', () => {
  server.close();
  server.closeAllConnections();
  process.exit(0);
});
