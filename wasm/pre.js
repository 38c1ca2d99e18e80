// Runs before the program's own JavaScript, in node and in the page, and in
// each of their workers.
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
    }
  };
  Module['printErr'] = function (text) {
    try {
      require('fs').writeSync(2, text + '\n');
    } catch (error) {
    }
  };
}
