#!/usr/bin/env bash
# poisson-mpi benchmarks, printed as Markdown rows for bench/MPI_RESULTS.md:
#  1. nodal agreement with the console program's row substitution + LDLT
#     (17-digit values from bench's solution_dump) at 1 and 2 ranks;
#  2. full runs against the console program: 3D 1e6 nodes against its
#     Jacobi-CG, 2D 1e6 against its LDLT, each at 1 and 2 ranks;
#  3. the 3D structured cube of about 3.4e6 nodes at 2 ranks.
# Usage: bench/mpi/run.sh [BUILD_DIR] [WORK_DIR] [quick|runs]
# ("quick" stops after part 1, "runs" skips it). Meshes are generated once
# into WORK_DIR.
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

# Stage seconds from a run's transcript: the number after "DONE in" on the
# line starting with the given message.
stage_seconds() {  # LOG MESSAGE
  grep -a "^$2" "$1" | sed 's/.*DONE in \([0-9.]*\) seconds.*/\1/' | head -1
}

console_row() {  # NAME SOLVER LABEL
  local folder=$work/$1 log=$work/$1.console$2.log
  printf '%s\n2\n%s\n0\n-1\n' "$folder" "$2" | /usr/bin/time -f "%e %U %S %M" -o "$log.time" "$build/poisson" >"$log"
  read -r wall user sys kb <"$log.time"
  echo "| $1 | console, $3 | 1 | $wall | $(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') | $(stage_seconds "$log" 'Importing data') | $(stage_seconds "$log" 'Solving linear') | $(grep -a 'Number of iterations' "$log" | awk '{print $4}') | $((kb / 1024)) |"
}

mpi_row() {  # NAME RANKS [PETSc options]
  local name=$1 ranks=$2
  shift 2
  local folder=$work/$name log=$work/$name.mpi$ranks${1:+.$(echo "$*" | tr -c 'a-z0-9\n' _)}.log
  /usr/bin/time -f "%e" -o "$log.time" mpirun --oversubscribe -np "$ranks" "$build/poisson-mpi" "$folder" "$@" >"$log"
  local read_s solve_s peaks cpu
  read_s=$(stage_seconds "$log" 'Importing data')
  solve_s=$(stage_seconds "$log" 'Solving linear')
  peaks=$(grep -a 'Peak memory' "$log" | sed 's/.*: //')
  cpu=$(grep -a 'CPU seconds' "$log" | sed 's/.*: //')
  echo "| $name | poisson-mpi ${*:-cg+gamg} | $ranks | $(cat "$log.time") | $cpu | $read_s | $solve_s | $(grep -a 'Number of iterations' "$log" | awk '{print $4}') | $peaks |"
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
echo "| case | program | ranks | wall s | CPU s (per rank) | read s | solve s | iterations | peak MB (per rank) |"
echo "|---|---|---|---|---|---|---|---|---|"
mesh 3 1e6 cube_1e6
mesh 2 1e6 square_1e6
mesh 3 3.4e6 cube_3.4e6
mpi_row cube_3.4e6 2
mpi_row cube_1e6 2
mpi_row square_1e6 2
mpi_row square_1e6 1
console_row square_1e6 5 "LDLT"
console_row cube_1e6 1 "Jacobi-CG"
mpi_row cube_1e6 1
mpi_row cube_1e6 2 -pc_type hypre
mpi_row square_1e6 2 -ksp_type preonly -pc_type lu -pc_factor_mat_solver_type mumps
echo
echo "Load after: $(cut -d' ' -f1-3 /proc/loadavg)"
