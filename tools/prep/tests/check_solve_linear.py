"""End to end: Gmsh model -> poisson-prep -> solver, against exact linear fields.

usage: check_solve_linear.py POISSON_PREP POISSON DATA_DIR WORK_DIR
Linear elements reproduce a piecewise linear solution exactly at the nodes,
so any fault in the mapping of groups, the orientation, the sign of a
Neumann flux or the diffusivity scaling shows up as a plain mismatch.
"""

import fcntl
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from poisson_io import Folder, run_prep, solve  # noqa: E402

PREP, SOLVER, DATA, WORK = sys.argv[1:5]

# Two layers, D = 1 for x < 1 and D = 4 beyond, outward flux 4 at x = 2: the
# flux D u' = 4 holds in both, so u' is 4 and then 1.
def layered(p):
    return 4 * p[0] if p[0] <= 1 else 4 + (p[0] - 1)


cases = [
    ("2D two materials, flux out at x = 2", "two_materials.geo",
     ["--dirichlet", "left=0", "--neumann", "right=4", "--diffusivity", "soft=1",
      "--diffusivity", "hard=4"], layered),
    ("3D D = 2, flux out through z = 1", "cube.geo",
     ["--dirichlet", "bottom=1", "--neumann", "top=6", "--default-diffusivity", "2"],
     lambda p: 1 + 3 * p[2]),
    ("3D D = 2, flux in through z = 0", "cube.geo",
     ["--dirichlet", "top=4", "--neumann", "bottom=-6", "--default-diffusivity", "2"],
     lambda p: 1 + 3 * p[2]),
    # Convection D du/dn = -h (u - u_inf): at z = 1, 2 * 3 = -3 (4 - 6).
    ("3D D = 2, convection out through z = 1", "cube.geo",
     ["--dirichlet", "bottom=1", "--convection", "top=3,6", "--default-diffusivity", "2"],
     lambda p: 1 + 3 * p[2]),
    # Quadratic elements hold a linear field exactly too.
    ("3D quadratic, D = 2, convection out through z = 1", "cube.geo",
     ["--order", "2", "--dirichlet", "bottom=1", "--convection", "top=3,6", "--default-diffusivity", "2"],
     lambda p: 1 + 3 * p[2]),
    # No Dirichlet group: at x = 0, -4 = -2 (0 + 2); at x = 2, 4 = -1 (5 - 9).
    ("2D two materials, convection on both ends", "two_materials.geo",
     ["--convection", "left=2,-2", "--convection", "right=1,9", "--diffusivity", "soft=1",
      "--diffusivity", "hard=4"], layered),
]

failures = 0
for number, (name, model, args, exact) in enumerate(cases):
    out = os.path.join(WORK, "case%d" % number)
    shutil.rmtree(out, ignore_errors=True)
    run = run_prep(PREP, os.path.join(DATA, model), out, *args)
    if run.returncode != 0:
        print("FAIL %s: poisson-prep: %s" % (name, run.stderr))
        failures += 1
        continue
    folder = Folder(out)
    u = solve(SOLVER, out).values
    # results.vtk holds 6 significant digits.
    worst = max(abs(v - exact(p)) / max(1.0, abs(exact(p))) for v, p in zip(u, folder.coordinates))
    ok = len(u) == len(folder.coordinates) and worst < 1e-5
    print("%s %s: %d nodes, largest relative nodal error %.2e"
          % ("ok  " if ok else "FAIL", name, len(u), worst))
    failures += not ok

# A quadratic folder whose face records lost their last edge node is
# refused as any such table is: status 1, the table, line and reason.
out = os.path.join(WORK, "case%d" % next(k for k, c in enumerate(cases) if "quadratic" in c[0]))
table = os.path.join(out, "surf_robin_bc.txt")
with open(table) as f:
    rows = [line.split() for line in f if line.strip()]
with open(table, "w") as f:
    f.writelines(" ".join(r[:5] + r[6:]) + "\n" for r in rows)
done = subprocess.run([SOLVER], input="%s\n2\n5\n1\n-1\n" % out, capture_output=True, text=True, timeout=60)
ok = (done.returncode == 1 and len(done.stderr.splitlines()) == 1
      and done.stderr.startswith("surf_robin_bc.txt line 1: 7 columns, but 8 expected"))
print("%s a quadratic folder with 5-node faces is refused: status %d, stderr %r"
      % ("ok  " if ok else "FAIL", done.returncode, done.stderr))
failures += not ok

# A solve waits while poisson-prep rewrites its folder (the folder is locked
# exclusively), then reads the whole new folder.
out = os.path.join(WORK, "case0")
lock = os.open(out, os.O_RDONLY | os.O_DIRECTORY)
fcntl.flock(lock, fcntl.LOCK_EX)
solver = subprocess.Popen([SOLVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
solver.stdin.write("%s\n2\n5\n1\n-1\n" % out)
solver.stdin.close()
time.sleep(1.0)
waited = solver.poll() is None
os.close(lock)
stdout = solver.stdout.read()
stderr = solver.stderr.read()
status = solver.wait(timeout=60)
ok = waited and status == 0 and "waiting for %s" % out in stderr and "DONE" in stdout
print("%s a solve waits for a rewrite: %s, status %d, stderr %r"
      % ("ok  " if ok else "FAIL", "waited" if waited else "did not wait", status, stderr))
failures += not ok
sys.exit(1 if failures else 0)
