#!/bin/bash
# The whole path from a Gmsh model to a picture and a flux table, timed:
# poisson-prep, the solve command it prints, scripts/plot.py and
# scripts/fluxes.py on examples/gmsh/block_with_hole.geo meshed with
# --size SIZE (0.018: about 1.3e5 nodes, 7e5 tetrahedra); then, outside the
# path's total, scripts/probe.py at 1000 points of the block.
#   bench/model_path.sh              three runs back to back
#   RUNS=1 SIZE=0.03 bench/model_path.sh
# Environment: BUILD_DIR (default build), RUNS (3), SIZE (0.018).
# Every output line of every step (standard output and error together) is
# shown with its arrival time; per step the script reports the wall time
# and the longest stretch without a line (from the step's start, between
# lines, or up to its end), with the line that ended it. Lines are stamped
# when they are complete, so a tool that writes half a line and finishes it
# later counts as silent until then. The closing table gives the first run
# and the median of all runs, with poisson-prep's peak memory (maximum
# resident set size from /usr/bin/time) and the load average (1 minute) at
# the start of each run, since the machine may be shared.
set -euo pipefail
export LC_ALL=C  # EPOCHREALTIME with a decimal point
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
case $build in /*) ;; *) build=$root/$build ;; esac
runs=${RUNS:-3}
size=${SIZE:-0.018}
python=/usr/bin/python3  # Debian's, with meshio, matplotlib and numpy
for program in poisson poisson-prep; do
    [[ -x $build/$program ]] || { echo "no $build/$program: build it first" >&2; exit 1; }
done
work=$root/bench/work/model_path
mkdir -p "$work"
rm -f "$work"/*.[0-9]*  # the figures of an earlier invocation
model=$root/examples/gmsh/block_with_hole.geo
case=$work/block
steps=(prep solve plot fluxes probe)

# 1000 points inside the block [0,2] x [0,1] x [0,0.5], clear of the hole of
# radius 0.2 round (1, 0.5), the same in every run: --at X,Y,Z each.
mapfile -t probe_points < <(awk 'BEGIN { srand(1); while (n < 1000) {
    x = 0.01 + 1.98 * rand(); y = 0.01 + 0.98 * rand(); z = 0.01 + 0.48 * rand()
    if ((x - 1) ^ 2 + (y - 0.5) ^ 2 > 0.21 ^ 2) { printf "--at\n%.6f,%.6f,%.6f\n", x, y, z; n++ } } }')

# Microseconds into variable $1, and seconds of $1 microseconds as text:
# no subshell, so stamping a line costs microseconds, not a fork.
now_us() { local t=$EPOCHREALTIME; printf -v "$1" '%d' "$((10#${t/./}))"; }
secs() { printf '%d.%02d' $(($1 / 1000000)) $(($1 % 1000000 / 10000)); }

# Reads a step's output, prints each line stamped with the seconds since the
# path's start, and writes "wall_us gap_us ending line" to $1.
stamp() {
    local out=$1 name=$2 t0=$3 path0=$4 last=$3 gap=0 ended="(its start)" line now
    while IFS= read -r line || [[ -n $line ]]; do
        now_us now
        if ((now - last > gap)); then gap=$((now - last)); ended=$line; fi
        last=$now
        printf '[%4d.%02d s] %-6s| %s\n' $(((now - path0) / 1000000)) $(((now - path0) % 1000000 / 10000)) \
            "$name" "${line//$'\b'/}"
    done
    now_us now
    if ((now - last > gap)); then gap=$((now - last)); ended="(its end)"; fi
    echo "$((now - t0)) $gap $ended" > "$out"
}

# Runs "$@" as step $name of run $run; stops the script when it fails.
step() {
    local name=$1 run=$2 path0=$3 t0 rc
    shift 3
    now_us t0
    { "$@" 2>&1; echo $? > "$work/rc"; } | stamp "$work/$name.$run" "$name" "$t0" "$path0"
    rc=$(cat "$work/rc")
    if ((rc != 0)); then
        echo "step $name failed with status $rc" >&2
        exit 1
    fi
}

for ((run = 1; run <= runs; run++)); do
    read -r load _ < /proc/loadavg
    echo "$load" > "$work/load.$run"
    echo "=== run $run of $runs: $(basename "$model") --size $size (load average $load)"
    rm -rf "$case" "$work/block.png"
    now_us path0
    step prep $run "$path0" /usr/bin/time -f %M -o "$work/prep_rss.$run" "$build/poisson-prep" "$model" "$case" --size "$size" \
        --dirichlet cold=0 --neumann heated=1 --neumann hole=-0.5 | tee "$work/prep.out"
    sed -i 's/^\[[^|]*| //' "$work/prep.out"  # unstamped
    solve=$(sed -n '/^solve with:$/{n;s/^  //;p;}' "$work/prep.out")
    step solve $run "$path0" sh -c "$solve"
    step plot $run "$path0" "$python" "$root/scripts/plot.py" "$case/results.vtk" --out "$work/block.png" \
        --label u --contours 10 --title "block with hole"
    step fluxes $run "$path0" "$python" "$root/scripts/fluxes.py" "$case"
    now_us end
    echo "$((end - path0))" > "$work/total.$run"
    step probe $run "$path0" sh -c '"$@" > /dev/null' probe "$python" "$root/scripts/probe.py" "$case" \
        "${probe_points[@]}"
    for name in "${steps[@]}"; do
        read -r wall gap ended < "$work/$name.$run"
        printf '%-7s %6s s, longest silence %6s s, ended by: %s\n' "$name" "$(secs "$wall")" "$(secs "$gap")" "$ended"
    done
    echo "total   $(secs "$(cat "$work/total.$run")") s (prep to fluxes)"
    echo "poisson-prep peak memory $(($(cat "$work/prep_rss.$run") / 1024)) MiB"
done

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
nodes=$(awk '$1 == "nodes" {print $2}' "$work/prep.out" | head -n 1)
echo
echo "=== $(basename "$model") --size $size, $nodes nodes: run 1 and the median of $runs runs"
printf '%-7s %10s %10s %14s %14s\n' step "wall 1" "wall med" "silence 1" "silence med"
for name in "${steps[@]}" total; do
    if [[ $name == total ]]; then
        walls=$(for r in $(seq "$runs"); do cat "$work/total.$r"; done) gaps=$(for r in $(seq "$runs"); do
            for s in "${steps[@]:0:4}"; do cut -d' ' -f2 "$work/$s.$r"; done | sort -n | tail -n 1; done)
    else
        walls=$(for r in $(seq "$runs"); do cut -d' ' -f1 "$work/$name.$r"; done)
        gaps=$(for r in $(seq "$runs"); do cut -d' ' -f2 "$work/$name.$r"; done)
    fi
    printf '%-7s %8s s %8s s %12s s %12s s\n' "$name" "$(secs "$(echo "$walls" | head -n 1)")" \
        "$(secs "$(echo "$walls" | median)")" "$(secs "$(echo "$gaps" | head -n 1)")" \
        "$(secs "$(echo "$gaps" | median)")"
done
rss=$(for r in $(seq "$runs"); do cat "$work/prep_rss.$r"; done)
echo "poisson-prep peak memory: run 1 $(($(echo "$rss" | head -n 1) / 1024)) MiB, median $(($(echo "$rss" | median) / 1024)) MiB"
echo "load average at the start of each run: $(cat "$work"/load.[0-9]* | tr '\n' ' ')($(nproc) cores)"
