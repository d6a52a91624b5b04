#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang and runs each for a
# bounded time on a scratch copy of its seed corpus (the repository stays
# clean). Exits non-zero on any crash, hang, leak, sanitizer report or
# broken contract, after replaying the failing input so that the reason is
# in the log. Prints the number of executions of each harness.
#   POISSON_FUZZ_SECONDS  fuzzing time per harness (default 60)
#   POISSON_FUZZ_BUILD    build folder (default build-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${POISSON_FUZZ_SECONDS:-60}
build=${POISSON_FUZZ_BUILD:-$root/build-fuzz}
harnesses=(parse_table input_path)

CC=clang CXX=clang++ cmake -S tests/fuzz -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build/artifacts"
mkdir -p "$artifacts"

# The harnesses run side by side, one core each. Standard error of the code
# under test is closed (-close_fd_mask=2): libFuzzer and the sanitizers
# report on their own descriptor.
declare -A pids
for h in "${harnesses[@]}"; do
  cp -r "tests/fuzz/corpus/$h" "$work/$h"
  "$build/fuzz_$h" "$work/$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict=tests/fuzz/tables.dict -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$h-" >"$work/$h.log" 2>&1 &
  pids[$h]=$!
done

failed=0
for h in "${harnesses[@]}"; do
  status=0
  wait "${pids[$h]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$h.log")
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$h: ${runs:-?} executions, no findings"
    continue
  fi
  failed=1
  echo "fuzz_$h: FAILED (exit $status) after ${runs:-?} executions" >&2
  tail -n 60 "$work/$h.log" >&2
  input=$(sed -n 's/.*Test unit written to //p' "$work/$h.log" | tail -n 1)
  if [ -n "$input" ] && [ -f "$input" ]; then
    echo "== replay of $input with standard error open" >&2
    "$build/fuzz_$h" "$input" 2>&1 | grep -v '^INFO:' | head -n 40 >&2 || true
  fi
done
exit "$failed"
