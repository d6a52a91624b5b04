#!/bin/bash
# How the first write to fresh memory, recently used or not, moves the run
# time outside the solve (writes bench/COLD_MEMORY.md). Needs the 2D 1e6 input
# folder of bench/run.sh (bench/work/2d_1e6) and about five minutes.
#   bench/cold_memory.sh [--settle SECONDS] [--folder DIR]
# BUILD_DIR (default build) names the build whose poisson is measured.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
[[ -x $build/poisson ]] || { echo "no $build/poisson: build it first" >&2; exit 1; }
[[ -x $build/bench/first_touch ]] || cmake --build "$build" --target first_touch -j2 >/dev/null
cd "$root/bench"
exec /usr/bin/python3 cold_memory.py --binary "$build/poisson" --helper "$build/bench/first_touch" "$@"
