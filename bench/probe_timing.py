#!/usr/bin/python3
"""How long poisson-probe takes for 1000 points on a 3D result of about
1.3e5 nodes (target: at most 2 s for the whole command).

usage: probe_timing.py [--folder FOLDER] [--build DIR] [--repeat N]
Without --folder, writes the unit cube of bench/gen_mesh.py (51^3 nodes,
7.5e5 tetrahedra) into bench/work/probe and solves it with the console
program (row substitution, CG). Then times, each the median of N runs of
the whole command: 1000 random --at points from results.vtk alone, the
same with a 17-digit solution.txt beside it, a 1000-sample --line, and
--regions; and, inside one process, the stages of the first case.
"""

import argparse
import os
import subprocess
import sys
import time

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import poisson_io  # noqa: E402
from command_timing import wall  # noqa: E402
import poisson_results  # noqa: E402
import probe  # noqa: E402

PYTHON = "/usr/bin/python3"  # Debian's, with numpy


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--folder", help="a solved 3D folder (default: write and solve the 1.3e5-node cube)")
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="build directory with poisson")
    p.add_argument("--repeat", type=int, default=3)
    args = p.parse_args()
    folder = args.folder
    if not folder:
        folder = os.path.join(ROOT, "bench", "work", "probe")
        if not os.path.exists(os.path.join(folder, "results.vtk")):
            subprocess.run([PYTHON, os.path.join(ROOT, "bench", "gen_mesh.py"), "3", "130000", folder], check=True)
            start = time.perf_counter()
            poisson_io.solve(os.path.join(args.build, "poisson"), folder, method=2, solver=1, timeout=1800)
            print("solved %s in %.1f s" % (folder, time.perf_counter() - start))
    tables = poisson_results.Tables(folder, mesh_only=True)
    print("%s: %dD, %d nodes, %d elements" % (folder, tables.dim, tables.node_count, tables.element_count))

    rng = np.random.default_rng(1)
    lo, hi = tables.coords.min(axis=0), tables.coords.max(axis=0)
    points = lo + rng.random((1000, tables.dim)) * (hi - lo)
    at = [a for q in points for a in ("--at", ",".join("%.6f" % c for c in q))]
    line = "%s:%s" % (",".join(map(repr, lo.tolist())), ",".join(map(repr, hi.tolist())))
    command = [PYTHON, os.path.join(ROOT, "scripts", "probe.py"), folder]
    dumped = os.path.join(folder, "solution.txt")
    if os.path.exists(dumped):
        os.remove(dumped)

    rows = [("1000 --at points, results.vtk", wall(command + at, args.repeat))]
    # A 17-digit copy of the field, newer than everything, as poisson-mpi dumps it.
    vtk = poisson_results.vtk_solution(os.path.join(folder, "results.vtk"), tables)
    with open(dumped, "w") as f:
        f.write("".join("%.17g\n" % v for v in vtk.values))
    rows.append(("1000 --at points, solution.txt", wall(command + at, args.repeat)))
    rows.append(("--line, 1000 samples", wall(command + ["--line", line, "--samples", "1000"], args.repeat)))
    rows.append(("--regions", wall(command + ["--regions"], args.repeat)))
    rows.append(("python3 + numpy start", wall([PYTHON, "-c", "import numpy"], args.repeat)))
    os.remove(dumped)

    stages = []
    start = (time.perf_counter(), time.process_time())

    def stage(name):
        nonlocal start
        now = (time.perf_counter(), time.process_time())
        stages.append((name, now[0] - start[0], now[1] - start[1]))
        start = now

    tables = poisson_results.Tables(folder, mesh_only=True)
    stage("read general, coordinates, connectivity")
    solution, _ = poisson_results.choose_solution(tables)
    stage("read results.vtk")
    locator = probe.Locator(tables.coords, tables.elements)
    stage("bucket the elements")
    element, _ = probe.interpolate(tables, solution.values, locator, points)
    stage("locate and interpolate 1000 points")

    print("\nwhole command (median of %d)          wall     CPU" % args.repeat)
    for name, (seconds, cpu) in rows:
        print("  %-34s %6.2f s %6.2f s" % (name, seconds, cpu))
    print("\nstages of the first case, in one process  wall     CPU")
    for name, seconds, cpu in stages:
        print("  %-40s %6.2f s %6.2f s" % (name, seconds, cpu))
    print("  (%d of the 1000 points outside the mesh)" % int((element < 0).sum()))


if __name__ == "__main__":
    main()
