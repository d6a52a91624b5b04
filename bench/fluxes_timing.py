#!/usr/bin/python3
"""How long poisson-fluxes takes on a 3D result of 1e6 nodes (target: at
most 5 s for the whole command).

usage: fluxes_timing.py [--folder FOLDER] [--build DIR] [--repeat N] [--scripts DIR]...
Without --folder, writes the unit cube of bench/gen_mesh.py (100^3 nodes,
5.8e6 tetrahedra, Dirichlet values on the whole boundary) into
bench/work/fluxes and solves it with the console program (row
substitution, CG). Then times the whole command on the folder (the
solver's solution.txt and results.vtk): the first run and the median of
N, runs of each --scripts DIR (fluxes.py of another version, say
`git archive` of an older commit) taking turns with this tree's; and,
inside one process, its stages.
"""

import argparse
import os
import sys
import time

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import fluxes  # noqa: E402
import gen_mesh  # noqa: E402
import poisson_io  # noqa: E402
from command_timing import wall  # noqa: E402
import poisson_results  # noqa: E402

PYTHON = "/usr/bin/python3"  # Debian's, with numpy


def write_cube(folder, build):
    """The 1e6-node cube, solved."""
    gen_mesh.write_large_cube(100, folder)
    start = time.perf_counter()
    poisson_io.solve(os.path.join(build, "poisson"), folder, method=2, solver=1, timeout=3600)
    print("solved %s in %.1f s" % (folder, time.perf_counter() - start))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--folder", help="a solved 3D folder (default: write and solve the 1e6-node cube)")
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="build directory with poisson")
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--scripts", action="append", default=[], metavar="DIR",
                   help="another scripts folder whose fluxes.py to time beside this tree's")
    args = p.parse_args()
    folder = args.folder
    if not folder:
        folder = os.path.join(ROOT, "bench", "work", "fluxes")
        if not os.path.exists(os.path.join(folder, "results.vtk")):
            write_cube(folder, args.build)
    commands = [("poisson-fluxes FOLDER", [PYTHON, os.path.join(ROOT, "scripts", "fluxes.py"), folder])]
    commands += [("  with %s" % d, [PYTHON, os.path.join(d, "fluxes.py"), folder]) for d in args.scripts]
    commands.append(("python3 + numpy start", [PYTHON, "-c", "import numpy"]))
    # Turn by turn, so that a busy spell of the machine falls on all alike.
    runs = {name: [] for name, _ in commands}
    for _ in range(args.repeat):
        for name, command in commands:
            runs[name].append(wall(command, 1))

    stages = []
    start = (time.perf_counter(), time.process_time())

    def stage(name):
        nonlocal start
        now = (time.perf_counter(), time.process_time())
        stages.append((name, now[0] - start[0], now[1] - start[1]))
        start = now

    problem = poisson_results.Tables(folder)
    stage("read the tables (CPU in forks)")
    u, _, rounding = fluxes.solution_of(problem, None)
    stage("read the solution")
    free = np.ones(problem.node_count, bool)
    free[problem.dirichlet_nodes] = False
    fluxes.nodal_balance(problem, u, rounding, free)
    stage("K u - f, rounding bounds")
    poisson_results.boundary_facets(problem.elements, problem.node_count)
    stage("boundary facets")

    print("%s: %dD, %d nodes, %d elements" % (folder, problem.dim, problem.node_count, problem.element_count))
    print("\nwhole command                  first: wall     CPU   median of %d: wall     CPU" % args.repeat)
    for name, times in runs.items():
        middle = sorted(times)[len(times) // 2]
        print("  %-30s %6.2f s %6.2f s          %6.2f s %6.2f s" % (name, *times[0], *middle))
    print("\nstages, in one process            wall     CPU")
    for name, seconds, cpu in stages:
        print("  %-30s %6.2f s %6.2f s" % (name, seconds, cpu))


if __name__ == "__main__":
    main()
