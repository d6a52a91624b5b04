"""scripts/fluxes.py, probe.py and plot.py on quadratic meshes (6-node
triangles, 10-node tetrahedra), against answers known in closed form.

usage: check_quadratic.py SCRIPTS_DIR WORK_DIR [POISSON]
Quadratic elements hold u = 1 + x^2 + 2y^2 (+ 3z^2) exactly, so with that
field at the nodes of a straight-sided box the probe gives u at any point
to 1e-12, the region's weighted mean is its integral over the box, and
K u - f vanishes at the free nodes: the reactions are the integrals of
du/dn over the Dirichlet sides, the balance closes, also with a
convection side whose film matches the field. On boxes bent by a smooth
map (curved elements, a curved side) a linear field is still held
exactly: the inverse map finds points between a curved side and its
chords, and the reactions are those of the bent sides. The plots of
quadratic results are drawn from linear pieces that tile each cell.
With POISSON, which solves quadratic meshes, a field no element holds
solved on bent meshes with Neumann and convection sides: the balance of
its solution closes, so the scripts' terms are the solver's.
"""

import csv
import importlib.util
import io
import os
import shutil
import subprocess
import sys

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import poisson_io  # noqa: E402
from quadratic_folder import quadratic_box, write_quadratic_folder  # noqa: E402

SCRIPTS, WORK = sys.argv[1:3]
SOLVER = sys.argv[3] if len(sys.argv) > 3 else None
sys.path.insert(0, SCRIPTS)
import poisson_results  # noqa: E402

failures = poisson_io.Failures()
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)


def run(script, *args):
    return subprocess.run([sys.executable, os.path.join(SCRIPTS, script), *args], capture_output=True, text=True)


def flux_rows(folder):
    """{group name: (measure, total)} of fluxes.py --csv, and the run."""
    done = run("fluxes.py", folder, "--csv")
    rows = {r["group"]: (float(r["measure"] or 0), float(r["total"])) for r in csv.DictReader(io.StringIO(done.stdout))}
    return rows, done


def probe_values(folder, points):
    done = run("probe.py", folder, *[a for p in points for a in ("--at", ",".join("%.17g" % c for c in p))])
    rows = list(csv.DictReader(io.StringIO(done.stdout)))
    return [float(r["u"]) if r["u"] != "outside" else None for r in rows], done


def bend_2d(p):
    """The top side y = 1 becomes y = 1 + 0.3 x (1 - x); x = 0, 1 and y = 0 stay straight."""
    return np.column_stack([p[:, 0], p[:, 1] * (1 + 0.3 * p[:, 0] * (1 - p[:, 0]))])


def bend_3d(p):
    return np.column_stack([p[:, 0], p[:, 1], p[:, 2] * (1 + 0.3 * p[:, 0] * (1 - p[:, 0]))])


# (name, dim, lengths, cells, field, source, Dirichlet sides, Neumann, convection, bend,
#  expected rows {name: (measure, total)}, points inside with their u, points outside)
u2 = lambda p: 1 + p[:, 0] ** 2 + 2 * p[:, 1] ** 2  # noqa: E731
u3 = lambda p: 1 + p[:, 0] ** 2 + 2 * p[:, 1] ** 2 + 3 * p[:, 2] ** 2  # noqa: E731
CASES = [
    # du/dn: 0 on x = 0 (insulated) and y = 0, 2 on x = 1 (Neumann), 4 y = 6 on y = 1.5.
    ("square", (1.0, 1.5), (2, 3), u2, -6.0, ["y0", "y1"], [("x1", 2.0)], [], None,
     {"dirichlet_bc.txt": (2.0, 6.0), "line_neumann_bc.txt": (1.5, 3.0), "(insulated)": (1.5, 0.0),
      "(all elements)": (1.5, -9.0)}, [(0.31, 0.77), (0.9, 1.4), (0.05, 0.02)], []),
    # u = 1 + y^2: on y = 1, du/dn = 2 = -h (u - u_inf) with h = 4, u_inf = 2.5.
    ("square convection", (1.0, 1.0), (3, 2), lambda p: 1 + p[:, 1] ** 2, -2.0, ["x0", "x1", "y0"], [],
     [("y1", 4.0, 2.5)], None,
     {"dirichlet_bc.txt": (3.0, 0.0), "line_robin_bc.txt": (1.0, 2.0), "(all elements)": (1.0, -2.0)},
     [(0.4, 0.9)], [(1.01, 0.5)]),
    # du/dn: 4 on y = 1, 6 on z = 1, 2 on x = 1 (Neumann), 0 on x = 0 (insulated) and the rest.
    ("cube", (1.0, 1.0, 1.0), (2, 2, 2), u3, -12.0, ["y0", "y1", "z0", "z1"], [("x1", 2.0)], [], None,
     {"dirichlet_bc.txt": (4.0, 10.0), "surf_neumann_bc.txt": (1.0, 2.0), "(insulated)": (1.0, 0.0),
      "(all elements)": (1.0, -12.0)}, [(0.31, 0.77, 0.55), (0.93, 0.12, 0.4)], [(0.5, 0.5, 1.2)]),
    ("cube convection", (1.0, 1.0, 1.0), (2, 1, 2), lambda p: 1 + p[:, 2] ** 2, -2.0,
     ["x0", "x1", "y0", "y1", "z0"], [], [("z1", 4.0, 2.5)], None,
     {"dirichlet_bc.txt": (5.0, 0.0), "surf_robin_bc.txt": (1.0, 2.0), "(all elements)": (1.0, -2.0)},
     [(0.2, 0.3, 0.95)], []),
    # Bent top, u = 1 + 2y: du/dn is 0 on the straight sides, -2 on y = 0; the
    # curved top carries +2 (the integral of 2 n_y over it, n_y ds = -dx).
    # (0.25, 1.05) lies above the chord of the top edge (1.0375) and under the side (1.05625).
    ("bent square", (1.0, 1.0), (2, 2), lambda p: 1 + 2 * p[:, 1], 0.0, ["y0", "y1"], [], [], bend_2d,
     {"(insulated)": (2.0, 0.0), "(all elements)": (1.05, 0.0)},
     [(0.25, 1.05), (0.5, 1.07), (0.61, 0.4)], [(0.25, 1.06), (0.5, 1.08)]),
    ("bent cube", (1.0, 1.0, 1.0), (2, 1, 2), lambda p: 1 + 3 * p[:, 2], 0.0, ["z0", "z1"], [], [], bend_3d,
     {"(all elements)": (1.05, 0.0)}, [(0.25, 0.5, 1.05), (0.5, 0.3, 1.07), (0.7, 0.6, 0.5)],
     [(0.25, 0.5, 1.06)]),
]

for name, lengths, cells, field, source, dirichlet, neumann, convection, bend, expected, inside, outside in CASES:
    folder = os.path.join(WORK, name.replace(" ", "_"))
    coords, elements, records = quadratic_box(lengths, cells, bend)
    groups = None
    if bend is not None:
        # The two Dirichlet sides as groups: the straight one is held at 1.
        bottom = [int(k) for k in np.unique(records[dirichlet[0]])]
        groups = [{"name": "bottom", "kind": "dirichlet", "value": 1.0, "nodes": bottom}]
        expected = dict(expected, bottom=(1.0, -2.0 if len(lengths) == 2 else -3.0),
                        **{"(ungrouped)": (None, 2.0 if len(lengths) == 2 else 3.0)})
    write_quadratic_folder(folder, coords, elements, field, source, dirichlet, records, neumann, convection, groups)

    rows, done = flux_rows(folder)
    failures.check(done.returncode == 0, "%s: fluxes.py status %d: %s" % (name, done.returncode, done.stderr))
    for group, (measure, total) in expected.items():
        got = rows.get(group)
        if got is None:
            failures.check(False, "%s: no row %r in %s" % (name, group, sorted(rows)))
            continue
        failures.check(measure is None or abs(got[0] - measure) <= 1e-12, "%s: %s measures %.17g, expected %.17g"
                       % (name, group, got[0], measure or 0))
        failures.check(abs(got[1] - total) <= 1e-10, "%s: %s carries %.17g, expected %.17g"
                       % (name, group, got[1], total))
    failures.check(abs(rows.get("balance", (0, 1))[1]) <= 1e-10, "%s: balance %s" % (name, rows.get("balance")))
    if name == "bent square":
        # The bent side's length, sqrt(1 + (0.3 (1 - 2x))^2) over 0 < x < 1, by the
        # three-point rule per edge.
        x = (np.arange(200000) + 0.5) / 200000
        length = np.sqrt(1 + (0.3 * (1 - 2 * x)) ** 2).mean()
        failures.check(abs(rows["(ungrouped)"][0] - length) <= 1e-5, "bent square: the curved side measures %.17g, "
                       "expected %.17g" % (rows["(ungrouped)"][0], length))

    values, done = probe_values(folder, inside + outside)
    exact = field(np.array(inside))
    for p, got, want in zip(inside, values, exact):
        failures.check(got is not None and abs(got - want) <= 1e-12 * abs(want),
                       "%s: probe at %s gives %s, expected %.17g" % (name, p, got, want))
    for p, got in zip(outside, values[len(inside):]):
        failures.check(got is None, "%s: %s lies outside, but the probe gives %s" % (name, p, got))

# The weighted mean of a region is the field's integral over it: 4.25 / 1.5
# on the square; on the bent square, the integral of 1 + 2y over
# 0 < y < 1 + 0.3 x (1 - x) is 1.05 + 1.103.
for folder, mean in (("square", 4.25 / 1.5), ("bent_square", (1.05 + 1.103) / 1.05)):
    done = run("probe.py", os.path.join(WORK, folder), "--regions")
    region = list(csv.DictReader(io.StringIO(done.stdout)))[-1]
    failures.check(abs(float(region["weighted_mean"]) - mean) <= 1e-12 * mean,
                   "%s: weighted mean %s, expected %.17g" % (folder, region.get("weighted_mean"), mean))

# The linear pieces tile their cell: areas and volumes add up, straight
# sided, for cells of either orientation.
for name in ("square", "cube"):
    coords, elements, _ = quadratic_box(*((1.0, 1.5), (2, 3)) if name == "square" else ((1.0, 1.0, 1.0), (1, 1, 1)))
    pieces, parent = poisson_results.linear_pieces(elements)
    whole = poisson_results.element_volumes(coords, elements[:, :coords.shape[1] + 1])
    parts = np.bincount(parent, poisson_results.element_volumes(coords, pieces), len(elements))
    count = len(elements) * (4 if name == "square" else 8)
    failures.check(np.allclose(parts, whole, rtol=1e-13) and len(pieces) == count, "%s: pieces of %d cells cover %s of %s" % (name, len(elements), parts, whole))

# Plots of quadratic results: the field, a 3D cut and the boundary.
if importlib.util.find_spec("matplotlib") is not None:
    for folder, extra in (("square", []), ("bent_square", ["--edges"]), ("cube", ["--cut", "x=0.4"]),
                          ("bent_cube", [])):
        out = os.path.join(WORK, folder + ".png")
        done = run("plot.py", os.path.join(WORK, folder, "results.vtk"), "--out", out, *extra)
        failures.check(done.returncode == 0 and os.path.getsize(out) > 1000,
                       "%s: plot.py status %d: %s" % (folder, done.returncode, done.stderr))

# Solved by the solver: sin x + y^3 (+ z) at the Dirichlet nodes, s = -1.5,
# a Neumann side and convection sides; the balance closes only where K, f
# and the boundary terms here are the solver's.
for name, lengths, cells, bend, dirichlet, neumann, convection in (
        ("solved bent square", (1.0, 1.0), (4, 4), bend_2d, ["y0", "x0"], [("x1", 0.7)], [("y1", 3.0, 0.5)]),
        ("solved bent cube", (1.0, 1.0, 1.0), (3, 2, 3), bend_3d, ["z0", "x0"], [("x1", 0.7)],
         [("z1", 3.0, 0.5), ("y1", 1.0, 0.2)])):
    if SOLVER is None:
        break
    folder = os.path.join(WORK, name.replace(" ", "_"))
    coords, elements, records = quadratic_box(lengths, cells, bend)
    field = lambda p: np.sin(p[:, 0]) + p[:, 1] ** 3 + (p[:, 2] if p.shape[1] == 3 else 0)  # noqa: E731
    write_quadratic_folder(folder, coords, elements, field, -1.5, dirichlet, records, neumann, convection)
    for result in ("solution.txt", "results.vtk"):
        os.remove(os.path.join(folder, result))
    done = poisson_io.run_folder(SOLVER, folder)
    if "element type %d is neither" % (22 if len(lengths) == 2 else 24) in done.stderr:
        print("%s: skipped, %s does not take quadratic elements" % (name, SOLVER))
        continue
    failures.check(done.returncode == 0, "%s: the solver's status %d: %s" % (name, done.returncode, done.stderr))
    rows, done = flux_rows(folder)
    if not failures.check(len(rows) > 1, "%s: fluxes.py status %d, no rows: %s" % (name, done.returncode, done.stderr)):
        continue
    largest = max(abs(t) for g, (_, t) in rows.items() if g != "balance")
    failures.check(done.returncode == 0 and abs(rows["balance"][1]) <= 1e-12 * largest,
                   "%s: fluxes.py status %d, balance %s of rows up to %g: %s"
                   % (name, done.returncode, rows.get("balance"), largest, done.stderr))

failures.exit()
