"""Reading and running a solver input folder from Python.

Shared by the poisson-prep tests and bench/convergence.py: load the eight
tables a folder holds, rewrite value columns, run the console solver on the
folder and read the nodal solution back from results.vtk. Standard library
only, so every Debian python3 can use it.
"""

import os
import subprocess

TABLES = ("general", "connectivity", "coordinates", "dirichlet_bc", "material",
          "source", "line_neumann_bc", "surf_neumann_bc")


def read_table(path):
    """Rows of numbers of one table file (a missing file reads as [[0.0]])."""
    if not os.path.exists(path):
        return [[0.0]]
    with open(path) as f:
        rows = [[float(w) for w in line.split()] for line in f if line.strip()]
    return rows or [[0.0]]


class Folder:
    """The tables of one input folder, ids turned into ints."""

    def __init__(self, path):
        self.path = path
        t = {name: read_table(os.path.join(path, name + ".txt")) for name in TABLES}
        g = [row[0] for row in t["general"]]
        self.general = g
        self.cell_type = int(g[0])
        self.dim = 2 if self.cell_type == 5 else 3
        self.coordinates = t["coordinates"]
        self.connectivity = [[int(v) for v in row] for row in t["connectivity"]]
        self.dirichlet = [(int(r[0]), r[1]) for r in t["dirichlet_bc"]]
        self.material = [r[0] for r in t["material"]]
        self.source = [r[0] for r in t["source"]]
        self.line_neumann = ([([int(v) for v in r[:2]], r[2]) for r in t["line_neumann_bc"]]
                             if g[5] > 0 else [])
        self.surf_neumann = ([([int(v) for v in r[:3]], r[3]) for r in t["surf_neumann_bc"]]
                             if g[6] > 0 else [])
        self.raw = t

    def counts_consistent(self):
        """Whether general.txt announces exactly the rows the other tables hold."""
        g, t = self.general, self.raw

        def neumann_ok(rows, count):
            return len(rows) == count or (count == 0 and rows == [[0.0]])

        return (len(g) >= 7 and g[0] in (5, 10)
                and len(t["coordinates"]) == g[1]
                and all(len(r) == self.dim for r in t["coordinates"])
                and len(t["connectivity"]) == g[2]
                and all(len(r) == self.dim + 1 for r in t["connectivity"])
                and len(t["dirichlet_bc"]) == g[3] + g[4]
                and len(t["material"]) == g[2] and len(t["source"]) == g[2]
                and neumann_ok(t["line_neumann_bc"], g[5])
                and neumann_ok(t["surf_neumann_bc"], g[6]))

    def write_values(self, dirichlet=None, source=None, line_neumann=None, surf_neumann=None):
        """Rewrites value columns, keeping the node ids and record order."""
        def write(name, rows):
            with open(os.path.join(self.path, name + ".txt"), "w") as f:
                for row in rows:
                    f.write(" ".join(v if isinstance(v, str) else repr(v) for v in row) + "\n")

        if dirichlet is not None:
            write("dirichlet_bc", [(str(n), v) for (n, _), v in zip(self.dirichlet, dirichlet)])
        if source is not None:
            write("source", [(v,) for v in source])
        if line_neumann is not None and self.line_neumann:
            write("line_neumann_bc", [[str(n) for n in nodes] + [v]
                                      for (nodes, _), v in zip(self.line_neumann, line_neumann)])
        if surf_neumann is not None and self.surf_neumann:
            write("surf_neumann_bc", [[str(n) for n in nodes] + [v]
                                      for (nodes, _), v in zip(self.surf_neumann, surf_neumann)])


def run_prep(prep, model, outdir, *args):
    """Runs poisson-prep; returns the CompletedProcess (text mode)."""
    return subprocess.run([prep, model, outdir, *args], capture_output=True, text=True)


def solve(solver, folder):
    """Runs the console solver on `folder` (row substitution, LDLT, one thread)
    and returns the nodal solution read from the folder's results.vtk."""
    result = os.path.join(folder, "results.vtk")
    if os.path.exists(result):
        os.remove(result)
    answers = "%s\n2\n5\n1\n-1\n" % folder
    run = subprocess.run([solver], input=answers, capture_output=True, text=True)
    if run.returncode != 0 or not os.path.exists(result):
        raise RuntimeError("solver failed on %s (status %d):\n%s%s"
                           % (folder, run.returncode, run.stdout[-2000:], run.stderr[-2000:]))
    return read_point_scalars(result)


def read_point_scalars(path):
    """The point scalar values (LOOKUP_TABLE lines after POINT_DATA) of a legacy VTK file."""
    with open(path) as f:
        words = f.read().split()
    n = int(words[words.index("POINT_DATA") + 1])
    start = words.index("LOOKUP_TABLE", words.index("POINT_DATA")) + 2
    return [float(w) for w in words[start:start + n]]
