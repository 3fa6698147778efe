// A static file server for the built site on this machine's loopback
// interface, as any static host serves it: the content type of each kind of
// file the site holds (and of WebAssembly, for the earlier builds with
// core.wasm apart that bench/web.sh compares the site with), index.html for
// the folder, 404 for anything else.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.htm': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};

// Serves `root` on 127.0.0.1 at `port` (0: any free one); resolves with the
// server once it listens. `record`, if given, is told of every answer:
// { pathname (as asked for), status, bytes (of the file sent) }.
export function serveSite(root, port, record) {
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    let pathname = request.url;
    const answer = (status, headers, body) => {
      record?.({ pathname, status, bytes: status === 200 ? body.length : 0 });
      response.writeHead(status, headers).end(request.method === 'HEAD' ? undefined : body);
    };
    const notFound = () => answer(404, { 'content-type': 'text/plain' }, 'not found\n');
    let name;
    try {
      pathname = new URL(request.url, 'http://localhost').pathname;
      name = decodeURIComponent(pathname);
    } catch {
      answer(400, {});
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(base, path.normalize(name));
    if (!file.startsWith(base + path.sep) || !kTypes[path.extname(file)]) {
      notFound();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        notFound();
        return;
      }
      // The browser asks again each time, so a new build is seen at once;
      // a file it holds already is not sent again (the service worker's
      // installation checks every file this way).
      const etag = `"${crypto.createHash('sha256').update(body).digest('base64url').slice(0, 22)}"`;
      const headers = { 'content-type': kTypes[path.extname(file)], 'cache-control': 'no-cache', etag };
      if (request.headers['if-none-match'] === etag) {
        answer(304, headers);
        return;
      }
      answer(200, headers, body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}
