// Serves the built site at http://localhost:PORT/ until Ctrl-C. A page on
// http://localhost is a secure context, where the browser offers Web Serial.
//
//   node serve.mjs [--root build-web/site] [--port 8080]
import fs from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { serveSite } from './static-server.mjs';

const { values: args } = parseArgs({
  options: { root: { type: 'string', default: 'build-web/site' }, port: { type: 'string', default: '8080' } },
});
const root = path.resolve(args.root);
if (!fs.existsSync(path.join(root, 'index.html'))) {
  console.error(`serve: no site in ${root} (./run web build makes it)`);
  process.exit(1);
}
let server;
try {
  server = await serveSite(root, Number(args.port));
} catch (error) {
  console.error(`serve: ${error.code === 'EADDRINUSE' ? `port ${args.port} is in use (--port chooses another)` : error.message}`);
  process.exit(1);
}
console.log(`Serving ${root} at http://localhost:${args.port}/ (Ctrl-C stops)`);
process.on('SIGINT', () => {
  server.close();
  server.closeAllConnections();
  process.exit(0);
});
