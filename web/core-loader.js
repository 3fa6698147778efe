// The core: the link controller, the frequency entry filter and the
// simulated radio in WebAssembly (core.wasm, its bytes carried in the page's
// script by the build), and the script that binds them to JavaScript
// (core.js, from the emscripten build).
import createCore from './core.js';
import coreWasmBase64 from './core.wasm';

// core.wasm's bytes come as base64. The browser's own decoder, where it has
// one, takes well under a millisecond for them; a loop in JavaScript, run
// once and so never optimised, takes about ten.
function decodeBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// core.wasm compiled where the page's script runs, so that start-up goes on
// in the same task as the script, before the page is first laid out; where
// the browser refuses to compile a module of this size at once, it is
// compiled in the background.
function compileCore() {
  const coreWasm = decodeBase64(coreWasmBase64);
  try {
    return new WebAssembly.Module(coreWasm);
  } catch {
    return WebAssembly.compile(coreWasm);
  }
}

// Resolves with the core's module (its exports, see core/bindings.cpp) once
// core.wasm is compiled and instantiated.
export async function loadCore() {
  const module = await compileCore();
  return new Promise((resolve, reject) => {
    createCore({
      // Instead of emscripten's own fetch and compile: the module compiled
      // above, instantiated at once; asynchronously where the browser
      // refuses that.
      instantiateWasm(imports, receiveInstance) {
        let instance;
        try {
          instance = new WebAssembly.Instance(module, imports);
        } catch {
          WebAssembly.instantiate(module, imports).then((late) => receiveInstance(late, module)).catch(reject);
          return {};
        }
        receiveInstance(instance, module);
        return instance.exports;
      },
    }).then(resolve, reject);
  });
}
