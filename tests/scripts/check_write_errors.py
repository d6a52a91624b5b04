"""Every command fails on an output that does not take its text: status 1
and one line on standard error, never status 0, never a traceback.

usage: check_write_errors.py SCRIPTS_DIR POISSON WORK_DIR [PROGRAM]...
PROGRAMs: the other built programs (poisson-prep, poisson-mpi), whose
--help is tried too. Standard output is /dev/full (a full disk) or, for the
scripts, a pipe whose reader has gone. Then a field near the largest double,
whose region means once overflowed to inf with numpy's warning and its
source line on standard error.
"""

import importlib.util
import os
import shutil
import subprocess
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import poisson_io  # noqa: E402
from box_folder import box_mesh, write_folder  # noqa: E402

SCRIPTS, SOLVER, WORK, *PROGRAMS = sys.argv[1:]
failures = poisson_io.Failures()
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
PLOTS = importlib.util.find_spec("matplotlib") is not None and importlib.util.find_spec("meshio") is not None


def script(name):
    return [sys.executable, os.path.join(SCRIPTS, name)]


def run(command, stdout, stdin=""):
    """(status, standard error lines) of command writing into stdout."""
    done = subprocess.run(command, input=stdin, stdout=stdout, stderr=subprocess.PIPE, text=True, timeout=120)
    return done.returncode, [line for line in done.stderr.splitlines() if line.strip()]


coords, elements, sides = box_mesh((2.0, 1.0), (4, 2))
folder = os.path.join(WORK, "box")
write_folder(folder, coords, elements, 1.0, 0.0,
             [(n, 1.0) for n in np.unique(sides["x0"])] + [(n, 3.0) for n in np.unique(sides["x1"])])
poisson_io.solve(SOLVER, folder, timeout=60)
picture = os.path.join(WORK, "box.png")

commands = [
    ("poisson --help", [SOLVER, "--help"], ""),
    ("a whole console run", [SOLVER], poisson_io.answers(folder)),
    *[("%s --help" % os.path.basename(p), [p, "--help"], "") for p in PROGRAMS],
    ("poisson-fluxes --help", script("fluxes.py") + ["--help"], ""),
    ("poisson-fluxes", script("fluxes.py") + [folder], ""),
    ("poisson-probe --help", script("probe.py") + ["--help"], ""),
    ("poisson-probe", script("probe.py") + [folder, "--at", "0.5,0.5", "--line", "0,0:2,1"], ""),
]
if PLOTS:
    commands += [("poisson-plot --help", script("plot.py") + ["--help"], ""),
                 ("poisson-plot", script("plot.py") + [os.path.join(folder, "results.vtk"), "--out", picture], "")]
with open("/dev/full", "w") as full:
    for name, command, stdin in commands:
        status, err = run(command, full, stdin)
        failures.check(status == 1 and len(err) == 1 and "standard output" in err[0] and "Traceback" not in err[0],
                       "%s > /dev/full: status %d, standard error %s" % (name, status, err))

# A pipe closed by its reader: the scripts say so in one line (the C++
# programs end by SIGPIPE, as commands in a pipeline do).
for name, command, stdin in commands:
    if not command[0] == sys.executable:
        continue
    reader, writer = os.pipe()
    os.close(reader)
    with os.fdopen(writer, "w") as closed:
        status, err = run(command, closed, stdin)
    failures.check(status == 1 and len(err) == 1 and "Broken pipe" in err[0],
                   "%s into a closed pipe: status %d, standard error %s" % (name, status, err))

# A field near the largest double (a box of 45 nodes held at 1e307 on both
# ends, solved): its means are that value, where the sum of the nodes'
# values overflowed to inf, and nothing but the tool's own notes reach
# standard error.
huge = os.path.join(WORK, "huge")
coords, elements, sides = box_mesh((2.0, 1.0), (8, 4))
write_folder(huge, coords, elements, 1.0, 0.0, [(n, 1e307) for n in np.unique(np.concatenate(
    [sides["x0"].ravel(), sides["x1"].ravel()]))])
poisson_io.solve(SOLVER, huge, timeout=60)
done = subprocess.run(script("probe.py") + [huge, "--regions"], capture_output=True, text=True, timeout=60)
rows = [line.split(",") for line in done.stdout.splitlines()]
means = [float(v) for v in rows[1][6:8]] if len(rows) == 2 and len(rows[1]) == 8 else []
failures.check(done.returncode == 0 and len(means) == 2 and np.allclose(means, 1e307, rtol=1e-12, atol=0) and "warning" not in done.stderr,
               "probe --regions of a field of 1e307: status %d, means %s, standard error %r"
               % (done.returncode, means, done.stderr))

failures.exit()
