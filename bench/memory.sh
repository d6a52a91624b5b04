#!/bin/bash
# Memory benchmark: peak resident memory per node of build/poisson on 2D and
# 3D meshes at two sizes a factor of ten apart, under both Dirichlet methods,
# and the ratio big/small of the per-node figures (no hidden super-linear
# term when it stays within 1.3). Peak memory is /usr/bin/time -v's maximum
# resident set size; "net" subtracts the resident size of a run that stops at
# the folder prompt (program and libraries), which otherwise inflates the
# per-node figure of the small mesh.
#   bench/memory.sh            2D 1e4 -> 1e5, 3D 3e3 -> 3e4
# Environment: BUILD_DIR (default build).
# Rows: row substitution with CG, whose own memory is linear, so its ratio
# shows the program's structures alone; row substitution with LDLT, which adds
# the factor's fill (n log n in 2D, n^(4/3) in 3D); Lagrange with least-squares
# CG (plain CG breaks down on that indefinite system), whose memory is linear
# too; Lagrange with LDLT. The 1.3 bound is judged on the iterative rows: the
# LDLT rows add the fill of a sparse factorisation, which no ordering keeps
# linear in 3D.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
poisson=$build/poisson
[[ -x $poisson ]] || { echo "no $poisson: build it first" >&2; exit 1; }
work=$root/bench/work
mkdir -p "$work"

# peak RSS in KiB of one run; a cap on address space turns a runaway
# allocation into a failed run instead of pressure on the shared machine
peak_kib() {
    local folder=$1 method=$2 solver=$3 tf
    tf=$(mktemp)
    if ! (ulimit -v $((16 * 1024 * 1024)); printf '%s\n%s\n%s\n1\n-1\n' "$folder" "$method" "$solver" |
          timeout 900 /usr/bin/time -v -o "$tf" "$poisson" >/dev/null 2>&1); then
        rm -f "$tf"; echo fail; return
    fi
    awk -F': ' '/Maximum resident set size/ {print $2}' "$tf"
    rm -f "$tf"
}

folder_for() {
    local dim=$1 nodes=$2 folder=$work/mem_${1}d_$2
    [[ -f $folder/general.txt ]] || /usr/bin/python3 "$root/bench/gen_mesh.py" "$dim" "$nodes" "$folder" >/dev/null
    echo "$folder"
}

base=$(printf '%s\n' "$work/no_such_folder" | /usr/bin/time -f '%M' "$poisson" 2>&1 >/dev/null | tail -1)
echo "baseline (run ending at the folder check): $base KiB"
printf '%-3s %-12s %-5s %9s %9s %11s %11s %11s %11s %7s %7s\n' dim method solver n_small n_big \
    B/node_s B/node_b net_B/n_s net_B/n_b ratio net
worst=0
for dim in 2 3; do
    if [[ $dim == 2 ]]; then small=10000 big=100000; else small=3000 big=30000; fi
    fs=$(folder_for $dim $small); fb=$(folder_for $dim $big)
    ns=$(sed -n 2p "$fs/general.txt"); nb=$(sed -n 2p "$fb/general.txt")
    for pair in "2 1" "2 5" "1 4" "1 5"; do
        read -r method solver <<<"$pair"
        ks=$(peak_kib "$fs" $method $solver); kb=$(peak_kib "$fb" $method $solver)
        name=$([[ $method == 1 ]] && echo Lagrange || echo row-subst)
        sname=$(case $solver in 1) echo CG ;; 4) echo LSCG ;; 5) echo LDLT ;; *) echo "$solver" ;; esac)
        if [[ $ks == fail || $kb == fail ]]; then
            printf '%-3s %-12s %-5s %9s %9s   run failed or hit the 16 GiB cap (small: %s, big: %s)\n' \
                "${dim}D" $name $sname $ns $nb $ks $kb
            worst=99
            continue
        fi
        line=$(awk -v ks=$ks -v kb=$kb -v ns=$ns -v nb=$nb -v base=$base 'BEGIN {
            ps = ks * 1024 / ns; pb = kb * 1024 / nb
            qs = (ks - base) * 1024 / ns; qb = (kb - base) * 1024 / nb
            printf "%11.0f %11.0f %11.0f %11.0f %7.2f %7.2f", ps, pb, qs, qb, pb / ps, qb / qs }')
        printf '%-3s %-12s %-5s %9s %9s %s\n' "${dim}D" $name $sname $ns $nb "$line"
        [[ $solver == 5 ]] && continue
        worst=$(awk -v w=$worst -v r="$(awk '{print $NF}' <<<"$line")" 'BEGIN { print (r > w ? r : w) }')
    done
done
echo "largest net ratio of the iterative rows (big/small bytes per node): $worst (limit 1.3)"
