// The core: the link controller, the frequency entry filter and the
// simulated radio in WebAssembly (core.wasm, compiled by core-wasm.js), and
// the script that binds them to JavaScript (core.js, from the emscripten
// build).
import createCore from './core.js';
import { compiledCore } from './core-wasm.js';

// Resolves with the core's module (its exports, see core/bindings.cpp) once
// core.wasm is compiled and instantiated.
export function loadCore() {
  return new Promise((resolve, reject) => {
    createCore({
      // Instead of emscripten's own fetch and compile: the module compiled
      // by core-wasm.js.
      instantiateWasm(imports, receiveInstance) {
        compiledCore
          .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receiveInstance(instance, module)))
          .catch(reject);
        return {};
      },
    }).then(resolve, reject);
  });
}
