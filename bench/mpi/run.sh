#!/usr/bin/env bash
# poisson-mpi benchmarks, printed as Markdown for bench/MPI_RESULTS.md:
#  1. nodal agreement with the console program's row substitution + LDLT
#     (17-digit values from bench's solution_dump) at 1 and 2 ranks;
#  2. side by side, median of REPEAT (default 3) interleaved runs
#     (side_by_side.py): 3D 1e6
#     nodes against the console program's Jacobi-CG, 2D 1e6 against its
#     LDLT, poisson-mpi at 1 and 2 ranks, per-stage times, the speed-up, the
#     peaks at 8 ranks, and the 3D cube of 1e7 nodes at 2 ranks.
# Usage: bench/mpi/run.sh [BUILD_DIR] [WORK_DIR] [quick|runs]
# ("quick" stops after part 1, "runs" skips it). Meshes are generated once
# into WORK_DIR (the 1e7-node cube takes about 1.2 GB of disk and minutes).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${2:-/tmp/poisson-mpi-bench}
mode=${3:-full}
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
mkdir -p "$work"

mesh() {  # DIM NODES NAME
  [ -f "$work/$3/general.txt" ] || /usr/bin/python3 "$root/bench/gen_mesh.py" "$1" "$2" "$work/$3" >/dev/null
}

echo "Machine: $(nproc) cores, $(free -g | awk '/Mem:/ {print $2}') GB; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$mode" != runs ]; then
  echo
  echo "| case | nodes | ranks | max relative difference |"
  echo "|---|---|---|---|"
  for spec in "2 1e5 square_1e5" "3 1e5 cube_1e5"; do
    set -- $spec
    mesh "$1" "$2" "$3"
    # the LDLT reference is slow in 3D (half an hour at 1e5 nodes); kept once made
    [ -s "$work/$3.ref" ] || "$build/bench/solution_dump" "$work/$3" 2 5 >"$work/$3.ref"
    for ranks in 1 2; do
      mpirun --oversubscribe -np "$ranks" "$build/poisson-mpi" "$work/$3" -poisson_dump_solution "$work/$3.np$ranks" \
        >"$work/$3.np$ranks.log"
      echo "| $3 | $(sed -n 2p "$work/$3/general.txt") | $ranks | $(/usr/bin/python3 "$root/bench/mpi/compare_values.py" "$work/$3.ref" "$work/$3.np$ranks") |"
    done
  done
fi
[ "$mode" = quick ] && exit 0

echo
mesh 3 1e6 cube_1e6
mesh 2 1e6 square_1e6
mesh 3 1.01e7 cube_1e7  # side 216: 10 077 696 nodes
/usr/bin/python3 "$root/bench/mpi/side_by_side.py" "$build" "$work" "${REPEAT:-3}"
