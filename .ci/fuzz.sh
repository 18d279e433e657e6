#!/usr/bin/env bash
# Robustness in CI: every test built with AddressSanitizer and UndefinedBehaviorSanitizer, then
# each fuzzer for a minute on its seed corpus. Any sanitizer report, failed check, crash or hang
# fails the run. FUZZ_SECONDS changes the minute.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=.ci/lib.sh
. .ci/lib.sh

need_packages clang libclang-rt-14-dev cmake libgtest-dev

build="build-sanitizers"
CC=clang CXX=clang++ cmake -S . -B "$build" -DWAVWRAP_SANITIZERS=ON
cmake --build "$build" -j
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# All of them side by side; each writes what it finds to a scratch corpus, never to the repository.
seconds=${FUZZ_SECONDS:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fuzzers=(unwrap round_trip riff dts_header dts_scanner iec61937 cue_sheet toc_file)
pids=()
for name in "${fuzzers[@]}"; do
  mkdir "$work/$name"
  "$build/bin/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/$name-" "$work/$name" "fuzz/corpus/$name" >"$work/$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!fuzzers[@]}"; do
  name=${fuzzers[$i]}
  if wait "${pids[$i]}"; then
    echo "${name}_fuzzer: nothing found;" \
      "$(grep -E '^stat::number_of_executed_units' "$work/$name.log" | cut -d: -f4 | tr -d ' ')" \
      "runs, $(grep -E '^#[0-9]+' "$work/$name.log" | tail -1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')"
  else
    failed=1
    echo "${name}_fuzzer FOUND SOMETHING:"
    tail -n 60 "$work/$name.log"
    for input in "$work/$name"-*; do
      [ -e "$input" ] || continue
      echo "input $(basename "$input"):"
      od -An -tx1 -v "$input" | head -n 64
    done
  fi
done
exit "$failed"
