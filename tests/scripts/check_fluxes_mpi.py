"""scripts/fluxes.py on poisson-mpi's 17-digit dumps: the balance of a
converged parallel solve closes within what fluxes.py allows; the result
of a solve stopped after a few iterations, or at once (its last iterate
all zero), is refused by fluxes.py and probe.py for the failed solve its
stamp records (status 1, one line), and without the stamp fluxes.py still
calls it unsolved.

usage: check_fluxes_mpi.py FLUXES_SCRIPT MPIRUN POISSON_MPI WORK_DIR
An iterative solve leaves a residual that an exact solution (the other
fluxes tests) does not; this is where a too tight allowance would show.
"""

import os
import shutil
import subprocess
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from box_folder import box_mesh, write_folder  # noqa: E402
from poisson_io import Failures  # noqa: E402

FLUXES, MPIRUN, POISSON_MPI, WORK = sys.argv[1:5]
PROBE = os.path.join(os.path.dirname(os.path.abspath(FLUXES)), "probe.py")
failures = Failures()
shutil.rmtree(WORK, ignore_errors=True)

# Two materials (1 and 3), a source in one, heat in through x = 0 and out
# through z = 1, held at y = 0 and y = 2: every kind of term in the balance.
folder = os.path.join(WORK, "box")
coords, elements, sides = box_mesh((1.0, 2.0, 1.0), (8, 16, 8))
left = coords[elements].mean(axis=1)[:, 0] < 0.5
write_folder(folder, coords, elements, np.where(left, 1.0, 3.0), np.where(left, 4.0, 0.0),
             [(n, 10.0 + 5 * coords[n, 1]) for n in np.unique(np.concatenate([sides["y0"], sides["y1"]]))],
             surf_neumann=[(f, 2.0) for f in sides["x0"]] + [(f, -1.5) for f in sides["z1"]])

# (what, PETSc options, whether the solve converges)
solves = [
    ("converged", [], True),
    ("converged to the looser -ksp_rtol 1e-8", ["-ksp_rtol", "1e-8"], True),
    ("stopped after 4 iterations", ["-ksp_type", "cg", "-pc_type", "jacobi", "-ksp_max_it", "4"], False),
    ("stopped at once", ["-ksp_rtol", "2"], False),
]
for what, options, converges in solves:
    run = subprocess.run([MPIRUN, "--mca", "pml", "ob1", "--mca", "btl", "self,vader", "-np", "2", POISSON_MPI,
                          folder, "-poisson_dump_solution", os.path.join(folder, "solution.txt"), *options],
                         capture_output=True, text=True, timeout=240)
    if (run.returncode == 0) != converges:
        failures.append("%s: poisson-mpi status %d:\n%s" % (what, run.returncode, run.stderr[-1000:]))
        continue
    report = subprocess.run([sys.executable, FLUXES, folder], capture_output=True, text=True, timeout=120)
    lines = report.stderr.strip().splitlines()
    if converges:
        right = report.returncode == 0 and lines == [] and "solution from %s" % os.path.join(
            folder, "solution.txt") in report.stdout
    else:
        right = report.returncode == 1 and not report.stdout and len(lines) == 1 and \
            "is the result of a solve that failed its checks" in lines[0]
        probe = subprocess.run([sys.executable, PROBE, folder, "--at", "0.5,1,0.5"], capture_output=True, text=True,
                               timeout=120)
        told = probe.stderr.strip().splitlines()
        if probe.returncode != 1 or probe.stdout or len(told) != 1 or "failed its checks" not in told[0]:
            failures.append("%s: probe.py status %d, stdout %r, stderr %r"
                            % (what, probe.returncode, probe.stdout, probe.stderr))
        os.remove(os.path.join(folder, "results.stamp"))
        unstamped = subprocess.run([sys.executable, FLUXES, folder], capture_output=True, text=True, timeout=120)
        said = unstamped.stderr.strip().splitlines()
        if unstamped.returncode != 1 or not said or not ("does not solve these tables" in said[-1] or
                                                         "not this folder's solution" in said[-1]):
            failures.append("%s, without its stamp: fluxes.py status %d, stderr %r"
                            % (what, unstamped.returncode, unstamped.stderr))
    if not right:
        failures.append("%s: fluxes.py status %d, stderr %r\n%s"
                        % (what, report.returncode, report.stderr, report.stdout))

# Convection whose load h u_inf overflows double: poisson-mpi refuses the
# tables in the console program's words, and fluxes.py, handed values for
# them anyway, cannot check a balance whose allowance is infinite.
import poisson_io  # noqa: E402

film = os.path.join(WORK, "film")
n = 5
xy = [[i / (n - 1), j / (n - 1)] for j in range(n) for i in range(n)]
tris = [t for j in range(n - 1) for i in range(n - 1)
        for a in [i + n * j] for t in ([a, a + 1, a + 1 + n], [a, a + 1 + n, a + n])]
right = [[n - 1 + n * j, n - 1 + n * (j + 1)] for j in range(n - 1)]
held = [[n * j, 0.0] for j in range(n)]
poisson_io.write_folder(film, poisson_io.folder_tables(xy, tris, held, line_robin=[e + [1.0, 2.0] for e in right]))
launch = [MPIRUN, "--mca", "pml", "ob1", "--mca", "btl", "self,vader", "-np", "2", POISSON_MPI, film]
solved = subprocess.run(launch, capture_output=True, text=True, timeout=240)
poisson_io.write_folder(film, {"line_robin_bc": [e + ([1e300, 1e10] if r == 1 else [1.0, 2.0])
                                                 for r, e in enumerate(right)]})
refused = subprocess.run(launch, capture_output=True, text=True, timeout=240)
overflow = ("line_robin_bc.txt line 2: the convection terms (h or h times the ambient value, times size) are beyond "
            "the range of double")
if solved.returncode != 0 or refused.returncode != 1 or not refused.stderr.startswith(overflow + "\n"):
    failures.append("overflowing convection load: poisson-mpi status %d then %d:\n%s"
                    % (solved.returncode, refused.returncode, refused.stderr[-1000:]))
# The values handed over as a file of their own: the folder's stamp says
# they solved other tables.
values = os.path.join(WORK, "film_values.txt")
shutil.copyfile(os.path.join(film, "solution.txt"), values)
report = subprocess.run([sys.executable, FLUXES, film, "--solution", values], capture_output=True, text=True,
                        timeout=120)
lines = report.stderr.strip().splitlines()
if report.returncode != 1 or not lines or "the balance cannot be checked" not in lines[-1]:
    failures.append("overflowing convection load: fluxes.py status %d, stderr %r" % (report.returncode, report.stderr))

failures.exit()
