#!/bin/sh
# Cost of a three-level poisson-converge study against the finest level's
# own model -> answer path (poisson-prep at the finest size, the solve it
# suggests, poisson-fluxes), side by side under farm-bench on two pinned
# processors. usage: bench/converge_cost.sh BUILD_DIR WORK_DIR [CPUS]
# Results: bench/CONVERGE.md.
set -eu
build=$(cd "$1" && pwd); work=$2; cpus=${3:-12,13}
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)
data=$here/tests/scripts/data/converge

# The finest level alone: MODEL OPTIONS... through prep, solve, fluxes.
cat > "$work/finest.sh" <<'SH'
#!/bin/sh
set -e
prep=$1 fluxes=$2 folder=$3 model=$4; shift 4
"$prep" "$model" "$folder" "$@" > "$folder.prep.log"
sh -c "$(sed -n '/^solve with:/{n;p;}' "$folder.prep.log")" > "$folder.solve.log"
/usr/bin/python3 "$fluxes" "$folder" > "$folder.fluxes.log"
SH
chmod +x "$work/finest.sh"

case_() {  # name model factor-of-the-finest options...
    name=$1 model=$2 finest=$3; shift 3
    echo "== $name"
    farm-bench -n 3 --warmup 1 --pin "$cpus" --timeout 1200 \
        --vs "$work/finest.sh $build/poisson-prep $here/scripts/fluxes.py $work/$name-finest $model $* --setnumber Mesh.MeshSizeFactor=$finest" \
        -- /usr/bin/python3 "$here/scripts/converge.py" "$model" "$work/$name-study" --prep "$build/poisson-prep" "$@"
}

case_ heat_sink_2d "$here/examples/gmsh/heat_sink.geo" 0.25 \
    --neumann chip=10 --convection fins=0.01,20 --diffusivity copper=4 --diffusivity aluminium=2
case_ pipe_3d "$data/pipe_3d.geo" 0.25 \
    --dirichlet inner=100 --convection outer=2,20 --diffusivity wall=1.5 --setnumber lc=0.1
