// Fetches and compiles the core's WebAssembly (core.wasm). index.html loads
// this module by itself, ahead of the page's script and without waiting for
// the page to be parsed or styled, so that the compiling starts as soon as
// the bytes arrive (index.html has asked for them already) and goes on while
// the rest of the page's script loads. The page's script imports the same
// module, which the browser runs once.

const kCoreWasm = 'core.wasm';

function compileCore() {
  const url = new URL(kCoreWasm, import.meta.url);
  // The same request as index.html's preload, so that the browser answers it
  // from there.
  return fetch(url, { credentials: 'same-origin' }).then((response) => {
    if (!response.ok) throw new Error(`${kCoreWasm}: ${response.status} ${response.statusText}`);
    // Streaming compilation needs the WebAssembly content type; a host that
    // sends another one still gets the page, compiled from the whole file.
    const type = response.headers.get('content-type') ?? '';
    if (type.split(';')[0].trim().toLowerCase() === 'application/wasm') return WebAssembly.compileStreaming(response);
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  });
}

// The compiled module (a WebAssembly.Module).
export const compiledCore = compileCore();
// A failure is reported by the page's start-up, which waits for this.
compiledCore.catch(() => {});
