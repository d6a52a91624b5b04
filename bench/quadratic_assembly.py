#!/usr/bin/python3
"""poisson-mpi's assembly stage per node, quadratic against linear elements.

Usage: quadratic_assembly.py BUILD_DIR WORK_DIR [RANKS ...]

Meshes the unit cube (tools/prep/tests/data/cube.geo: Dirichlet at z = 0,
Neumann at z = 1, a source) with poisson-prep at --order 1 --size 0.0088 and
--order 2 --size 0.0176, about 1e6 nodes each (kept in WORK_DIR for later
runs), then runs poisson-mpi on both, one after the other, four times at
each rank count (default 1 and 2): the first run is reported beside the
median of the other three. The figure is the "Assembling owned rows" stage
(the slowest rank's) divided by the node count. Pin it with taskset.
"""
import os
import re
import statistics
import subprocess
import sys

BUILD, WORK = sys.argv[1], sys.argv[2]
RANKS = [int(r) for r in sys.argv[3:]] or [1, 2]
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
MODEL = os.path.join(SOURCE, "tools", "prep", "tests", "data", "cube.geo")
MESHES = [("linear", 1, 0.0088), ("quadratic", 2, 0.0176)]


def folder(order, size):
    path = os.path.join(WORK, "cube_p%d_%g" % (order, size))
    if not os.path.exists(os.path.join(path, "general.txt")):
        subprocess.run([os.path.join(BUILD, "poisson-prep"), MODEL, path, "--order", str(order), "--size", str(size),
                        "--dirichlet", "bottom=0", "--neumann", "top=1.5", "--source", "block=1"],
                       check=True, capture_output=True)
    with open(os.path.join(path, "general.txt")) as f:
        nodes = int(float(f.read().split()[1]))
    return path, nodes


def assembly_seconds(path, ranks):
    env = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
    done = subprocess.run(["mpirun", "--oversubscribe", "--mca", "pml", "ob1", "--mca", "btl", "self,vader",
                           "-np", str(ranks), os.path.join(BUILD, "poisson-mpi"), path,
                           "-poisson_solution_txt", "false"], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        raise RuntimeError(done.stderr)
    return float(re.search(r"Assembling owned rows: \.\.\.[ \b]*DONE in ([0-9.]+) seconds", done.stdout).group(1))


folders = {name: folder(order, size) for name, order, size in MESHES}
print("| ranks | mesh | nodes | assembly s (first; median of 3) | us per node (median) |")
print("|---|---|---|---|---|")
per_node = {}
for ranks in RANKS:
    times = {name: [] for name in folders}
    for _ in range(4):
        for name, (path, _nodes) in folders.items():  # side by side, alternating
            times[name].append(assembly_seconds(path, ranks))
    for name, (path, nodes) in folders.items():
        median = statistics.median(times[name][1:])
        per_node[(ranks, name)] = median / nodes
        print("| %d | %s | %d | %.3f; %.3f | %.2f |" % (ranks, name, nodes, times[name][0], median,
                                                         1e6 * median / nodes))
for ranks in RANKS:
    print("ranks %d: quadratic / linear per node = %.2f" % (ranks, per_node[(ranks, "quadratic")]
                                                          / per_node[(ranks, "linear")]))
