#!/usr/bin/python3
"""What a temperature-dependent diffusivity costs: gen_mesh.py's structured
unit square or cube held at u = 1 on x = 0 and u = 3 on x = 1, solved with
the constant D = D0 (1 + beta * 2) and with every element on the curve
D0 (1 + beta u) through (1, D0 (1 + beta)) and (3, D0 (1 + 3 beta)). The two
folders are solved alternately by one build (row substitution, LDLT, one
thread); the table gives the solve stage's median with the first (cold) run
beside it, the Newton step count, and the ratio against the target of
(steps + 1) linear solves plus 20 %.

  /usr/bin/python3 bench/nonlinear_cost.py EXE DIM NODES WORKDIR [RUNS]
"""
import os
import re
import statistics
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import gen_mesh  # noqa: E402  (also puts tests/support on the path)
from measure import run_poisson  # noqa: E402
from poisson_io import folder_tables, write_folder  # noqa: E402

D0, BETA, LEFT, RIGHT = 2.0, 0.5, 1.0, 3.0
SOLVE = 12  # the transcript's solve stage


def folders(dim, nodes, work):
    n = gen_mesh.side_count(dim, nodes)
    xyz = gen_mesh.grid_coordinates(dim, n)
    elements = gen_mesh.triangles(n) if dim == 2 else gen_mesh.tetrahedra(n, xyz)
    fixed = [[i, LEFT] for i in range(len(xyz)) if xyz[i, 0] == 0.0] + \
            [[i, RIGHT] for i in range(len(xyz)) if xyz[i, 0] == 1.0]
    tables = folder_tables(xyz[:, :dim].tolist(), elements.tolist(), fixed, material=D0 * (1 + 2 * BETA))
    linear = write_folder(os.path.join(work, "constant"), tables)
    tables["material_curves"] = [[0, LEFT, D0 * (1 + BETA * LEFT)], [0, RIGHT, D0 * (1 + BETA * RIGHT)]]
    tables["element_curves"] = [[0]] * len(elements)
    return linear, write_folder(os.path.join(work, "curve"), tables), len(xyz)


def main():
    exe, dim, nodes, work = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    linear, curve, count = folders(dim, nodes, work)
    times = {linear: [], curve: []}
    steps = None
    for _ in range(runs):
        for folder in (linear, curve):
            out = run_poisson(exe, folder, 2, 5)
            times[folder].append(out["stages"][SOLVE])
            if folder == curve:
                steps = len(re.findall(r"^Newton step [1-9]", out["stderr"], re.M))
    lin, cur = (statistics.median(times[f][1:] or times[f]) for f in (linear, curve))
    print("%dD, %d nodes: solve stage, median of %d (cold)" % (dim, count, runs))
    print("  constant D   %.3f s (%.3f)" % (lin, times[linear][0]))
    print("  curve D(u)   %.3f s (%.3f), %d Newton steps" % (cur, times[curve][0], steps))
    print("  ratio %.2f, target (steps + 1) x 1.2 = %.2f" % (cur / lin, (steps + 1) * 1.2))


if __name__ == "__main__":
    main()
