// Keeps the whole site for use offline. Every file of this version is fetched
// into a cache of its own when the worker is installed (the bench's script
// once the page first asks for it), and every request for
// one is answered from that cache first; a new version of the site comes with
// a new worker (its version and file list differ), which fills a new cache and
// removes the old ones once it takes over. The folder's own address stands
// for index.html.
const kVersion = '@VERSION@';
const kFiles = @FILES@;
// Files of this version fetched only when the page asks for them, then kept.
const kOnDemand = @ON_DEMAND@;
const kPrefix = 'morvane-radio-';
const kCache = kPrefix + kVersion;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    // Checked with the host, so that the files are this version's; a file
    // the page has just loaded is not sent again (the host answers "not
    // modified" and the browser's own copy is taken).
    await cache.addAll(kFiles.map((file) => new Request(file, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(kPrefix) && name !== kCache) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  const asked = url.pathname === `${scope.pathname}index.html` ? scope.href : request;
  event.respondWith((async () => {
    // Looked up by its address; an address with a query is looked up again
    // without it, which makes the cache compare every entry it holds.
    const kept = await caches.match(asked, { cacheName: kCache })
      ?? (url.search ? await caches.match(asked, { cacheName: kCache, ignoreSearch: true }) : undefined);
    if (kept) return kept;
    const response = await fetch(request);
    const file = url.pathname.slice(scope.pathname.length);
    if (response.ok && kOnDemand.includes(file)) {
      const copy = response.clone();
      event.waitUntil(caches.open(kCache).then((cache) => cache.put(request, copy)));
    }
    return response;
  })());
});
