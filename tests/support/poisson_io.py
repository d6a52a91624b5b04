"""Input folders, results.vtk and runs of the console program, for the tests,
the tools' tests and the benchmarks.

Writes the eight tables of a folder from Python lists, reads them back,
reads the results.vtk the solver writes, and runs the console program on a
folder with its four answers; also the failure list the check scripts
report at their end. Standard library only, so every Debian python3
imports it; numpy numbers are accepted wherever numbers are.
"""

import numbers
import os
import stat
import subprocess
import sys
from dataclasses import dataclass

TABLES = ("general", "connectivity", "coordinates", "dirichlet_bc", "material",
          "source", "line_neumann_bc", "surf_neumann_bc")


# ------------------------------------------------------------- writing tables

def number_text(v):
    """Whole numbers as integers, other numbers to full precision; any other
    value (a word a test plants in a table) as it is."""
    kind = type(v)
    if kind is float:  # the common cases first: a million-row table takes seconds
        return repr(v)
    if kind is int:
        return str(v)
    if isinstance(v, numbers.Integral):
        return str(int(v))
    if isinstance(v, numbers.Real):
        return repr(float(v))
    return str(v)


def table_lines(rows):
    """Each row (a sequence of values, or a single value) as a line of text;
    no rows give the single 0 of a table without records."""
    empty = True
    for row in rows:
        empty = False
        if isinstance(row, str) or not hasattr(row, "__iter__"):
            yield number_text(row) + "\n"
        else:
            yield " ".join(map(number_text, row)) + "\n"
    if empty:
        yield "0\n"


def table_text(rows):
    """The text of a table holding rows."""
    return "".join(table_lines(rows))


def folder_tables(coordinates, connectivity, dirichlet, line_neumann=(), surf_neumann=(),
                  material=1.0, source=0.0, dirichlet_counts=None, line_robin=(), surf_robin=()):
    """The eight tables of a mesh as name -> rows, general.txt's counts taken
    from the rows. dirichlet: [node, value]; line_neumann: [a, b, value];
    surf_neumann: [a, b, c, value]; material and source: one number for every
    element or one per element; dirichlet_counts: the two Dirichlet row
    counts general.txt announces (default: all of them, then 0). With
    convection records, line_robin: [a, b, h, u_inf] or surf_robin:
    [a, b, c, h, u_inf], also the two convection tables and general.txt's
    lines 8 and 9."""
    elements = len(connectivity)

    def per_element(value):
        return [value] * elements if isinstance(value, numbers.Real) else list(value)

    first, second = dirichlet_counts or (len(dirichlet), 0)
    tables = {
        "general": [5 if len(coordinates[0]) == 2 else 10, len(coordinates), elements,
                    first, second, len(line_neumann), len(surf_neumann)],
        "coordinates": list(coordinates),
        "connectivity": list(connectivity),
        "dirichlet_bc": list(dirichlet),
        "material": per_element(material),
        "source": per_element(source),
        "line_neumann_bc": list(line_neumann) or [0],
        "surf_neumann_bc": list(surf_neumann) or [0],
    }
    if len(line_robin) or len(surf_robin):
        tables["general"] += [len(line_robin), len(surf_robin)]
        tables["line_robin_bc"] = list(line_robin) or [0]
        tables["surf_robin_bc"] = list(surf_robin) or [0]
    return tables


def write_folder(folder, tables):
    """Writes tables (name without .txt -> rows, or str/bytes verbatim; None
    removes the file) into folder, creating it; returns folder."""
    os.makedirs(folder, exist_ok=True)
    for name, content in tables.items():
        path = os.path.join(folder, name + ".txt")
        if content is None:
            if os.path.exists(path):
                os.remove(path)
            continue
        if isinstance(content, str):
            content = content.encode()
        with open(path, "wb") as f:
            if isinstance(content, bytes):
                f.write(content)
            else:
                f.write("".join(table_lines(content)).encode())
    return folder


# ------------------------------------------------------------- reading tables

def read_table(path):
    """Rows of numbers of one table file (a missing or empty file reads as
    [[0.0]], the table without records)."""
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
        self.dim = 2 if self.cell_type in (5, 22) else 3
        # Nodes per element and per boundary record: quadratic kinds (22,
        # 24) add an edge node per edge.
        quadratic = self.cell_type in (22, 24)
        self.cell_nodes = (self.dim + 1) * (self.dim + 2) // 2 if quadratic else self.dim + 1
        edge_nodes, face_nodes = (3, 6) if quadratic else (2, 3)
        self.coordinates = t["coordinates"]
        self.connectivity = [[int(v) for v in row] for row in t["connectivity"]]
        # Without conditions (convection anchors the solution) the table is the single 0.
        self.dirichlet = [(int(r[0]), r[1]) for r in t["dirichlet_bc"]] if g[3] + g[4] > 0 else []
        self.material = [r[0] for r in t["material"]]
        self.source = [r[0] for r in t["source"]]
        self.line_neumann = ([([int(v) for v in r[:edge_nodes]], r[edge_nodes]) for r in t["line_neumann_bc"]]
                             if g[5] > 0 else [])
        self.surf_neumann = ([([int(v) for v in r[:face_nodes]], r[face_nodes]) for r in t["surf_neumann_bc"]]
                             if g[6] > 0 else [])
        self.raw = t

    def counts_consistent(self):
        """Whether general.txt announces exactly the rows the other tables hold."""
        g, t = self.general, self.raw

        def neumann_ok(rows, count):
            return len(rows) == count or (count == 0 and rows == [[0.0]])

        return (len(g) >= 7 and g[0] in (5, 10, 22, 24)
                and len(t["coordinates"]) == g[1]
                and all(len(r) == self.dim for r in t["coordinates"])
                and len(t["connectivity"]) == g[2]
                and all(len(r) == self.cell_nodes for r in t["connectivity"])
                and neumann_ok(t["dirichlet_bc"], g[3] + g[4])
                and len(t["material"]) == g[2] and len(t["source"]) == g[2]
                and neumann_ok(t["line_neumann_bc"], g[5])
                and neumann_ok(t["surf_neumann_bc"], g[6]))

    def write_values(self, dirichlet=None, source=None, line_neumann=None, surf_neumann=None):
        """Rewrites value columns, keeping the node ids and record order."""
        tables = {}
        if dirichlet is not None:
            tables["dirichlet_bc"] = [(n, v) for (n, _), v in zip(self.dirichlet, dirichlet)]
        if source is not None:
            tables["source"] = list(source)
        if line_neumann is not None and self.line_neumann:
            tables["line_neumann_bc"] = [[*nodes, v] for (nodes, _), v in zip(self.line_neumann, line_neumann)]
        if surf_neumann is not None and self.surf_neumann:
            tables["surf_neumann_bc"] = [[*nodes, v] for (nodes, _), v in zip(self.surf_neumann, surf_neumann)]
        write_folder(self.path, tables)


# ---------------------------------------------------------------- results.vtk

@dataclass
class Vtk:
    points: list   # [x, y, z] per node
    cells: list    # as the file lists them: node count, then the node ids
    types: list    # cell type per cell (5 triangle, 10 tetrahedron)
    values: list   # the nodal solution
    text: str      # the whole file
    point_type: str = "float"   # as declared: "double" where 6 digits would misplace the points
    value_type: str = "float"   # likewise for the values


def _expect(condition, path, what):
    if not condition:
        raise ValueError("%s: %s" % (path, what))


def read_vtk(path):
    """Parses the legacy VTK file the solvers write, checking its framing
    line by line (ValueError names what is off)."""
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    lines = text.split("\n")
    _expect(lines[:5] == ["# vtk DataFile Version 1.0", "QUILLAVER", "ASCII", "",
                          "DATASET UNSTRUCTURED_GRID"], path, "header %r" % lines[:5])
    i = 5
    head = lines[i].split()
    _expect(len(head) == 3 and head[0] == "POINTS" and head[2] in ("float", "double"), path, lines[i])
    point_type = head[2]
    n = int(head[1])
    points = [[float(v) for v in lines[i + 1 + k].split()] for k in range(n)]
    i += 1 + n
    _expect(lines[i] == "", path, "no empty line after the points")
    head = lines[i + 1].split()
    _expect(len(head) == 3 and head[0] == "CELLS", path, lines[i + 1])
    e = int(head[1])
    cells = [[int(v) for v in lines[i + 2 + k].split()] for k in range(e)]
    _expect(int(head[2]) == sum(len(c) for c in cells), path, "CELLS size %s" % head[2])
    i += 2 + e
    _expect(lines[i] == "CELL_TYPES %d" % e, path, lines[i])
    types = [int(v) for v in lines[i + 1].split()]
    _expect(lines[i + 1].endswith(" "), path, "the type line does not end in a blank")
    _expect(lines[i + 2] == "POINT_DATA %d" % n, path, lines[i + 2])
    _expect(lines[i + 3] in ("SCALARS Ux float", "SCALARS Ux double") and lines[i + 4] == "LOOKUP_TABLE default",
            path, "%r %r" % (lines[i + 3], lines[i + 4]))
    value_type = lines[i + 3].split()[2]
    values = [float(v) for v in lines[i + 5:i + 5 + n]]
    _expect(lines[i + 5 + n:] == [""], path, "something follows the point data")
    return Vtk(points, cells, types, values, text, point_type, value_type)


# ------------------------------------------------------------ running programs

@dataclass
class Run:
    stdout: str        # decoded as latin-1 so every byte (box frame bytes included) is one char
    stderr: str
    returncode: int

    def stderr_lines(self):
        return [line for line in self.stderr.splitlines() if line.strip()]


def run(program, stdin, cwd=None, env=None, timeout=None, preexec_fn=None):
    """Runs program (a path, or a list of arguments) with stdin (str or bytes)
    as its standard input; preexec_fn runs in the child before the program
    starts (limits, signals)."""
    argv = [program] if isinstance(program, str) else list(program)
    data = stdin.encode() if isinstance(stdin, str) else stdin
    proc = subprocess.run(argv, input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          cwd=cwd, env=env, timeout=timeout, preexec_fn=preexec_fn)
    return Run(proc.stdout.decode("latin-1"), proc.stderr.decode("utf-8", "replace"), proc.returncode)


def answers(folder, method=2, solver=5, threads=1, ids=(-1,)):
    """The four answers (folder, boundary-condition method, linear solver,
    threads), then the element ids to inspect, one per line."""
    return "\n".join(str(a) for a in (folder, method, solver, threads, *ids)) + "\n"


def run_folder(program, folder, method=2, solver=5, threads=1, ids=(-1,), **options):
    """The console program on folder with the four answers (row
    substitution, LDLT and one thread unless told); options go to run()."""
    return run(program, answers(folder, method, solver, threads, ids), **options)


def solve(program, folder, method=2, solver=5, threads=1, timeout=None):
    """Runs the console program on folder and returns its new results.vtk;
    RuntimeError when the run fails or writes none."""
    result = os.path.join(folder, "results.vtk")
    if os.path.exists(result):
        os.remove(result)
    done = run_folder(program, folder, method, solver, threads, timeout=timeout)
    if done.returncode != 0 or not os.path.exists(result):
        raise RuntimeError("solver failed on %s (status %d):\n%s%s"
                           % (folder, done.returncode, done.stdout[-2000:], done.stderr[-2000:]))
    return read_vtk(result)


def run_prep(prep, model, outdir, *args, cwd=None):
    """Runs poisson-prep; returns the CompletedProcess (text mode)."""
    return subprocess.run([prep, model, outdir, *args], capture_output=True, text=True, cwd=cwd)


# -------------------------------------------------------------- check scripts

class Failures(list):
    """The failed checks of a check script, one message each."""

    def check(self, condition, message):
        """Notes message unless condition holds; returns condition."""
        if not condition:
            self.append(message)
        return condition

    def exit(self):
        """Prints each failure and their number, then ends the script with
        status 1 if anything failed, 0 otherwise."""
        for message in self:
            print("FAIL:", message)
        print("%d failure(s)" % len(self))
        sys.exit(1 if self else 0)


def reachable_by_others(path):
    """Whether a user with no rights of its own (nobody) can reach path:
    every directory on the way searchable, and path itself too (for a
    program: executable by others). Tests that drop to nobody skip when not."""
    path = os.path.abspath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        if path == os.path.dirname(path):
            return True
        path = os.path.dirname(path)


def check_contrast_warning(test, stdout, stderr, returncode, contrast, advice):
    """The diffusivity-contrast verdict both programs give: no word (and a
    clean exit) when `advice` is None, else one line on standard error naming
    material.txt, the contrast and `advice`; standard output never changes."""
    test.assertNotIn("contrast", stdout)
    lines = [line for line in stderr.splitlines() if "contrast" in line]
    if not advice:
        test.assertEqual(lines, [], stderr)
        test.assertEqual(returncode, 0, stderr)
        return
    test.assertEqual(len(lines), 1, stderr)
    test.assertTrue(lines[0].startswith("warning: material.txt: "), lines[0])
    test.assertIn("contrast of %.1e " % contrast, lines[0])
    test.assertIn(advice, lines[0])
