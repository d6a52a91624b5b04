"""fluxes.py and probe.py read the tables as the solver reads them.

usage: check_table_readers.py FLUXES_SCRIPT PROBE_SCRIPT POISSON WORK_DIR
Each case writes a solved box's tables in another way: a byte-order mark,
general.txt with lines past the eleventh (which the solver leaves unread),
CRLF line ends, blank lines after the rows, numbers written as +5.000e-01. The solver is
run on it; where it accepts the folder, both scripts must accept it too and
print what they print for the plain tables, byte for byte; where it refuses
it, so must they, naming the same file.
"""

import os
import shutil
import subprocess
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import poisson_io  # noqa: E402
from box_folder import box_mesh, write_folder  # noqa: E402

FLUXES, PROBE, SOLVER, WORK = sys.argv[1:5]
failures = poisson_io.Failures()
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
BOM = b"\xef\xbb\xbf"
TABLES = ("general", "coordinates", "connectivity", "dirichlet_bc", "material", "source", "line_neumann_bc",
          "surf_neumann_bc")


def base_folder(dim):
    """A box held at 1 and 3 on its ends, with a source and a Neumann flux
    on its top, solved by the console program."""
    lengths, cells = ((2.0, 1.0), (4, 2)) if dim == 2 else ((2.0, 1.0, 1.0), (2, 1, 1))
    coords, elements, sides = box_mesh(lengths, cells)
    ends = [(n, 1.0) for n in np.unique(sides["x0"])] + [(n, 3.0) for n in np.unique(sides["x1"])]
    top = [(facet, 0.5) for facet in sides["y1"]]
    folder = os.path.join(WORK, "plain%d" % dim)
    write_folder(folder, coords, elements, 2.0, 1.0, ends, *((top, ()) if dim == 2 else ((), top)))
    poisson_io.solve(SOLVER, folder, timeout=60)
    return folder


def tools(folder, dim):
    """[(status, standard output, standard error lines)] of fluxes and probe on folder."""
    at = ["--at", "0.3,0.6" if dim == 2 else "0.3,0.6,0.2", "--at", "1.9,0.1" if dim == 2 else "1.9,0.1,0.9"]
    runs = []
    for command in ([FLUXES, folder, "--csv"], [PROBE, folder, *at, "--regions"]):
        done = subprocess.run([sys.executable, *command], capture_output=True, text=True, timeout=60)
        runs.append((done.returncode, done.stdout, [line for line in done.stderr.splitlines() if line.strip()]))
    return runs


def rewrite(names, change):
    """A change of a copy: `change(name, text)` gives each table's new bytes."""
    def apply(folder):
        for name in names:
            path = os.path.join(folder, name + ".txt")
            with open(path, "rb") as f:
                text = f.read()
            with open(path, "wb") as f:
                f.write(change(name, text))
    return apply


def plus_format(name, text):
    """Coordinates written as +5.000e-01: the values unchanged."""
    return b"".join(b" ".join(b"%+.3e" % float(w) for w in line.split()) + b"\n" for line in text.splitlines())


def blank_and_tabs(name, text):
    """Blanks of every kind between the values, blank lines after the rows
    (before them, the solver refuses them)."""
    return text.replace(b" ", b"\t \f").replace(b"\n", b" \v\n") + b"\n\n\t\n"


# (name, dimension, change of the solved copy, the file a refusal names;
# None: accepted, with the plain tables' output)
cases = [
    ("a byte-order mark on general.txt", 2, rewrite(["general"], lambda n, t: BOM + t), None),
    ("a byte-order mark on every table", 2, rewrite(TABLES, lambda n, t: BOM + t), None),
    ("a byte-order mark on every table of a tetrahedron mesh", 3, rewrite(TABLES, lambda n, t: BOM + t), None),
    ("general.txt of 8 lines", 2, rewrite(["general"], lambda n, t: t + b"0\n"), None),
    # Lines 10 and 11 count radiation records.
    ("general.txt of 12 lines", 2, rewrite(["general"], lambda n, t: t + b"0\n0\n0\n0\n7\n"), None),
    ("general.txt of 14 lines, past the eleventh a fraction and a negative number", 3,
     rewrite(["general"], lambda n, t: t + b"0\n0\n0\n0\n2.5\n-1\n7\n"), None),
    ("CRLF line ends and byte-order marks", 2, rewrite(TABLES, lambda n, t: BOM + t.replace(b"\n", b"\r\n")), None),
    ("blank lines after the rows, tabs, form feeds and vertical tabs", 2, rewrite(TABLES, blank_and_tabs), None),
    ("coordinates as +5.000e-01", 3, rewrite(["coordinates"], plus_format), None),
    # What the solver refuses, they refuse too.
    ("general.txt of 6 lines", 2, rewrite(["general"], lambda n, t: b"\n".join(t.split(b"\n")[:6]) + b"\n"),
     "general.txt"),
    ("two byte-order marks", 2, rewrite(["general"], lambda n, t: BOM + BOM + t), "general.txt"),
    ("a byte-order mark inside", 2, rewrite(["coordinates"], lambda n, t: t.replace(b"\n", b"\n" + BOM, 1)),
     "coordinates.txt"),
]
plain = {}
for name, dim, change, refused in cases:
    try:
        if dim not in plain:
            solved = base_folder(dim)
            plain[dim] = (solved, tools(solved, dim))
    except RuntimeError as e:
        failures.append("%s: the plain folder: %s" % (name, e))
        continue
    base, expected = plain[dim]
    folder = os.path.join(WORK, "case")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(base, folder)
    change(folder)
    solver = poisson_io.run_folder(SOLVER, folder, 2, 5, 1, timeout=60)
    solver_line = (solver.stderr.strip().splitlines() or [""])[0]
    if refused is None:
        if not failures.check(solver.returncode == 0, "%s: the solver refuses it: %s" % (name, solver_line)):
            continue
        for tool, got, want in zip(("fluxes", "probe"), tools(folder, dim), expected):
            failures.check(got[:2] == want[:2], "%s: %s gives %s, on the plain tables %s" % (name, tool, got, want))
    else:
        if not failures.check(solver.returncode != 0 and refused in solver_line,
                              "%s: the solver gives status %d, %r" % (name, solver.returncode, solver_line)):
            continue
        for tool, (status, out, err) in zip(("fluxes", "probe"), tools(folder, dim)):
            failures.check(status == 1 and len(err) == 1 and refused in err[0] and not out,
                           "%s: %s gives status %d, %s, expected 1 and a line naming %s"
                           % (name, tool, status, err, refused))

failures.exit()
