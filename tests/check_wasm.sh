#!/usr/bin/env bash
# Checks what a WebAssembly build's module is made of, without running it.
# Each thread is a worker on one memory: the module imports its memory,
# shared, rather than making one of its own. And it exports what a worker
# starts a thread with: the function table, through which the worker calls
# the thread's routine, and the function that sets the worker's thread up
# (_emscripten_thread_init), under the name by which the program's script
# calls it (a release build shortens the names).
#
# Usage: check_wasm.sh WASM_OBJDUMP MODULE SCRIPT
#   WASM_OBJDUMP  wabt's wasm-objdump
#   MODULE        greeter.wasm
#   SCRIPT        greeter.js, which loads MODULE

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail

# shellcheck source=SCRIPTDIR/lib.sh
source "$(dirname "$0")/lib.sh"

[[ $# -eq 3 ]] || fail "usage: check_wasm.sh WASM_OBJDUMP MODULE SCRIPT"
objdump=$1 module=$2 script=$3
# A module without imports, or exports, has no such section.
imports=$("$objdump" -x -j Import "$module" 2>&1) || true
exports=$("$objdump" -x -j Export "$module" 2>&1) || true
failed=no

memory=$(grep -E '^ - memory\[[0-9]+\]' <<<"$imports" || true)
if [[ -z $memory ]]; then
  printf 'FAIL: %s imports no memory:\n%s\n' "$module" "$imports" >&2
  failed=yes
elif [[ $memory != *" shared "* ]]; then
  printf 'FAIL: %s imports a memory that is not shared: %s\n' "$module" "$memory" >&2
  failed=yes
fi

grep -qE '^ - table\[[0-9]+\] .*-> "' <<<"$exports" || {
  printf 'FAIL: %s exports no function table:\n%s\n' "$module" "$exports" >&2
  failed=yes
}

# The script takes each export from the module's exports by its name there:
# Module["asm"]["B"] (Emscripten before 3.1.5x) or wasmExports["B"] later,
# or, in a build with assertions, createExportWrapper("_emscripten_thread_init").
taken="(Module\\[\"asm\"\\]|wasmExports)\\[[\"'][^\"']+[\"']\\]|createExportWrapper\\([\"'][^\"']+[\"']"
name=$(grep -oE "__emscripten_thread_init *= *[^;]*($taken)" "$script" | head -n 1 |
  sed -E "s/.*[[(][\"']([^\"']+)[\"'][])]?$/\\1/" || true)
if [[ -z $name ]]; then
  printf 'FAIL: %s takes no _emscripten_thread_init from the module\n' "$script" >&2
  failed=yes
elif ! grep -qF -- "-> \"$name\"" <<<"$(grep -E '^ - func\[' <<<"$exports")"; then
  printf 'FAIL: %s exports no function "%s", which %s calls _emscripten_thread_init\n' "$module" "$name" "$script" >&2
  failed=yes
fi

[[ $failed == no ]] || exit 1
printf 'passed: %s imports %s and exports its table and _emscripten_thread_init as "%s"\n' \
  "$module" "${memory# - }" "$name"
