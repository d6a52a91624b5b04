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
import json
import os
import re
import sys
import warnings

import numpy as np

TABLES = ("general", "coordinates", "connectivity", "material", "source",
          "dirichlet_bc", "line_neumann_bc", "surf_neumann_bc", "line_robin_bc", "surf_robin_bc")
NEUMANN_TABLES = ("line_neumann_bc.txt", "surf_neumann_bc.txt")
# Convection (Robin) records: node ids, h, u_inf; D du/dn = -h (u - u_inf).
CONVECTION_TABLES = ("line_robin_bc.txt", "surf_robin_bc.txt")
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

# The solver checks the tables by its rules before it writes a result, and
# a result newer than the tables is theirs. What is checked here is only
# what would make the scripts crash or answer wrongly without a word: a
# table that does not read as numbers, or not in the shape general.txt
# gives it; the solver says what is wrong with it.

def parse_numbers(raw, dtype=float):
    """The whitespace-separated numbers of raw (bytes) as a flat array of
    dtype (np.int64: whole numbers written without a point), parsed in C;
    None when raw holds anything else, or a float that is not finite."""
    if not raw.strip():
        return np.empty(0, dtype=dtype)  # fromstring would read blanks alone as one number
    try:
        # As errors: fromstring only warns where it stops reading.
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            data = np.fromstring(raw, dtype=dtype, sep=" ")
    except (ValueError, DeprecationWarning):
        return None
    if dtype is float and not np.isfinite(data).all():
        return None
    return data


def read_numbers(path):
    """The numbers of a file, for files that are not tables (solution.txt)."""
    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise InputError("%s: cannot read (%s)" % (path, e.strerror))
    data = parse_numbers(raw)
    if data is None:
        raise InputError("%s: holds something that is not a finite number" % path)
    return data


class Tables:
    """The tables of one input folder; with mesh_only, general.txt,
    coordinates.txt and connectivity.txt alone (what locating points
    needs). Ids are int64 arrays, values float arrays, one row per record:
      coords (nodes x dim), elements (elements x dim+1), material, source;
      dirichlet_nodes, dirichlet_values;
      neumann[table] = (node ids, values) for NEUMANN_TABLES;
      convection[table] = (node ids, h, u_inf) for CONVECTION_TABLES;
    a table without records has no rows."""

    def __init__(self, folder, mesh_only=False):
        self.folder = folder
        if not os.path.isdir(folder):
            raise InputError("%s: not a folder" % folder)
        g = self.numbers("general")
        # Lines 8 and 9 (convection records) may be missing: 0.
        if g is None or not 7 <= len(g) <= 9 or (g != np.round(g)).any() or (g < 0).any() \
                or g[0] not in (5, 10):
            raise self.unlike("general")
        g = np.concatenate([g, np.zeros(9 - len(g))]).astype(np.int64)
        self.dim = 2 if g[0] == 5 else 3
        self.node_count, self.element_count = int(g[1]), int(g[2])
        self.coords = self.table("coordinates", self.node_count, self.dim)
        self.elements = self.ids("connectivity", self.element_count, self.dim + 1)
        if mesh_only:
            return
        self.material = self.table("material", self.element_count, 1)[:, 0]
        self.source = self.table("source", self.element_count, 1)[:, 0]
        dirichlet = self.table("dirichlet_bc", int(g[3] + g[4]), 2)
        self.dirichlet_nodes = self.node_column(dirichlet[:, :1], "dirichlet_bc")[:, 0]
        self.dirichlet_values = dirichlet[:, 1]
        # Edge records belong to triangle meshes, face records to tetrahedra.
        if (g[5] if self.dim == 3 else g[6]) or (g[7] if self.dim == 3 else g[8]):
            raise self.unlike("general")
        self.neumann, self.convection = {}, {}
        for (name, count), nodes in zip((("line_neumann_bc", g[5]), ("surf_neumann_bc", g[6])), (2, 3)):
            data = self.table(name, int(count), nodes + 1)
            self.neumann[name + ".txt"] = (self.node_column(data[:, :nodes], name), data[:, nodes])
        for (name, count), nodes in zip((("line_robin_bc", g[7]), ("surf_robin_bc", g[8])), (2, 3)):
            data = self.table(name, int(count), nodes + 2)
            self.convection[name + ".txt"] = (self.node_column(data[:, :nodes], name), data[:, nodes],
                                              data[:, nodes + 1])

    def path(self, name):
        """The file of table `name` (without .txt) in this folder."""
        return os.path.join(self.folder, name + ".txt")

    def unlike(self, name, what="does not read as general.txt describes it"):
        """The refusal of table `name`: the solver, run on the folder, says why."""
        return InputError("%s: %s; run the solver on %s to see what is wrong" % (self.path(name), what, self.folder))

    def numbers(self, name, dtype=float):
        """parse_numbers() of table `name`'s file; None when it cannot be read."""
        if not os.path.exists(self.path(name)):
            raise self.unlike(name, "missing")
        try:
            with open(self.path(name), "rb") as f:
                raw = f.read()
        except OSError:
            return None
        return parse_numbers(raw, dtype)

    def table(self, name, rows, width, dtype=float):
        """Table `name` as `rows` rows of `width` numbers; a table without
        records (rows 0) is not read: the solver takes it as empty."""
        if rows == 0:
            return np.empty((0, width), dtype=dtype)
        data = self.numbers(name, dtype)
        if data is None and dtype is not float:
            data = self.numbers(name)  # ids may be written as 3.0
        if data is None or len(data) != rows * width:
            raise self.unlike(name)
        return data.reshape(rows, width)

    def node_column(self, data, name):
        """Columns of node ids of table `name` as int64, each a whole number below node_count."""
        ids = data.astype(np.int64)
        if len(ids) and ((ids != data).any() or ids.min() < 0 or ids.max() >= self.node_count):
            raise self.unlike(name)
        return ids

    def ids(self, name, rows, width):
        """Table `name` of node ids."""
        return self.node_column(self.table(name, rows, width, np.int64), name)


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
    values = read_numbers(path)
    if len(values) != node_count:
        raise InputError("%s: %d values, but the mesh has %d nodes" % (path, len(values), node_count))
    return values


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
