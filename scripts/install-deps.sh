#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those missing.
# Non-interactive; works as root with no standard input (as CI runs it).
set -euo pipefail

packages=(
  cmake g++ make pkg-config libeigen3-dev libgtest-dev   # the console program and its tests
  zlib1g-dev                                               # the content digests of result stamps
  clang libclang-rt-14-dev                                 # fuzzing
  clang-format                                             # the style check
  time                                                     # peak memory in the benchmarks
  groff-base                                               # the manual pages' check
  libgmsh-dev gmsh                                         # poisson-prep
  python3-meshio python3-matplotlib python3-numpy          # plots, test helpers
  python3-h5py                                             # meshio reading results.xdmf
  libhdf5-dev                                              # the console writing results.h5 (serial HDF5)
  libpetsc-real-dev openmpi-bin                            # poisson-mpi
)
# The benchmark suite compares against FreeFem++, and poisson-mpi's against
# DOLFINx (bench/mpi/RESULTS.md): `scripts/install-deps.sh --bench`.
if [ "${1:-}" = --bench ]; then
  packages+=(freefem++ python3-dolfinx)
fi
if [ "${POISSON_MINIMAL_DEPS:-0}" = 1 ]; then
  packages=(cmake g++ make pkg-config libeigen3-dev libgtest-dev zlib1g-dev libhdf5-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq </dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
