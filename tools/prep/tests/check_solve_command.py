"""The solve command poisson-prep prints works as printed, also for a folder
whose name holds blanks and shell metacharacters.

usage: check_solve_command.py POISSON_PREP DATA_DIR WORK_DIR
Runs poisson-prep with a relative output folder, then the printed command
through sh -c from the same directory, and checks that the solver wrote
results.vtk in that folder with the exact linear solution of the model.
"""

import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from poisson_io import Folder, read_vtk, run_prep  # noqa: E402

PREP, DATA, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
os.makedirs(WORK, exist_ok=True)
failures = 0

# Two layers, D = 1 then 4, flux 4 out at x = 2: u = 4x, then 4 + (x - 1).
def exact(p):
    return 4 * p[0] if p[0] <= 1 else 4 + (p[0] - 1)


for folder in ("plain", "my runs/plate 'A' $HOME; `x` & *"):
    shutil.rmtree(os.path.join(WORK, folder.split("/")[0]), ignore_errors=True)
    prep = run_prep(PREP, os.path.join(DATA, "two_materials.geo"), folder, "--dirichlet", "left=0",
                    "--neumann", "right=4", "--diffusivity", "soft=1", "--diffusivity", "hard=4", cwd=WORK)
    if prep.returncode != 0:
        print("FAIL %r: poisson-prep: %s" % (folder, prep.stderr))
        failures += 1
        continue
    command = re.search(r"solve with:\n  (.*)\n", prep.stdout)
    run = subprocess.run(["sh", "-c", command.group(1)], cwd=WORK, capture_output=True, text=True) \
        if command else None
    result = os.path.join(WORK, folder, "results.vtk")
    if not command or run.returncode != 0 or not os.path.exists(result):
        print("FAIL %r: the printed command did not solve the folder:\n%s\n%s"
              % (folder, command.group(1) if command else prep.stdout, run.stdout[-1500:] if run else ""))
        failures += 1
        continue
    tables = Folder(os.path.join(WORK, folder))
    u = read_vtk(result).values
    worst = max(abs(v - exact(p)) / max(1.0, abs(exact(p))) for v, p in zip(u, tables.coordinates))
    ok = len(u) == len(tables.coordinates) and worst < 1e-5
    print("%s %r: %s, largest relative nodal error %.2e" % ("ok  " if ok else "FAIL", folder,
                                                            command.group(1), worst))
    failures += not ok
sys.exit(1 if failures else 0)
