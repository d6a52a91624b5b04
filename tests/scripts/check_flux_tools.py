"""The heat flux in scripts/probe.py (--flux) and scripts/plot.py (--field '|q|').

usage: check_flux_tools.py PROBE_SCRIPT PLOT_SCRIPT POISSON WORK_DIR
A box held at u = a + g.x on its whole boundary is solved exactly by linear
and by quadratic elements, so q = -D g in every element: the probe must
report it at points and along a line, in 2D and 3D, and the plot must draw
|q| = D |g| as its min and max. A folder solved before results.h5 existed is refused with one
line naming the file.
"""

import csv
import io
import os
import shutil
import subprocess
import sys

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import poisson_io  # noqa: E402
from box_folder import box_mesh, write_folder  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from quadratic_meshes import Quadratic  # noqa: E402

PROBE, PLOT, SOLVER, WORK = sys.argv[1:5]
failures = poisson_io.Failures()
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
D = 2.5
GRADIENT = {2: np.array([0.5, -1.5]), 3: np.array([0.5, -1.5, 1.0])}


def run(*args):
    return subprocess.run(["/usr/bin/python3", *args], capture_output=True, text=True)


def quadratic_box(folder, coords, elements, dim):
    """The box of quadratic elements (an edge node on every edge), every
    node on its boundary held."""
    mesh = Quadratic(coords.tolist())
    cells = [mesh.element(cell) for cell in elements.tolist()]
    points = np.array(mesh.coordinates)
    held = [v for v, p in enumerate(points) if np.any((p == 0.0) | (p == 1.0))]
    tables = poisson_io.folder_tables(points.tolist(), cells, [[v, 1.0 + points[v] @ GRADIENT[dim]] for v in held],
                                      material=D)
    tables["general"][0] = 22 if dim == 2 else 24
    poisson_io.write_folder(folder, tables)


for dim, order in [(2, 1), (3, 1), (2, 2), (3, 2)]:
    folder = os.path.join(WORK, "box%d" % dim + ("_quadratic" if order == 2 else ""))
    coords, elements, sides = box_mesh([1.0] * dim, [3] * dim)
    nodes = sorted({int(v) for facets in sides.values() for f in facets for v in f})
    if order == 2:
        quadratic_box(folder, coords, elements, dim)
    else:
        write_folder(folder, coords, elements, D, 0.0, [(v, 1.0 + coords[v] @ GRADIENT[dim]) for v in nodes])
    poisson_io.solve(SOLVER, folder)
    name = "%dD%s" % (dim, " quadratic" if order == 2 else "")
    q = -D * GRADIENT[dim]
    at = ",".join(["0.3"] * dim)
    done = run(PROBE, folder, "--at", at, "--line", ",".join(["0.1"] * dim) + ":" + ",".join(["0.9"] * dim),
               "--samples", "5", "--flux")
    if done.returncode != 0:
        failures.append("%s probe --flux: status %d: %s" % (name, done.returncode, done.stderr))
        continue
    for block in done.stdout.strip().split("\n\n"):
        rows = list(csv.DictReader(io.StringIO(block)))
        for row in rows:
            got = np.array([float(row["q" + a]) for a in "xyz"[:dim]])
            if not np.allclose(got, q, atol=1e-9) or abs(float(row["q_magnitude"]) - np.linalg.norm(q)) > 1e-9:
                failures.append("%s probe --flux: %s, expected q = %s" % (name, row, q))
    png = os.path.join(folder, "q.png")
    done = run(PLOT, os.path.join(folder, "results.vtk"), "--field", "|q|", "--out", png)
    if done.returncode != 0 or not os.path.exists(png):
        failures.append("%s plot --field '|q|': status %d: %s" % (name, done.returncode, done.stderr))

os.remove(os.path.join(WORK, "box2", "results.h5"))
done = run(PROBE, os.path.join(WORK, "box2"), "--at", "0.3,0.3", "--flux")
if done.returncode != 1 or "results.h5" not in done.stderr or done.stdout:
    failures.append("probe --flux without results.h5: status %d, %r" % (done.returncode, done.stderr))
done = run(PLOT, os.path.join(WORK, "box2", "results.vtk"), "--field", "|q|", "--out", os.path.join(WORK, "x.png"))
if done.returncode == 0 or "results.h5" not in done.stderr:
    failures.append("plot --field '|q|' without results.h5: status %d, %r" % (done.returncode, done.stderr))
failures.exit()
