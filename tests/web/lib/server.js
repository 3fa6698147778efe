// The site's own static server (web/tools/static-server.mjs, what ./run web
// serves) on a free port of the loopback interface, keeping a record of
// what it answered for tests and the benchmark to look at.
import { serveSite } from '../../../web/tools/static-server.mjs';

// Serves `root`; resolves { url, close(), responses ({ pathname, status,
// bytes }, one for each request, in order), requests (their paths) }.
export async function serveStatic(root) {
  const responses = [];
  const server = await serveSite(root, 0, (response) => responses.push(response));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    responses,
    get requests() { return responses.map(({ pathname }) => pathname); },
    close: () => new Promise((resolve) => {
      server.close(() => resolve());
      server.closeAllConnections();
    }),
  };
}
