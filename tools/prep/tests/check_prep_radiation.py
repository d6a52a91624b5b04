"""poisson-prep --radiation NAME=EPS,UINF with --temperature-unit K|C.

usage: check_prep_radiation.py POISSON_PREP POISSON DATA_DIR WORK_DIR
A bar (two unit squares, k = 0.5) at 126.85 C on the left, radiating and
convecting from the right, and a unit cube at 400 K on the bottom radiating
from the top: the folders must hold the radiation tables, their counts on
general.txt's lines 10 and 11 and the unit, and the solver must give the far
side the root of k (T_b - T) / L = eps sigma (T^4 - T_inf^4) + h (T - T_h) to
1e-9 K. poisson-fluxes must list the radiation group with that loss and
close the balance to 1e-9. Then the refusals: radiation without a unit, an emissivity above 1,
radiation and Dirichlet on one group.
"""

import csv
import io
import json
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
SIGMA = 5.670374419e-8
FLUXES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts", "fluxes.py")
failures = []


def root(k, length, t_b, eps, t_inf, h=0.0, t_h=0.0):
    lo, hi = min(t_inf, t_h if h else t_inf), t_b
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        gain = k * (t_b - mid) / length - eps * SIGMA * (mid ** 4 - t_inf ** 4) - h * (mid - t_h)
        lo, hi = (mid, hi) if gain > 0 else (lo, mid)
    return 0.5 * (lo + hi)


# (name, model, axis of the far side, its coordinate, kelvin offset, arguments, T there, eps, T_inf)
cases = [
    ("bar", "two_materials.geo", 0, 2.0, 273.15,
     ["--dirichlet", "left=126.85", "--radiation", "right=0.8,26.85", "--convection", "right=2,76.85",
      "--temperature-unit", "C", "--default-diffusivity", "0.5"], root(0.5, 2.0, 400.0, 0.8, 300.0, 2.0, 350.0),
     0.8, 300.0),
    ("cube", "cube.geo", 2, 1.0, 0.0,
     ["--dirichlet", "bottom=400", "--radiation", "top=0.6,300", "--temperature-unit", "K",
      "--default-diffusivity", "0.5"], root(0.5, 1.0, 400.0, 0.6, 300.0), 0.6, 300.0),
]
for name, model, axis, far, offset, args, expected, eps, t_inf in cases:
    folder = os.path.join(WORK, name)
    prep = run_prep(PREP, os.path.join(DATA, model), folder, *args)
    if prep.returncode != 0:
        failures.append("%s: poisson-prep: %s" % (name, prep.stderr))
        continue
    general = np.loadtxt(os.path.join(folder, "general.txt"))
    table = "line_radiation_bc.txt" if axis == 0 else "surf_radiation_bc.txt"
    records = np.loadtxt(os.path.join(folder, table), ndmin=2)
    unit = np.loadtxt(os.path.join(folder, "temperature_unit.txt"))
    groups = {g["name"]: g for g in json.load(open(os.path.join(folder, "groups.json")))["groups"]
              if g["kind"] == "radiation"}
    line = 9 if axis == 0 else 10
    if len(general) != 11 or general[line] != len(records) or unit != offset or not groups \
            or list(groups.values())[0]["table"] != table:
        failures.append("%s: general.txt %s, %s %d rows, unit %s, groups %s"
                        % (name, general.tolist(), table, len(records), unit, groups))
    done = run_folder(SOLVER, folder)
    if done.returncode != 0 or "Newton step" not in done.stderr:
        failures.append("%s: solve: status %d\n%s" % (name, done.returncode, done.stderr))
        continue
    tables = Folder(folder)
    u = np.loadtxt(os.path.join(folder, "solution.txt"))
    sides = [v + offset for v, p in zip(u, tables.coordinates) if abs(p[axis] - far) < 1e-12]
    worst = max(abs(t - expected) for t in sides)
    print("%s: far side %.12f K, expected %.12f K, worst %.1e" % (name, sides[0], expected, worst))
    if worst > 1e-9:
        failures.append("%s: far side off by %.3e K" % (name, worst))
    # The far side has length or area 1.
    report = subprocess.run(["/usr/bin/python3", FLUXES, folder, "--csv"], capture_output=True, text=True)
    rows = {(r["group"], r["kind"]): r for r in csv.DictReader(io.StringIO(report.stdout))}
    loss = eps * SIGMA * (expected ** 4 - t_inf ** 4)
    radiated = [float(r["heat_out"]) for (g, kind), r in rows.items() if kind == "radiation"]
    terms = max(abs(float(r["total"])) for r in rows.values() if r["total"])
    balance = float(rows[("balance", "")]["total"]) if ("balance", "") in rows else float("nan")
    print("%s: fluxes radiation heat out %s, expected %.12g, balance %.1e" % (name, radiated, loss, balance))
    if report.returncode != 0 or radiated != [radiated[0]] or abs(radiated[0] - loss) > 1e-8 * loss \
            or not abs(balance) <= 1e-9 * terms:
        failures.append("%s: poisson-fluxes status %d, radiation %s, balance %s\n%s"
                        % (name, report.returncode, radiated, balance, report.stderr))

model = os.path.join(DATA, "two_materials.geo")
for args, status, needle in [
    (["--dirichlet", "left=1", "--radiation", "right=0.5,20"], 2, "--radiation needs --temperature-unit"),
    (["--dirichlet", "left=1", "--radiation", "right=1.5,20", "--temperature-unit", "C"], 2,
     "the emissivity EPS must lie between 0 and 1"),
    (["--dirichlet", "left=1", "--radiation", "left=0.5,20", "--temperature-unit", "C"], 2,
     "group left is given both --dirichlet and --radiation"),
    (["--dirichlet", "left=1", "--temperature-unit", "F"], 2, "--temperature-unit F: expected K or C"),
]:
    prep = run_prep(PREP, model, os.path.join(WORK, "refused"), *args)
    if prep.returncode != status or needle not in prep.stderr:
        failures.append("%s: status %d, %r" % (" ".join(args), prep.returncode, prep.stderr))

for message in failures:
    print("FAIL:", message)
print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
