// SPDX-FileCopyrightText: 2026 The greeter authors
// SPDX-License-Identifier: MIT

// Reads a TAP report on standard input with npm's tap-parser, in strict
// mode, and prints what it parsed, on one line: its count of cases, those
// that passed, failed and skipped, its plan with the reason where the plan
// skips the whole report, and its bail-out.
//
// Usage: node tap_parsed.js TAP_PARSER <REPORT
//   TAP_PARSER  the folder of the tap-parser module
'use strict';
const { Parser } = require(process.argv[2]);

const parser = new Parser({ strict: true }, (results) => {
  const plan = results.plan;
  let said = `count ${results.count}, pass ${results.pass}, fail ${results.fail}, skip ${results.skip}`;
  said += `, plan ${plan.start}..${plan.end}`;
  if (plan.skipAll) said += ` (skip: ${plan.skipReason})`;
  said += results.bailout === false ? ', no bail-out' : `, bail-out: ${results.bailout}`;
  process.stdout.write(`${said}\n`);
});
process.stdin.pipe(parser);
