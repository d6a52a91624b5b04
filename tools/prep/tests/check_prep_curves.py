"""poisson-prep --diffusivity NAME=u1:D1,u2:D2,...: a D(u) curve for a domain group.

usage: check_prep_curves.py POISSON_PREP POISSON DATA_DIR WORK_DIR
Two unit squares, "soft" on D(u) = 2 + u/2 and "hard" at D = 4, u = 1 on the
left and 3 on the right: the folder must hold the curve's points, each
element's curve (-1 for "hard"), the curve in groups.json, and the solver
must put the interface where the Kirchhoff balance says, 2u + u^2/4 - 2.25 =
4 (3 - u) (u = 2.1774...), and poisson-fluxes must find the heat through
the bar, 4 (3 - u), with D(u) in its K u - f. Re-preparing the folder with constants must drop
the curve tables, else the solver would follow a stale curve.
"""

import csv
import io
import json
import math
import os
import shutil
import subprocess
import sys

import numpy as np

sys.dont_write_bytecode = True
from poisson_io import Folder, run_folder, run_prep  # noqa: E402

PREP, SOLVER, DATA, WORK = (os.path.abspath(a) for a in sys.argv[1:5])
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
failures = []
folder = os.path.join(WORK, "curve")
model = os.path.join(DATA, "two_materials.geo")
fixed = ["--dirichlet", "left=1", "--dirichlet", "right=3"]

prep = run_prep(PREP, model, folder, *fixed, "--diffusivity", "soft=0:2,5:4.5", "--diffusivity", "hard=4")
if prep.returncode != 0:
    sys.exit("FAIL: poisson-prep: " + prep.stderr)
points = np.loadtxt(os.path.join(folder, "material_curves.txt"), ndmin=2)
if points.tolist() != [[0, 0, 2], [0, 5, 4.5]]:
    failures.append("material_curves.txt: %s" % points.tolist())
groups = {g["name"]: g for g in json.load(open(os.path.join(folder, "groups.json")))["groups"]}
curve_of = np.loadtxt(os.path.join(folder, "element_curves.txt"), ndmin=1)
material = np.loadtxt(os.path.join(folder, "material.txt"), ndmin=1)
soft, hard = groups["soft"]["elements"], groups["hard"]["elements"]
if groups["soft"].get("curve") != [[0.0, 2.0], [5.0, 4.5]]:
    failures.append("groups.json soft: %s" % groups["soft"])
if set(curve_of[soft]) != {0} or set(curve_of[hard]) != {-1} or set(material[hard]) != {4.0}:
    failures.append("element_curves.txt or material.txt: soft %s, hard %s, hard D %s"
                    % (set(curve_of[soft]), set(curve_of[hard]), set(material[hard])))

done = run_folder(SOLVER, folder)
if done.returncode != 0 or "Newton step" not in done.stderr:
    failures.append("solve: status %d\n%s" % (done.returncode, done.stderr))
else:
    tables = Folder(folder)
    u = np.loadtxt(os.path.join(folder, "solution.txt"))
    middle = [v for v, p in zip(u, tables.coordinates) if abs(p[0] - 1.0) < 1e-12]
    expected = (-6 + math.sqrt(36 + 14.25)) / 0.5
    if not middle or max(abs(v - expected) for v in middle) > 1e-3:
        failures.append("interface u %s, expected %.6f" % (middle, expected))
    fluxes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "fluxes.py")
    report = subprocess.run(["/usr/bin/python3", fluxes, folder, "--csv"], capture_output=True, text=True)
    rows = {r["group"]: r for r in csv.DictReader(io.StringIO(report.stdout))}
    through = 4 * (3 - expected)
    if report.returncode != 0 or abs(float(rows["left"]["heat_out"]) - through) > 1e-4 * through \
            or abs(float(rows["balance"]["total"])) > 1e-9 * through:
        failures.append("poisson-fluxes: status %d, %s, expected heat %.9g in at the left\n%s"
                        % (report.returncode, rows, through, report.stderr))

prep = run_prep(PREP, model, folder, *fixed, "--diffusivity", "soft=2")
left = [name for name in ("material_curves.txt", "element_curves.txt") if os.path.exists(os.path.join(folder, name))]
if prep.returncode != 0 or left:
    failures.append("re-prepared with constants: status %d, left %s, %s" % (prep.returncode, left, prep.stderr))

for message in failures:
    print("FAIL:", message)
print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
