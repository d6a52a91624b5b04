#!/usr/bin/env bash
# Installs what is missing, builds Release, solves the bundled 2D example
# with piped answers and shows where the result is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
# Every program the install step puts in place, not the solver alone.
cmake --build build -j"$(nproc)"
example="$root/examples/square_2d"
# folder, method 2 (row substitution), solver 5 (LDLT), 1 thread, then -1
# to leave the element inspection loop.
printf '%s\n2\n5\n1\n-1\n' "$example" | build/poisson
echo
echo "Result: $example/results.vtk (open it in ParaView or any VTK viewer)"
if [ -f scripts/plot.py ] && /usr/bin/python3 -c 'import meshio, matplotlib' 2>/dev/null; then
  echo -n "Picture: "
  /usr/bin/python3 scripts/plot.py "$example/results.vtk" --out "$example/results.png"
fi
