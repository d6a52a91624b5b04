"""What the scripts (fluxes.py, probe.py, plot.py) share: reading a solved
input folder (the tables, the solver's results.vtk, and which nodal
solution to trust, FOLDER/solution.txt or results.vtk), the boundary of a
mesh (boundary_facets), and the command-line parser whose usage errors end
with status 2 (Parser).

Every refusal of the data is an InputError whose message names the file and
the row; nothing here prints except Parser's usage errors. Needs only
Debian's python3-numpy.
"""

import argparse
import collections
import io
import json
import os
import re
import sys
import warnings

import numpy as np

TABLES = ("general", "coordinates", "connectivity", "material", "source",
          "dirichlet_bc", "line_neumann_bc", "surf_neumann_bc")
NEUMANN_TABLES = ("line_neumann_bc.txt", "surf_neumann_bc.txt")
ROUND6 = 5e-6  # half a unit of the sixth significant digit, relative to the value written, at most


class InputError(Exception):
    """Bad or inconsistent input; the message names the file and row."""


class Parser(argparse.ArgumentParser):
    """The scripts' command-line parser: a usage error is one line on
    standard error, "PROG: MESSAGE" followed by `hint` (probe.py's
    " (see --help)"; default none), and status 2, a mistake in the command,
    where a refusal of the folder's data is status 1. PROG is the `prog`
    given, as for argparse."""

    def __init__(self, *args, hint="", **kwargs):
        super().__init__(*args, **kwargs)
        self.hint = hint

    def error(self, message):
        print("%s: %s%s" % (self.prog, message, self.hint), file=sys.stderr)
        sys.exit(2)


# ---------------------------------------------------------------- tables

# Bytes that end a line for str.splitlines() or count as blank for
# str.split() in ASCII text, other than the usual space, tab and newline:
# the fast reader would split such text differently from the careful one.
_UNUSUAL = re.compile(rb"[\x0b\x0c\x1c-\x1f\x80-\xff]|\r(?!\n)")


def _plain(raw):
    """Whether raw holds none of the _UNUSUAL bytes; single-byte searches
    first, which run many times faster than the pattern on a big table."""
    if not raw.isascii() or any(c in raw for c in (b"\x0b", b"\x0c", b"\x1c", b"\x1d", b"\x1e", b"\x1f")):
        return False
    return b"\r" not in raw or not _UNUSUAL.search(raw)


class RowLines:
    """The 1-based line number of each row of a table, counted only when a
    message needs one: the fast reader does not see lines."""

    def __init__(self, path, lines=None):
        self.path, self.lines = path, lines

    def __getitem__(self, row):
        if self.lines is None:
            with open(self.path, "rb") as f:
                self.lines = np.array([n for n, line in enumerate(f.read().splitlines(), 1) if line.split()])
        return int(self.lines[row])


def _read_fast(raw, width, dtype):
    """The rows of plain ASCII text whose every non-blank line holds `width`
    numbers of `dtype`, parsed in C (a big mesh's tables have millions of
    rows); None for anything else, which the careful reader then reports."""
    if not raw or raw.isspace() or not _plain(raw):
        return None
    try:
        # As errors: numpy warns when it reads "1.5" as the integer 1.
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            data = np.loadtxt(io.BytesIO(raw), dtype=dtype, comments=None, ndmin=2, encoding="latin-1")
    except (ValueError, Warning):
        return None
    if data.shape[1] != width or (dtype is float and not np.isfinite(data).all()):
        return None
    return data


def read_rows(path, width, dtype=float):
    """(rows, lines): the rows of a whitespace-separated table, each exactly
    `width` numbers, as an array of `dtype` (np.int64: whole numbers, else
    read as float), and their line numbers."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise InputError("%s: cannot read (%s)" % (path, e.strerror))
    for kind in ((dtype, float) if dtype is not float else (float,)):
        fast = _read_fast(raw, width, kind)
        if fast is not None:
            return fast, RowLines(path)
    rows, lines = [], []
    for number, line in enumerate(raw.decode("utf-8", "surrogateescape").splitlines(), 1):
        words = line.split()
        if not words:
            continue
        if len(words) != width:
            raise InputError("%s line %d: %d value%s, expected %d"
                             % (path, number, len(words), "" if len(words) == 1 else "s", width))
        row = []
        for w in words:
            try:
                row.append(float(w))
            except ValueError:
                raise InputError("%s line %d: %r is not a number" % (path, number, w))
            if not np.isfinite(row[-1]):
                raise InputError("%s line %d: %s is not a finite number" % (path, number, w))
        rows.append(row)
        lines.append(number)
    return np.array(rows, dtype=float).reshape(len(rows), width), RowLines(path, np.array(lines, dtype=int))


def node_ids(data, lines, path, node_count):
    """The columns of `data` as node ids, each a whole number below node_count."""
    ids = data.astype(np.int64)
    bad = (ids != data) | (ids < 0) | (ids >= node_count)
    if bad.any():
        r = int(np.nonzero(bad.any(axis=1))[0][0])
        raise InputError("%s line %d: node id %s is not one of the %d nodes"
                         % (path, lines[r], "%.17g" % data[r][bad[r]][0], node_count))
    return ids


class Tables:
    """The tables of one input folder; with mesh_only, general.txt,
    coordinates.txt and connectivity.txt alone (what locating points needs)."""

    def __init__(self, folder, mesh_only=False):
        self.folder = folder
        if not os.path.isdir(folder):
            raise InputError("%s: not a folder" % folder)
        needed = ("general", "coordinates", "connectivity") + (() if mesh_only else ("material", "source",
                                                                                   "dirichlet_bc"))
        for name in needed:
            if not os.path.exists(self.path(name)):
                raise InputError("%s: missing" % self.path(name))
        g, glines = read_rows(self.path("general"), 1)
        if len(g) < 7:
            raise InputError("%s: %d values, expected 7" % (self.path("general"), len(g)))
        g = g[:, 0]
        for k in range(7):
            if g[k] != int(g[k]) or g[k] < 0:
                raise InputError("%s line %d: %.17g is not a count" % (self.path("general"), glines[k], g[k]))
        if g[0] not in (5, 10):
            raise InputError("%s line %d: element type %d, expected 5 (triangles) or 10 (tetrahedra)"
                             % (self.path("general"), glines[0], g[0]))
        self.dim = 2 if g[0] == 5 else 3
        self.node_count, self.element_count = int(g[1]), int(g[2])
        self.coords, _ = self.table("coordinates", self.dim, self.node_count, "nodes")
        conn, self.element_lines = self.table("connectivity", self.dim + 1, self.element_count, "elements",
                                              np.int64)
        self.elements = node_ids(conn, self.element_lines, self.path("connectivity"), self.node_count)
        if mesh_only:
            return
        self.material = self.table("material", 1, self.element_count, "elements")[0][:, 0]
        self.source = self.table("source", 1, self.element_count, "elements")[0][:, 0]
        conditions, edges, faces = int(g[3] + g[4]), int(g[5]), int(g[6])
        dirichlet, self.dirichlet_lines = self.table("dirichlet_bc", 2, conditions, "conditions")
        self.dirichlet_nodes = node_ids(dirichlet[:, :1], self.dirichlet_lines, self.path("dirichlet_bc"),
                                        self.node_count)[:, 0]
        self.dirichlet_values = dirichlet[:, 1]
        # Each Neumann table: (node ids, values); a table without records is "0".
        self.neumann = {}
        for name, count, width in (("line_neumann_bc", edges, 2), ("surf_neumann_bc", faces, 3)):
            if count == 0:
                self.neumann[name + ".txt"] = (np.empty((0, width), dtype=np.int64), np.empty(0))
                continue
            if name == "surf_neumann_bc" and self.dim == 2:
                raise InputError("%s line 7: %d surface Neumann records, but a triangle mesh has no faces"
                                 % (self.path("general"), count))
            if not os.path.exists(self.path(name)):
                raise InputError("%s: missing, but general.txt announces %d records" % (self.path(name), count))
            data, lines = self.table(name, width + 1, count, "records")
            self.neumann[name + ".txt"] = (node_ids(data[:, :width], lines, self.path(name), self.node_count),
                                           data[:, width])

    def path(self, name):
        """The file of table `name` (without .txt) in this folder."""
        return os.path.join(self.folder, name + ".txt")

    def table(self, name, width, rows, what, dtype=float):
        """read_rows() of table `name`, which must hold `rows` rows."""
        data, lines = read_rows(self.path(name), width, dtype)
        if len(data) != rows:
            raise InputError("%s: %d rows, but general.txt announces %d %s"
                             % (self.path(name), len(data), rows, what))
        return data, lines


# ---------------------------------------------------------------- the boundary

def facet_keys(facets, node_count):
    """One sortable key per facet (rows of node ids below node_count, sorted
    ascending within each row): an int64 when the ids fit in one, which
    sorts many times faster than rows do, else the row's bytes. Equal
    facets have equal keys, so np.isin/np.searchsorted against the keys of
    boundary_facets() find facets on the boundary."""
    n = max(int(node_count), 1)
    if n ** facets.shape[1] < 2 ** 63:
        keys = facets[:, 0].astype(np.int64)
        for c in range(1, facets.shape[1]):
            keys = keys * n + facets[:, c]
        return keys
    rows = np.ascontiguousarray(facets, dtype=np.int64)
    return rows.view(np.dtype((np.void, rows.itemsize * rows.shape[1])))[:, 0]


Boundary = collections.namedtuple("Boundary", "facets keys outward")
Boundary.__doc__ = """boundary_facets()'s answer, row k of each field the same facet.
facets: node ids (int64), ascending within each row;
keys: their facet_keys(), ascending (rows come in this order);
outward: the same facets with their corners ordered so that the outward
  normal is on the right-hand side: in 2D the body lies to the left of
  a -> b (the boundary runs counter-clockwise round it), in 3D
  (b - a) x (c - a) points out of the body; None unless coords were given."""

# The facets of an element, by local corner: edges of a triangle, faces of
# a tetrahedron; the corner facet k leaves out is OPPOSITE[k].
LOCAL_FACETS = {3: [[0, 1], [0, 2], [1, 2]], 4: [[0, 1, 2], [0, 1, 3], [0, 2, 3], [1, 2, 3]]}
OPPOSITE = {3: [2, 1, 0], 4: [3, 2, 1, 0]}


def boundary_facets(elements, node_count, coords=None):
    """Boundary(facets, keys, outward) of a mesh of triangles (3 columns)
    or tetrahedra (4): the edges of exactly one triangle, or the faces of
    exactly one tetrahedron. node_count bounds the node ids. With coords
    (one row per node; 2D meshes use the first two columns), also the
    facets oriented outward, as a plot shades the surface; without them the
    cheaper search that only needs the keys."""
    k = elements.shape[1]
    local = LOCAL_FACETS[k]
    # The corners of each element in ascending order give facets in
    # ascending order: one sort of short rows instead of one per facet.
    corners = np.sort(elements, axis=1)
    facets = np.concatenate([corners[:, c] for c in local])
    keys = facet_keys(facets, node_count)
    if keys.dtype == np.int64 and coords is None:
        # Sorting the keys alone and reading the nodes back out of them is
        # several times faster than np.unique's sort of their positions.
        n = max(int(node_count), 1)
        keys.sort()
        alone = np.ones(len(keys), bool)
        same = keys[1:] == keys[:-1]
        alone[1:] &= ~same
        alone[:-1] &= ~same
        keys = keys[alone]
        facets = np.empty((len(keys), facets.shape[1]), dtype=np.int64)
        rest = keys.copy()
        for c in range(facets.shape[1] - 1, -1, -1):
            rest, facets[:, c] = np.divmod(rest, n)
        return Boundary(facets, keys, None)
    keys, first, counts = np.unique(keys, return_index=True, return_counts=True)
    first = first[counts == 1]
    facets = facets[first].astype(np.int64)
    outward = None
    if coords is not None:
        # The corner of the element that the facet leaves out lies inside.
        m = len(elements)
        inner = corners[first % m, np.array(OPPOSITE[k])[first // m]]
        p = coords[:, :k - 1]
        a = p[facets[:, 0]]
        if k == 3:
            e, f = p[facets[:, 1]] - a, p[inner] - a
            wrong = e[:, 0] * f[:, 1] - e[:, 1] * f[:, 0] < 0
        else:
            wrong = np.einsum("ij,ij->i", np.cross(p[facets[:, 1]] - a, p[facets[:, 2]] - a), p[inner] - a) > 0
        outward = facets.copy()
        outward[wrong] = outward[wrong][:, [1, 0, *range(2, k - 1)]]
    return Boundary(facets, keys[counts == 1], outward)


def element_volumes(coords, elements):
    """Areas (triangles) or volumes (tetrahedra), unsigned."""
    p = coords[elements]
    e = p[:, 1:, :] - p[:, :1, :]
    if coords.shape[1] == 2:
        return 0.5 * np.abs(e[:, 0, 0] * e[:, 1, 1] - e[:, 0, 1] * e[:, 1, 0])
    return np.abs(np.einsum("ij,ij->i", e[:, 0], np.cross(e[:, 1], e[:, 2]))) / 6.0


# ---------------------------------------------------------------- solutions

def _numbers(raw, start, stop, count, path, label):
    """The `count` numbers of raw[start:stop]."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            data = np.fromstring(raw[start:stop].decode("latin-1"), dtype=float, sep=" ")
    except (ValueError, DeprecationWarning):
        raise InputError("%s: %s holds something that is not a number" % (path, label))
    if len(data) != count:
        raise InputError("%s: %s holds %d values, expected %d" % (path, label, len(data), count))
    return data


_POINTS = re.compile(rb"POINTS[ \t]+(\d+)[ \t]+\w+[ \t]*\r?\n")
_SCALARS = re.compile(rb"SCALARS[ \t]+Ux[ \t]+(\w+)[^\n]*\n(LOOKUP_TABLE[^\n]*\n)?")
# A line that starts with a capital letter: the next section's keyword (a
# value written as nan or inf stays in its section, to be reported as
# such). A pattern anchored with ^ would crawl through the cells; this one
# jumps from newline to newline.
_NEXT_SECTION = re.compile(rb"\n[A-Z]")


def _line_starting(raw, key, start):
    """The offset of the first line from `start` on that begins with key, or -1."""
    if raw.startswith(key, start):
        return start
    at = raw.find(b"\n" + key, start)
    return at + 1 if at >= 0 else -1


def _section_end(raw, start):
    """Where the section of numbers from `start` ends: the next keyword's line, or the end."""
    found = _NEXT_SECTION.search(raw, start)
    return found.start() + 1 if found else len(raw)


def read_vtk(path, tables):
    """(Ux, doubles): the point field of a legacy ASCII VTK file written by
    the solver, after checking that its points are this folder's nodes, and
    whether it was written as "double" (every digit) rather than "float"
    (6 significant digits). Only the points and the field are parsed: the
    cells, the bulk of the file, are skipped."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise InputError("%s: cannot read (%s)" % (path, e.strerror))
    at = _line_starting(raw, b"POINTS", 0)
    points = _POINTS.match(raw, at) if at >= 0 else None
    at = _line_starting(raw, b"SCALARS Ux", points.end() if points else 0)
    scalars = _SCALARS.match(raw, at) if at >= 0 else None
    if points is None or scalars is None:
        raise InputError("%s: no %s section; not a result of the solver"
                         % (path, "POINTS" if points is None else "SCALARS Ux"))
    n = int(points.group(1))
    if n != tables.node_count:
        raise InputError("%s: %d points, but %s has %d nodes"
                         % (path, n, tables.path("coordinates"), tables.node_count))
    xyz = _numbers(raw, points.end(), _section_end(raw, points.end()), 3 * n, path, "POINTS")
    xyz = xyz.reshape(n, 3)[:, :tables.dim]
    scale = max(np.abs(tables.coords).max(), 1e-300)
    off = np.abs(xyz - tables.coords).max(axis=1) > 1e-5 * scale
    if off.any():
        k = int(np.nonzero(off)[0][0])
        raise InputError("%s: point %d is at %s, node %d at %s: not this folder's result"
                         % (path, k, " ".join("%.6g" % v for v in xyz[k]), k,
                            " ".join("%.6g" % v for v in tables.coords[k])))
    values = _numbers(raw, scalars.end(), _section_end(raw, scalars.end()), n, path, "SCALARS Ux")
    if not np.isfinite(values).all():
        k = int(np.nonzero(~np.isfinite(values))[0][0])
        raise InputError("%s: Ux of node %d is %s" % (path, k, values[k]))
    return values, scalars.group(1) == b"double"


def read_solution_text(path, node_count):
    """One value a line, one line per node."""
    values, _ = read_rows(path, 1)
    if len(values) != node_count:
        raise InputError("%s: %d values, but the mesh has %d nodes" % (path, len(values), node_count))
    return values[:, 0]


class Solution:
    """Nodal values, the file they came from, and each value's possible
    rounding error (zero for values with every digit)."""

    def __init__(self, values, path, rounding):
        self.values, self.path, self.rounding = values, path, rounding

    def digits(self):
        """How the values were written, for a report: "17 digits" or "6 digits"."""
        return "6 digits" if self.rounding.any() else "17 digits"


def vtk_solution(path, tables):
    if not os.path.exists(path):
        raise InputError("%s: missing; solve the folder first" % path)
    values, doubles = read_vtk(path, tables)
    return Solution(values, path, np.zeros(len(values)) if doubles else ROUND6 * np.abs(values))


def stale_reason(dumped, tables, vtk):
    """Why `dumped` may not be the solution of the folder as it is now (""
    when it may be), and its values: it must be at least as new as
    results.vtk and every table, hold one finite value per node and round
    to results.vtk's values."""
    since = os.stat(dumped).st_mtime_ns
    vtk_path = os.path.join(tables.folder, "results.vtk")
    for other in [tables.path(t) for t in TABLES] + [vtk_path]:
        if os.path.exists(other) and os.stat(other).st_mtime_ns > since:
            return "%s is older than %s" % (dumped, other), None
    try:
        values = read_solution_text(dumped, tables.node_count)
    except InputError as e:
        return str(e), None
    if vtk is not None:
        off = np.abs(values - vtk.values) > vtk.rounding * (1 + 1e-9) + 1e-15 * np.abs(vtk.values)
        if off.any():
            k = int(np.nonzero(off)[0][0])
            return ("%s: node %d holds %.17g, which does not round to results.vtk's %.9g"
                    % (dumped, k, values[k], vtk.values[k])), None
    return "", values


def choose_solution(tables):
    """(Solution, note): FOLDER/solution.txt (17 digits, written by
    poisson-mpi -poisson_dump_solution) when it is this folder's latest
    solution, else results.vtk with a note saying why solution.txt was
    passed over ("" when there is nothing to say)."""
    vtk_path = os.path.join(tables.folder, "results.vtk")
    dumped = os.path.join(tables.folder, "solution.txt")
    if not os.path.exists(dumped):
        return vtk_solution(vtk_path, tables), ""
    vtk = vtk_solution(vtk_path, tables) if os.path.exists(vtk_path) else None
    reason, values = stale_reason(dumped, tables, vtk)
    if not reason:
        return Solution(values, dumped, np.zeros(tables.node_count)), ""
    if vtk is None:
        raise InputError("%s, and there is no results.vtk to use instead" % reason)
    return vtk, "%s; using %s (%s)" % (reason, vtk_path, vtk.digits())


def read_groups_json(path, dim):
    """The "groups" list of poisson-prep's groups.json, after the checks
    every reader makes: readable JSON, format 1, and the tables' dimension."""
    try:
        with open(path) as f:
            doc = json.load(f)
    except (OSError, ValueError) as e:
        raise InputError("%s: cannot read (%s)" % (path, e))
    if not isinstance(doc, dict) or doc.get("format") != 1 or not isinstance(doc.get("groups"), list):
        raise InputError("%s: expected an object with \"format\": 1 and a \"groups\" list" % path)
    if doc.get("dimension") != dim:
        raise InputError("%s: dimension %r, but general.txt describes a %dD mesh"
                         % (path, doc.get("dimension"), dim))
    return doc["groups"]
