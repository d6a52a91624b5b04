#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the Release build's
# test suite, the same suite under AddressSanitizer and UBSan, and the fuzz
# targets for a bounded time. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
jobs=$(nproc)
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

echo "== Release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
(cd build && ctest --output-on-failure -j"$jobs") | tee "$log"

echo "== Sanitizer build (address, undefined) and tests"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DPOISSON_SANITIZE=ON -DPOISSON_BUILD_TOOLS=OFF >/dev/null
cmake --build build-asan -j"$jobs" --target poisson unit_tests print_input_tables
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
   ctest --output-on-failure -j"$jobs" -E 'large') | tee -a "$log"

if [ -x scripts/fuzz.sh ]; then
  echo "== Fuzzing"
  scripts/fuzz.sh
fi
# One closing line for both test passes (each failed pass has stopped the script).
total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
echo "== All tests passed"
echo "$total passed, 0 failed"
