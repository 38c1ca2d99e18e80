// SPDX-FileCopyrightText: 2026 The greeter authors
// SPDX-License-Identifier: MIT

// Runs before the program's own JavaScript, in Node.js, Bun, Deno and the
// page, and in each of their workers.
if (typeof process === 'object' && process.versions && process.versions.node) {
  // The runtime would fetch greeter.wasm where a global fetch exists, and
  // node's fetch takes no file path: without it, the runtime reads the file.
  delete globalThis.fetch;
  // A failed write of a line is not reported, as on every other platform:
  // the runtime's own writer would throw, and the run end with status 7.
  Module['print'] = function (text) {
    try {
      require('fs').writeSync(1, text + '\n');
    } catch (error) {
      // Not reported, as said above.
    }
  };
  Module['printErr'] = function (text) {
    try {
      require('fs').writeSync(2, text + '\n');
    } catch (error) {
      // Not reported, as said above.
    }
  };
  // The runtime's code for Node.js assigns self, location and postMessage on
  // each worker's global object, where Deno's workers already have them, some
  // with a getter only, so that the assignment throws. Each worker first
  // makes them plain properties, before its script runs.
  var threads = require('worker_threads');
  if (typeof Deno === 'object' && threads.isMainThread && !threads.Worker.greeterPlain) {
    var DenoWorker = threads.Worker;
    var plain = "for (const name of ['self', 'location', 'postMessage', 'performance']) " +
                "Object.defineProperty(globalThis, name, " +
                "{ value: globalThis[name], writable: true, configurable: true, enumerable: true });\n";
    threads.Worker = function (file, options) {
      var script = plain + 'require(' + JSON.stringify(String(file)) + ');\n';
      return new DenoWorker(script, Object.assign({}, options, { eval: true }));
    };
    threads.Worker.greeterPlain = true;
  }
}
