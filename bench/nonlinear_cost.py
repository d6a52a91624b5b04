#!/usr/bin/python3
"""What a temperature-dependent diffusivity and radiation cost: gen_mesh.py's
structured unit square or cube held at u = 1 on x = 0 and u = 3 on x = 1,
solved with the constant D = D0 (1 + beta * 2), with every element on the
curve D0 (1 + beta u) through (0, D0) and (3, D0 (1 + 3 beta)),
and with that curve and radiation (eps 0.8, surroundings at 0, u in degrees
C) from the y = 0 side. The folders are solved alternately by one build (row
substitution, LDLT, one thread); the table gives the solve stage's median
with the first (cold) run beside it, the Newton step count, and the ratio
against the target of (steps + 1) linear solves plus 20 %.

  /usr/bin/python3 bench/nonlinear_cost.py EXE DIM NODES WORKDIR [RUNS]
"""
import os
import re
import statistics
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import gen_mesh  # noqa: E402  (also puts tests/support on the path)
from measure import run_poisson  # noqa: E402
from poisson_io import folder_tables, write_folder  # noqa: E402

D0, BETA, LEFT, RIGHT = 2.0, 0.5, 1.0, 3.0
EPS, CELSIUS = 0.8, 273.15
SOLVE = 12  # the transcript's solve stage


def folders(dim, nodes, work):
    n = gen_mesh.side_count(dim, nodes)
    xyz = gen_mesh.grid_coordinates(dim, n)
    elements = gen_mesh.triangles(n) if dim == 2 else gen_mesh.tetrahedra(n, xyz)
    fixed = [[i, LEFT] for i in range(len(xyz)) if xyz[i, 0] == 0.0] + \
            [[i, RIGHT] for i in range(len(xyz)) if xyz[i, 0] == 1.0]
    tables = folder_tables(xyz[:, :dim].tolist(), elements.tolist(), fixed, material=D0 * (1 + 2 * BETA))
    linear = write_folder(os.path.join(work, "constant"), tables)
    # Through u = 0, where radiation draws the y = 0 side below the x = 0 value.
    tables["material_curves"] = [[0, 0.0, D0], [0, RIGHT, D0 * (1 + BETA * RIGHT)]]
    tables["element_curves"] = [[0]] * len(elements)
    curve = write_folder(os.path.join(work, "curve"), tables)
    sides = radiating_sides(xyz, elements, dim)
    table = "line_radiation_bc" if dim == 2 else "surf_radiation_bc"
    tables["general"] = tables["general"][:7] + [0, 0] + ([len(sides), 0] if dim == 2 else [0, len(sides)])
    tables[table] = [list(f) + [EPS, 0.0] for f in sides.tolist()]
    tables["temperature_unit"] = [[CELSIUS]]
    return linear, curve, write_folder(os.path.join(work, "radiation"), tables), len(xyz)


def radiating_sides(xyz, elements, dim):
    """The element sides on y = 0: each leaves out one node of its element."""
    sides = np.concatenate([np.delete(elements, k, axis=1) for k in range(dim + 1)])
    return sides[np.all(xyz[sides, 1] == 0.0, axis=1)]


def main():
    exe, dim, nodes, work = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 3
    linear, curve, radiation, count = folders(dim, nodes, work)
    times = {linear: [], curve: [], radiation: []}
    steps = {}
    for _ in range(runs):
        for folder in (linear, curve, radiation):
            out = run_poisson(exe, folder, 2, 5)
            times[folder].append(out["stages"][SOLVE])
            steps[folder] = len(re.findall(r"^Newton step [1-9]", out["stderr"], re.M))
    median = {f: statistics.median(times[f][1:] or times[f]) for f in times}
    print("%dD, %d nodes: solve stage, median of %d (cold)" % (dim, count, runs))
    print("  constant D          %.3f s (%.3f)" % (median[linear], times[linear][0]))
    for name, folder in (("curve D(u)", curve), ("D(u) + radiation", radiation)):
        print("  %-19s %.3f s (%.3f), %d Newton steps, ratio %.2f, target (steps + 1) x 1.2 = %.2f"
              % (name, median[folder], times[folder][0], steps[folder], median[folder] / median[linear],
                 (steps[folder] + 1) * 1.2))


if __name__ == "__main__":
    main()
