#!/bin/bash
# Benchmark suite: build/poisson against FreeFem++ on structured meshes of
# 1e4 to 1e6 nodes (2D) and 1e4 to 3e5 nodes (3D); writes bench/RESULTS.md
# and bench/stage_times.png. Inputs are generated under bench/work/.
#   bench/run.sh [--quick] [--only 3d_3e5] [--ldlt-3d-max 3e4] [--with-3d-ldlt-3e5]
# --quick runs the 1e4 cases only. BUILD_DIR (default build) names the build
# whose poisson is measured; the solution_dump helper is built there if absent.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac

if [[ ! -x $build/poisson ]]; then
    echo "no $build/poisson: build it first (cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build)" >&2
    exit 1
fi
"$(dirname "$0")/../scripts/install-deps.sh" --bench
command -v FreeFem++ >/dev/null || { echo "FreeFem++ not found (Debian package freefem++)" >&2; exit 1; }
if [[ ! -x $build/bench/solution_dump ]]; then
    cmake --build "$build" --target solution_dump -j2 >/dev/null
fi
cd "$root/bench"
exec /usr/bin/python3 suite.py --binary "$build/poisson" --dump "$build/bench/solution_dump" "$@"
