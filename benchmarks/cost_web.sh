#!/usr/bin/env bash
# What a run of greeter's WebAssembly build costs, against plain C
# (tests/fixtures/plain.c) built the same way, with the link flags of
# greeter's Release build. A JavaScript engine's start-up dwarfs the
# program, and callgrind would count the engine's own instructions, so time
# is compared: in each browser engine the median, of 11 loads, of the time
# from navigation to the greeting, as the page test reports it; under each
# runtime of tests/js_runtimes.txt the median wall time to exit of 31 runs,
# beside the runtime's own start-up. The two programs take turns. An engine
# that is not installed is named, not measured. A benchmark, not a test.
#
# Usage: bash benchmarks/cost_web.sh
#   GREETER_NPM_DIR  where npm ci has installed setup/npm/package.json
#                    (/opt/greeter-npm by default): the runtimes but node

# SPDX-FileCopyrightText: 2026 The greeter authors
# SPDX-License-Identifier: MIT

set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=SCRIPTDIR/../shell/tables.sh
source shell/tables.sh

npm_dir=${GREETER_NPM_DIR:-/opt/greeter-npm}
loads=11 runs=31

new_work

# greeter as the release builds it, installed; plain C beside it, as the
# page's greeter.js, with the installed page and package.json.
cmake --preset wasm -B "$work/build" -DBUILD_TESTING=OFF >"$work/log" 2>&1 || {
  cat "$work/log"
  fail "the configure failed"
}
cmake --build "$work/build" >"$work/log" 2>&1 || {
  cat "$work/log"
  fail "the build failed"
}
cmake --install "$work/build" --prefix "$work/greeter" >/dev/null
mkdir "$work/plain"
cp "$work/greeter/greeter.html" "$work/greeter/package.json" "$work/plain/"
# Debian's Emscripten runs its tools with node, which finds acorn only where
# Debian's own node looks (see cmake/toolchains/emscripten.cmake).
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} emcc -O3 -DNDEBUG -pthread -sPROXY_TO_PTHREAD -sEXIT_RUNTIME=1 -sASSERTIONS=0 \
  --pre-js wasm/pre.js tests/fixtures/plain.c -o "$work/plain/greeter.js"

# Node.js, as the build found it to run its tests.
load_row "$work/build"
[[ ${#row_runner[@]} -gt 0 ]] || fail "nothing here runs the WebAssembly build: $row_no_runner"
node=${row_runner[0]}
declare -A browsers=([chromium]=$(command -v chromium || true) [firefox]=$(command -v firefox-esr || true) [webkit]="")
for minibrowser in /usr/lib/*/webkit2gtk-4.1/MiniBrowser; do
  if [[ -x $minibrowser ]]; then browsers[webkit]=$minibrowser; fi
done

# median: the median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '| Engine | greeter | plain C | engine alone |\n| --- | ---: | ---: | ---: |\n'
for browser in chromium firefox webkit; do
  if [[ -z ${browsers[$browser]} ]]; then
    printf '| %s | not measured: not installed | | |\n' "$browser"
    continue
  fi
  : >"$work/greeter.ms" && : >"$work/plain.ms"
  for ((load = 0; load < loads; load++)); do
    for program in greeter plain; do
      said=$(bash tests/browser.sh "$browser" isolated "$work/$program" "$node" "${browsers[$browser]}") ||
        fail "$program did not pass in $browser"
      [[ $said =~ the\ greeting\ ([0-9.]+)\ ms ]] || fail "$browser reported no time: $said"
      printf '%s\n' "${BASH_REMATCH[1]}" >>"$work/$program.ms"
    done
  done
  printf '| %s, navigation to the greeting | %s ms | %s ms | |\n' \
    "$browser" "$(median <"$work/greeter.ms")" "$(median <"$work/plain.ms")"
done
for runtime in "${javascript_order[@]}"; do
  binary=$node options=()
  [[ ${javascript_binary[$runtime]} == - ]] || binary=$npm_dir/node_modules/${javascript_binary[$runtime]}
  if [[ ! -x $binary ]]; then
    printf '| %s | not measured: not installed | | |\n' "$runtime"
    continue
  fi
  [[ ${javascript_script[$runtime]} == - ]] || IFS=, read -ra options <<<"${javascript_script[$runtime]}"
  IFS=, read -ra alone_options <<<"${javascript_alone[$runtime]}"
  : >"$work/greeter.s" && : >"$work/plain.s" && : >"$work/alone.s"
  for ((run = 0; run < runs; run++)); do
    for program in greeter plain alone; do
      command=("$binary" "${options[@]}" "$work/$program/greeter.js")
      [[ $program != alone ]] || command=("$binary" "${alone_options[@]}")
      start=$EPOCHREALTIME
      "${command[@]}" >/dev/null || fail "$program did not exit 0 under $runtime"
      end=$EPOCHREALTIME
      awk -v start="$start" -v end="$end" 'BEGIN { printf "%.3f\n", end - start }' >>"$work/$program.s"
    done
  done
  printf '| %s, wall time to exit | %s s | %s s | %s s |\n' "$runtime" \
    "$(median <"$work/greeter.s")" "$(median <"$work/plain.s")" "$(median <"$work/alone.s")"
done
