// SPDX-FileCopyrightText: 2026 The greeter authors
// SPDX-License-Identifier: MIT

// Serves the files of one folder on 127.0.0.1, at a port that the system
// picks and that is written as the first line of standard output, for the
// page test. With --isolated every response carries the headers that make the
// page cross-origin isolated. The page is served with a script that reports
// what it shows, once its run is over: the server writes that report into
// REPORT (state, message, stdout, stderr, status and errors, a file each,
// and greeted, the milliseconds from navigation to the first text on
// standard output) and exits 0. It exits 1 where no report came within its net of 120 s.
//
// Usage: node serve_page.js ROOT REPORT [--isolated]
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const [root, reportDir, mode] = process.argv.slice(2);
const isolated = mode === '--isolated';
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
};

// Runs before the page's own script: keeps every uncaught error, and once the
// page has set its state, posts what its elements show.
const reporter = `
(function () {
  var errors = [];
  window.addEventListener('error', function (event) { errors.push('error: ' + event.message); });
  window.addEventListener('unhandledrejection', function (event) { errors.push('rejection: ' + event.reason); });
  function text(id) { var element = document.getElementById(id); return element ? element.textContent : ''; }
  var greeted = '';
  function send() {
    var report = { state: document.body.dataset.state, message: text('message'), stdout: text('stdout'),
                   stderr: text('stderr'), status: text('status'), errors: errors.join('\\n'), greeted: greeted };
    fetch('/report', { method: 'POST', body: JSON.stringify(report) });
  }
  document.addEventListener('DOMContentLoaded', function () {
    new MutationObserver(function (changes, observer) {
      if (text('stdout')) { greeted = performance.now().toFixed(1); observer.disconnect(); }
    }).observe(document.getElementById('stdout'), { childList: true, characterData: true, subtree: true });
    if (document.body.dataset.state) { setTimeout(send, 0); return; }
    new MutationObserver(function (changes, observer) {
      if (document.body.dataset.state) { observer.disconnect(); setTimeout(send, 0); }
    }).observe(document.body, { attributes: true, attributeFilter: ['data-state'] });
  });
})();
`;

const server = http.createServer((request, response) => {
  const headers = {};
  if (isolated) {
    headers['Cross-Origin-Opener-Policy'] = 'same-origin';
    headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
  }
  if (request.method === 'POST' && request.url === '/report') {
    let body = '';
    request.setEncoding('utf8');
    request.on('data', (chunk) => { body += chunk; });
    request.on('end', () => {
      const report = JSON.parse(body);
      fs.mkdirSync(reportDir, { recursive: true });
      for (const field of ['state', 'message', 'stdout', 'stderr', 'status', 'errors', 'greeted']) {
        fs.writeFileSync(path.join(reportDir, field), String(report[field] ?? ''));
      }
      response.writeHead(204, headers);
      response.end(() => process.exit(0));
    });
    return;
  }
  const name = path.basename(decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname));
  const file = path.join(root, name);
  if (request.method !== 'GET' || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404, headers);
    response.end();
    return;
  }
  let content = fs.readFileSync(file);
  if (name === 'greeter.html') {
    content = content.toString('utf8').replace('<head>', `<head>\n<script>${reporter}</script>`);
  }
  headers['Content-Type'] = types[path.extname(name)] || 'application/octet-stream';
  headers['Cache-Control'] = 'no-store';
  response.writeHead(200, headers);
  response.end(content);
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});
setTimeout(() => {
  process.stderr.write('serve_page.js: the page sent no report within 120 s\n');
  process.exit(1);
}, 120 * 1000);
