// The core: the link controller, the frequency entry filter and the
// simulated radio in WebAssembly (core.wasm, compiled by core-wasm.js), and
// the script that binds them to JavaScript (core.js, from the emscripten
// build).
import createCore from './core.js';
import { compiledCore } from './core-wasm.js';

// Resolves with the core's module (its exports, see core/bindings.cpp) once
// core.wasm is compiled and instantiated.
export async function loadCore() {
  const module = await compiledCore;
  return new Promise((resolve, reject) => {
    createCore({
      // Instead of emscripten's own fetch and compile: the module compiled
      // by core-wasm.js, instantiated at once, so that the page's start-up
      // goes on in the same task; asynchronously where the browser refuses
      // that.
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
