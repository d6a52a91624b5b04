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
import itertools
import json
import math
import mmap
import multiprocessing
import os
import re
import sys
import warnings
import zlib

import numpy as np

# The input tables, as the solver's table registry lists them
# (FEM_library/io/input_table_registry.cpp, in its order; a test compares the
# two): file stem, role, the general.txt lines (0-based) whose sum is its row
# count, the mesh dimension of a boundary table (0 for the others), its node
# id columns ("element": an element's nodes) and its value columns.
INPUT_TABLES = (
    ("general", "general", (), 0, 0, 0),
    ("connectivity", "mesh", (2,), 0, "element", 0),
    ("coordinates", "mesh", (1,), 0, 0, 0),
    ("dirichlet_bc", "dirichlet", (3, 4), 0, 1, 1),
    ("material", "mesh", (2,), 0, 0, 1),
    ("source", "mesh", (2,), 0, 0, 1),
    ("line_neumann_bc", "flux", (5,), 2, 2, 1),
    ("surf_neumann_bc", "flux", (6,), 3, 3, 1),
    # Convection (Robin) records: node ids, h, u_inf; D du/dn = -h (u - u_inf).
    ("line_robin_bc", "convection", (7,), 2, 2, 2),
    ("surf_robin_bc", "convection", (8,), 3, 3, 2),
    # Radiation records: node ids, emissivity, u_inf; eps sigma (T^4 - T_inf^4)
    # lost, T = u + the folder's temperature_unit.txt offset (0 or 273.15).
    ("line_radiation_bc", "radiation", (9,), 2, 2, 2),
    ("surf_radiation_bc", "radiation", (10,), 3, 3, 2),
)
TABLES = tuple(t[0] for t in INPUT_TABLES)
BOUNDARY_TABLES = tuple(t for t in INPUT_TABLES if t[3])
NEUMANN_TABLES = tuple(t[0] + ".txt" for t in BOUNDARY_TABLES if t[1] == "flux")
CONVECTION_TABLES = tuple(t[0] + ".txt" for t in BOUNDARY_TABLES if t[1] == "convection")
RADIATION_TABLES = tuple(t[0] + ".txt" for t in BOUNDARY_TABLES if t[1] == "radiation")
STEFAN_BOLTZMANN = 5.670374419e-8


ElementKind = collections.namedtuple("ElementKind", "code dim order nodes vertices facet_nodes edges pieces")
ElementKind.__doc__ = """One element kind, by its general.txt type code (VTK's cell type):
dim, polynomial order, nodes per element, of which vertices (listed
first), nodes per boundary facet (a record's node columns), the vertex
pairs of the edge nodes in their order (VTK's), and pieces: the linear
simplices, by local node, that a drawing splits the element into."""
# Edge nodes in VTK's order: (0,1), (1,2), (2,0), then (0,3), (1,3), (2,3).
P2_EDGES = ((0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3))
ELEMENT_KINDS = {
    5: ElementKind(5, 2, 1, 3, 3, 2, (), ((0, 1, 2),)),
    10: ElementKind(10, 3, 1, 4, 4, 3, (), ((0, 1, 2, 3),)),
    # Four triangles: one at each vertex, one of the edge nodes.
    22: ElementKind(22, 2, 2, 6, 3, 3, P2_EDGES[:3], ((0, 3, 5), (3, 1, 4), (5, 4, 2), (3, 4, 5))),
    # Eight tetrahedra: one at each vertex, four round the diagonal of the
    # inner octahedron from edge node (2,0) to edge node (1,3).
    24: ElementKind(24, 3, 2, 10, 4, 6, P2_EDGES,
                    ((0, 4, 6, 7), (4, 1, 5, 8), (6, 5, 2, 9), (7, 8, 9, 3),
                     (6, 8, 4, 5), (6, 8, 5, 9), (6, 8, 9, 7), (6, 8, 7, 4))),
}
ROUND6 = 5e-6  # half a unit of the sixth significant digit, relative to the value written, at most
BIG_TABLE = 8 << 20  # bytes from which a table is parsed by a process of its own, beside the others


class InputError(Exception):
    """Bad or inconsistent input; the message names the file and row."""


class Background:
    """function(*args) run in a forked child process, beside this one: the
    child sees this process's memory as it was at the fork, without a copy
    (a big mesh's arrays), and pickles the value back through a pipe, so
    the value should be small (or written into shared memory, see
    Table). result() waits for it, or raises what the function raised.
    Where no process can be forked, the function runs at once."""

    def __init__(self, function, *args):
        self.process = None
        try:
            context = multiprocessing.get_context("fork")
            self.receiver, sender = context.Pipe(duplex=False)
            self.process = context.Process(target=self._run, args=(sender, function, args), daemon=True)
            self.process.start()
            sender.close()
        except (OSError, ValueError):
            self.process = None
            try:
                self.answer = (True, function(*args))
            except Exception as e:
                self.answer = (False, e)

    @staticmethod
    def _run(sender, function, args):
        try:
            answer = (True, function(*args))
        except Exception as e:
            answer = (False, e)
        sender.send(answer)
        sender.close()
        # Straight out: no flushing of standard streams whose lock another
        # thread of the parent (a progress timer) may have held at the fork.
        os._exit(0)

    def result(self):
        if self.process is not None:
            try:
                self.answer = self.receiver.recv()
            except EOFError:
                self.answer = (False, RuntimeError("a worker process ended without an answer (status %s)"
                                                   % self.process.exitcode))
            finally:
                self.process.join()
                self.receiver.close()
                self.process = None
        ok, value = self.answer
        if not ok:
            raise value
        return value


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


# ---------------------------------------------------------------- running a tool

class OutputError(Exception):
    """Standard output did not take what was written to it; not an
    InputError, so that a tool's own handling of those lets it through to
    run_tool."""


class GuardedOutput:
    """A text stream whose write errors are OutputErrors: a full disk or a
    closed pipe is then told apart from the tool's other OSErrors."""

    def __init__(self, stream):
        self.stream = stream

    def write(self, text):
        try:
            return self.stream.write(text)
        except OSError as e:
            raise OutputError("cannot write standard output (%s)" % (e.strerror or e))

    def flush(self):
        try:
            self.stream.flush()
        except OSError as e:
            raise OutputError("cannot write standard output (%s)" % (e.strerror or e))

    def __getattr__(self, name):
        return getattr(self.stream, name)


def run_tool(main, argv, prog):
    """The exit status of main(argv) (None: 0), every failure turned into one
    line "PROG: reason" on standard error: a refusal of the data
    (InputError), an output that did not take the text (a full disk, a
    closed pipe: also at the last flush), a file the system refused, no
    memory, an interruption, and what else was raised, without a traceback.
    Warnings (numpy's on overflow, say) are one line each, without the
    source line they would quote."""
    def one_line(message, category, filename, lineno, file=None, line=None):
        text = (str(message).splitlines() or [category.__name__])[0]
        _say("%s: warning: %s" % (prog, text))

    warnings.showwarning = one_line
    stdout = sys.stdout
    sys.stdout = GuardedOutput(stdout)
    try:
        try:
            status = main(argv)
        except SystemExit as e:  # argparse, and sys.exit(status or message)
            status = e.code
            if isinstance(status, str):
                _say(status)
                status = 1
        status = 0 if status is None else status
        sys.stdout.flush()
    except OutputError as e:
        status = _fail(prog, e)
        # What the buffer still holds would fail again at the interpreter's
        # own flush, with a message of its own.
        _discard_output()
    except InputError as e:
        status = _fail(prog, e)
    except KeyboardInterrupt:
        status = _fail(prog, "interrupted", 130)
    except MemoryError:
        status = _fail(prog, "out of memory (a smaller request, or a machine with more memory, needs less)")
    except OSError as e:
        where = " %s:" % e.filename if e.filename else ""
        status = _fail(prog, "cannot go on:%s %s" % (where, e.strerror or e))
    except Exception as e:
        status = _fail(prog, "internal error (%s: %s)" % (type(e).__name__, (str(e).splitlines() or [""])[0]))
    finally:
        sys.stdout = stdout
    return status


def _say(text):
    try:
        print(text, file=sys.stderr, flush=True)
    except OSError:
        pass  # nowhere left to tell it; the status still does


def _fail(prog, reason, status=1):
    _say("%s: %s" % (prog, reason))
    return status


def _discard_output():
    try:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.__stdout__.fileno())
        os.close(devnull)
    except (OSError, ValueError, AttributeError):
        pass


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
    if not raw or raw.isspace():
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


BYTE_ORDER_MARK = b"\xef\xbb\xbf"  # which editors may put at the start of a UTF-8 file; the solver skips it


def table_bytes(path):
    """The text of a table file as the solver reads it: bytes, without a
    leading byte-order mark."""
    with open(path, "rb") as f:
        raw = f.read()
    return raw[len(BYTE_ORDER_MARK):] if raw.startswith(BYTE_ORDER_MARK) else raw


def parse_table(path, count, ids, out=None):
    """The `count` numbers (None: all) of the file at `path`: node ids as int64 when
    `ids` (whole numbers, "3" or "3.0"), else floats; written into `out`
    (True returned) when given. None when the file cannot be read or holds
    anything else."""
    try:
        raw = table_bytes(path)
    except OSError:
        return None
    data = parse_numbers(raw, np.int64 if ids else float)
    if data is None and ids:
        data = parse_numbers(raw)
        if data is not None:
            whole = data.astype(np.int64)
            data = whole if (whole == data).all() else None
    if data is None or count is not None and len(data) != count:
        return None
    if out is None:
        return data
    out[:] = data
    return True


class Table:
    """A table being read: a big one by a process of its own, which parses
    it into memory shared with this process, a small one at once."""

    def __init__(self, path, rows, width, ids):
        self.shape, self.dtype = (rows, width), np.int64 if ids else np.float64
        self.child, self.data = None, np.empty(0, self.dtype)
        if rows == 0:  # a table without records: the solver takes it as empty, whatever it holds
            return
        if os.path.getsize(path) < BIG_TABLE:
            self.data = parse_table(path, rows * width, ids)
            return
        self.buffer = mmap.mmap(-1, rows * width * 8)
        self.child = Background(parse_table, path, rows * width, ids, np.frombuffer(self.buffer, self.dtype))

    def result(self):
        """The rows, or None when the file does not hold them."""
        if self.child is not None:
            self.data = np.frombuffer(self.buffer, self.dtype) if self.child.result() else None
            self.child = None
        return None if self.data is None else self.data.reshape(self.shape)


def read_numbers(path):
    """The numbers of a file, for files read whole, without the shape of a
    table (solution.txt, material.txt for a plot's regions)."""
    try:
        raw = table_bytes(path)
    except OSError as e:
        raise InputError("%s: cannot read (%s)" % (path, e.strerror))
    data = parse_numbers(raw)
    if data is None:
        raise InputError("%s: holds something that is not a finite number" % path)
    return data


def general_counts(entries):
    """general.txt's eleven entries (int64) as the solver takes them from the
    file's numbers: at least 7, lines 8 and 9 (convection records) and 10
    and 11 (radiation records) 0 where missing, lines past the eleventh
    unread; whole and not negative, the type one of ELEMENT_KINDS. None
    otherwise."""
    if entries is None or len(entries) < 7:
        return None
    g = np.concatenate([entries[:11], np.zeros(max(11 - len(entries), 0))])
    if (g != np.round(g)).any() or (g < 0).any() or g[0] not in ELEMENT_KINDS:
        return None
    return g.astype(np.int64)


class Tables:
    """The tables of one input folder; with mesh_only, general.txt,
    coordinates.txt and connectivity.txt alone (what locating points
    needs). Ids are int64 arrays, values float arrays, one row per record:
      coords (nodes x dim), elements (elements x kind.nodes), material, source;
      dirichlet_nodes, dirichlet_values;
      neumann[table] = (node ids, values) for NEUMANN_TABLES;
      convection[table] = (node ids, h, u_inf) for CONVECTION_TABLES;
      radiation[table] = (node ids, emissivity, u_inf) for RADIATION_TABLES,
      kelvin_offset (0 without radiation);
    a table without records has no rows."""

    def __init__(self, folder, mesh_only=False):
        self.folder = folder
        if not os.path.isdir(folder):
            raise InputError("%s: not a folder" % folder)
        if not os.path.exists(self.path("general")):
            raise self.unlike("general", "missing")
        g = general_counts(parse_table(self.path("general"), None, False))
        if g is None:
            codes = [str(code) for code in ELEMENT_KINDS]
            raise self.unlike("general", "not 7 or more whole, non-negative counts with element type %s or %s"
                              % (", ".join(codes[:-1]), codes[-1]))
        self.kind = ELEMENT_KINDS[int(g[0])]
        self.dim = self.kind.dim
        self.node_count, self.element_count = int(g[1]), int(g[2])
        # Edge records belong to triangle meshes, face records to tetrahedra.
        if not mesh_only and any(g[i] for _, _, lines, boundary, _, _ in BOUNDARY_TABLES if boundary != self.dim
                                 for i in lines):
            raise self.unlike("general", "announces %s records for a %s mesh"
                              % (("edge", "tetrahedron") if self.dim == 3 else ("face", "triangle")))
        # (name, rows, columns, of which node ids), all read at once.
        nodes, facet = self.kind.nodes, self.kind.facet_nodes
        layout = [("coordinates", self.node_count, self.dim, 0), ("connectivity", self.element_count, nodes, nodes)]
        if not mesh_only:
            # The element values, the Dirichlet table, then the boundary tables,
            # whose node columns are the mesh kind's facet nodes (the other
            # dimension's table holds no records, checked above).
            for role in ("mesh", "dirichlet", "flux", "convection", "radiation"):
                layout += [(name, int(sum(g[i] for i in lines)), (facet if boundary else ids) + values,
                            facet if boundary else ids)
                           for name, kind, lines, boundary, ids, values in INPUT_TABLES
                           if kind == role and name not in ("connectivity", "coordinates")]
        for name, rows, _, _ in layout:
            if rows and not os.path.exists(self.path(name)):
                raise self.unlike(name, "missing")
        # Tables of ids only are read as integers; the others as floats,
        # their id columns checked to be whole numbers below.
        reading = [Table(self.path(name), rows, width, ids == width) for name, rows, width, ids in layout]
        data = {}
        for (name, _, width, ids), table in zip(layout, [t.result() for t in reading]):
            if table is None:
                raise self.unlike(name)
            data[name] = (self.node_column(table[:, :ids], name), table[:, ids:]) if ids else table
        self.coords = data["coordinates"]
        self.elements = data["connectivity"][0]
        if mesh_only:
            return
        self.material, self.source = data["material"][:, 0], data["source"][:, 0]
        self.dirichlet_nodes, self.dirichlet_values = data["dirichlet_bc"][0][:, 0], data["dirichlet_bc"][1][:, 0]
        self.neumann = {name: (data[name[:-4]][0], data[name[:-4]][1][:, 0]) for name in NEUMANN_TABLES}
        self.convection = {name: (data[name[:-4]][0], data[name[:-4]][1][:, 0], data[name[:-4]][1][:, 1])
                           for name in CONVECTION_TABLES}
        self.radiation = {name: (data[name[:-4]][0], data[name[:-4]][1][:, 0], data[name[:-4]][1][:, 1])
                          for name in RADIATION_TABLES}
        self.kelvin_offset = 0.0
        if any(len(self.radiation[name][0]) for name in RADIATION_TABLES):
            unit = parse_table(self.path("temperature_unit"), None, False) \
                if os.path.exists(self.path("temperature_unit")) else None
            if unit is None or len(unit) != 1 or unit[0] not in (0.0, 273.15):
                raise self.unlike("temperature_unit", "not the single value 0 or 273.15")
            self.kelvin_offset = float(unit[0])
        # D(u) curves: (u points, D points) per curve, and each element's
        # curve (-1: material.txt's constant), when the folder has them.
        self.curves, self.element_curve = [], None
        if os.path.exists(self.path("material_curves")) and os.path.exists(self.path("element_curves")):
            points = parse_table(self.path("material_curves"), None, False)
            chosen = parse_table(self.path("element_curves"), None, False)
            if points is None or len(points) % 3 or chosen is None or len(chosen) != self.element_count:
                raise self.unlike("material_curves")
            points = points.reshape(-1, 3)
            for c in range(int(points[:, 0].max()) + 1):
                mine = points[points[:, 0] == c]
                self.curves.append((mine[:, 1], mine[:, 2]))
            self.element_curve = chosen.astype(np.int64)
            if (self.element_curve >= len(self.curves)).any() or (self.element_curve < -1).any():
                raise self.unlike("element_curves")

    def diffusivity(self, u):
        """D of every element at the nodal field u: material.txt's, or its
        curve's at the element's mean nodal value (its centroid), constant
        beyond the curve's ends, as the solver takes it."""
        if self.element_curve is None:
            return self.material
        d = self.material.copy()
        for c, (points, values) in enumerate(self.curves):
            mine = self.element_curve == c
            d[mine] = np.interp(u[self.elements[mine]].mean(axis=1), points, values)
        return d

    def path(self, name):
        """The file of table `name` (without .txt) in this folder."""
        return os.path.join(self.folder, name + ".txt")

    def unlike(self, name, what="does not read as general.txt describes it"):
        """The refusal of table `name`: the solver, run on the folder, says why."""
        return InputError("%s: %s; run the solver on %s to see what is wrong" % (self.path(name), what, self.folder))

    def node_column(self, data, name):
        """Columns of node ids of table `name` as int64, each a whole number below node_count."""
        ids = data if data.dtype == np.int64 else data.astype(np.int64)
        if len(ids) and ((ids is not data and (ids != data).any()) or ids.min() < 0 or ids.max() >= self.node_count):
            raise self.unlike(name)
        return ids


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


def sorted_corners(elements):
    """The columns of `elements` (3 or 4) with each row sorted ascending, as
    contiguous arrays: compare-exchanges on whole columns, many times
    faster than np.sort of short rows."""
    c = list(np.ascontiguousarray(elements.T))
    network = [(0, 1), (1, 2), (0, 1)] if len(c) == 3 else [(0, 1), (2, 3), (0, 2), (1, 3), (1, 2)]
    for i, j in network:
        low = np.minimum(c[i], c[j])
        np.maximum(c[i], c[j], out=c[j])
        c[i] = low
    return c


def boundary_facets(elements, node_count, coords=None):
    """Boundary(facets, keys, outward) of a mesh of triangles (3 columns)
    or tetrahedra (4): the edges of exactly one triangle, or the faces of
    exactly one tetrahedron. node_count bounds the node ids. With coords
    (one row per node; 2D meshes use the first two columns), also the
    facets oriented outward, as a plot shades the surface; without them the
    cheaper search that only needs the keys."""
    # Keys are products of ids: in the ids' own type, 32-bit ids above
    # 46341 would overflow them.
    elements = np.asarray(elements, dtype=np.int64)
    k = elements.shape[1]
    local = LOCAL_FACETS[k]
    m = len(elements)
    # Sorted corners give each facet's nodes in ascending order.
    corners = sorted_corners(elements)
    n = max(int(node_count), 1)
    if n ** (k - 1) >= 2 ** 63:
        # Ids too large for one int64 key: the rows' bytes are the keys.
        facets = np.concatenate([np.stack([corners[c] for c in f], axis=1) for f in local])
        keys, first, counts = np.unique(facet_keys(facets, n), return_index=True, return_counts=True)
        first, keys = first[counts == 1], keys[counts == 1]
        facets = facets[first]
    else:
        # One int64 key per facet, written straight from the columns.
        keys = np.empty(len(local) * m, dtype=np.int64)
        for f, nodes in enumerate(local):
            key = keys[f * m:(f + 1) * m]
            np.multiply(corners[nodes[0]], n, out=key)
            for c in nodes[1:-1]:
                key += corners[c]
                key *= n
            key += corners[nodes[-1]]
        if coords is None:
            # The keys alone, sorted; a facet is on the boundary when its
            # key differs from both neighbours'. Timsort, which uses the
            # order a mesh generator's numbering leaves: 4 times faster than
            # quicksort on a structured cube, 1.2 times on a Gmsh block, 1.3
            # times slower on a shuffled numbering.
            keys.sort(kind="stable")
            alone = np.ones(len(keys), bool)
            same = keys[1:] == keys[:-1]
            alone[1:] &= ~same
            alone[:-1] &= ~same
            keys = keys[alone]
        else:
            keys, first, counts = np.unique(keys, return_index=True, return_counts=True)
            first, keys = first[counts == 1], keys[counts == 1]
        # The nodes read back out of the keys.
        facets = np.empty((len(keys), k - 1), dtype=np.int64)
        rest = keys.copy()
        for c in range(k - 2, -1, -1):
            rest, facets[:, c] = np.divmod(rest, n)
    outward = None
    if coords is not None:
        # The corner of the element that the facet leaves out lies inside.
        inner = np.stack(corners, axis=1)[first % m, np.array(OPPOSITE[k])[first // m]]
        p = coords[:, :k - 1]
        a = p[facets[:, 0]]
        if k == 3:
            e, f = p[facets[:, 1]] - a, p[inner] - a
            wrong = e[:, 0] * f[:, 1] - e[:, 1] * f[:, 0] < 0
        else:
            wrong = np.einsum("ij,ij->i", np.cross(p[facets[:, 1]] - a, p[facets[:, 2]] - a), p[inner] - a) > 0
        outward = facets.copy()
        outward[wrong] = outward[wrong][:, [1, 0, *range(2, k - 1)]]
    return Boundary(facets, keys, outward)


def element_volumes(coords, elements):
    """Areas (triangles) or volumes (tetrahedra), unsigned."""
    p = coords[elements]
    e = p[:, 1:, :] - p[:, :1, :]
    if coords.shape[1] == 2:
        return 0.5 * np.abs(e[:, 0, 0] * e[:, 1, 1] - e[:, 0, 1] * e[:, 1, 0])
    return np.abs(np.einsum("ij,ij->i", e[:, 0], np.cross(e[:, 1], e[:, 2]))) / 6.0


# ---------------------------------------------------------------- quadratic elements

# Isoparametric P2 simplices. Reference coordinates xi_i = lambda_i (i <
# dim), lambda_dim = 1 - sum xi, as the solver's kernel takes them, and its
# rules: degree 2 on a straight-sided element (exact for its stiffness and
# load), degree 5 on a curved one (an edge node off its chord's midpoint);
# boundary pieces always by degree 5. Points are barycentric, weights sum
# to the reference measure (1/2, 1/6; 1 for an edge).

def _orbit(dim, a):
    """The points (a, ..., a, 1 - dim a), the odd entry in each position."""
    points = np.full((dim + 1, dim + 1), a)
    np.fill_diagonal(points, 1.0 - dim * a)
    return points


def _rules():
    q, x = math.sqrt(15.0), 0.5 * math.sqrt(0.6)
    edge = (np.array([[0.5 + x, 0.5 - x], [0.5, 0.5], [0.5 - x, 0.5 + x]]), np.array([5, 8, 5]) / 18.0)
    triangle_2 = (_orbit(2, 1.0 / 6.0), np.full(3, 1.0 / 6.0))
    triangle_5 = (np.vstack([[[1 / 3.0] * 3], _orbit(2, (6 - q) / 21), _orbit(2, (6 + q) / 21)]),
                  np.concatenate([[9.0 / 80.0], np.full(3, (155 - q) / 2400), np.full(3, (155 + q) / 2400)]))
    tetrahedron_2 = (_orbit(3, (5.0 - math.sqrt(5.0)) / 20.0), np.full(4, 1.0 / 24.0))
    b = 0.045503704125649649492
    pairs = [np.where(np.isin(np.arange(4), ij), b, 0.5 - b) for ij in itertools.combinations(range(4), 2)]
    tetrahedron_5 = (np.vstack([_orbit(3, 0.092735250310891226402), _orbit(3, 0.31088591926330060980), pairs]),
                     np.concatenate([np.full(4, 0.012248840519393658257), np.full(4, 0.018781320953002641800),
                                     np.full(6, 0.007091003462846911073)]))
    return {(2, False): triangle_2, (2, True): triangle_5, (3, False): tetrahedron_2, (3, True): tetrahedron_5,
            "edge": edge, "face": triangle_5}


P2_RULES = _rules()


def p2_shape(lam):
    """N_j at barycentric points lam (..., dim + 1): (..., nodes)."""
    v = lam.shape[-1]
    edges = P2_EDGES[:v * (v - 1) // 2]
    return np.concatenate([lam * (2 * lam - 1), np.stack([4 * lam[..., a] * lam[..., b] for a, b in edges], -1)],
                          -1)


def p2_derivatives(lam):
    """dN_j / dxi_i at barycentric points lam (..., dim + 1): (..., dim, nodes)."""
    v = lam.shape[-1]
    dim, edges = v - 1, P2_EDGES[:v * (v - 1) // 2]
    by_lambda = np.zeros(lam.shape + (v + len(edges),))  # dN_j / dlambda_a, the lambdas taken apart
    for a in range(v):
        by_lambda[..., a, a] = 4 * lam[..., a] - 1
    for e, (a, b) in enumerate(edges):
        by_lambda[..., a, v + e] = 4 * lam[..., b]
        by_lambda[..., b, v + e] = 4 * lam[..., a]
    return by_lambda[..., :dim, :] - by_lambda[..., dim:, :]


def p2_curved(points, kind):
    """Per element (points: elements x nodes x space) whether an edge node
    lies off its chord's midpoint by more than rounding, as the solver tells it."""
    ends = np.array(kind.edges)
    a, b = points[:, ends[:, 0]], points[:, ends[:, 1]]
    size = np.abs(b - a).max(axis=(1, 2))
    off = np.abs(points[:, kind.vertices:] - 0.5 * (a + b)).max(axis=(1, 2))
    return off > 1e-12 * size


P2_CHUNK = 20000  # elements at once: bounds the (element, point, node) arrays


def p2_element_terms(coords, elements, kind, diffusivity=None):
    """(volumes, moments, K) of P2 elements: volume (area), the integrals of
    each N_j (elements x nodes) and, with diffusivity (one per element),
    the stiffness matrices D grad N_i . grad N_j (elements x nodes x
    nodes; else None), unsigned, by the solver's rules."""
    m, n = len(elements), kind.nodes
    volumes, moments = np.empty(m), np.empty((m, n))
    stiffness = np.empty((m, n, n)) if diffusivity is not None else None
    for start in range(0, m, P2_CHUNK):
        rows = np.arange(start, min(start + P2_CHUNK, m))
        points = coords[elements[rows]]
        curved = p2_curved(points, kind)
        for bent in (False, True):
            at = rows[curved == bent]
            if not len(at):
                continue
            lam, w = P2_RULES[(kind.dim, bent)]
            dn = p2_derivatives(lam)
            jac = np.einsum("gin,mnk->mgik", dn, points[curved == bent])
            det = np.abs(np.linalg.det(jac))
            volumes[at] = det @ w
            moments[at] = np.einsum("mg,gn->mn", det * w, p2_shape(lam))
            if stiffness is not None:
                grad = np.linalg.solve(jac, np.broadcast_to(dn, jac.shape[:2] + dn.shape[1:]))
                stiffness[at] = np.einsum("mg,mgkn,mgkl->mnl", det * w * diffusivity[at, None], grad, grad)
    return volumes, moments, stiffness


def p2_facet_terms(coords, facets):
    """(measures, loads, masses) of P2 boundary pieces, 3-node edges or
    6-node faces: their length or area, the integrals of N_i (pieces x
    nodes) and of N_i N_j (pieces x nodes x nodes)."""
    lam, w = P2_RULES["edge" if facets.shape[1] == 3 else "face"]
    shape = p2_shape(lam)
    jac = np.einsum("gin,mnk->mgik", p2_derivatives(lam), coords[facets])
    if facets.shape[1] == 3:
        factor = np.linalg.norm(jac[:, :, 0, :], axis=-1)
    else:
        factor = np.linalg.norm(np.cross(jac[:, :, 0, :], jac[:, :, 1, :]), axis=-1)
    weight = factor * w
    return weight.sum(axis=1), weight @ shape, np.einsum("mg,gi,gj->mij", weight, shape, shape)


def p2_full_facets(elements, kind, facets, node_count):
    """The boundary pieces of vertex facets (rows of dim vertices) as
    records list them: the vertices, then the edge nodes of (0,1) (,
    (1,2), (2,0)), found in the elements' edges."""
    n = max(int(node_count), 1)
    ends = np.array(kind.edges)
    a, b = elements[:, ends[:, 0]].ravel(), elements[:, ends[:, 1]].ravel()
    keys, first = np.unique(np.minimum(a, b) * n + np.maximum(a, b), return_index=True)
    middle = elements[:, kind.vertices:].ravel()[first]
    k = facets.shape[1]
    pairs = [(0, 1)] if k == 2 else [(0, 1), (1, 2), (2, 0)]
    columns = [facets[:, c] for c in range(k)]
    for i, j in pairs:
        p, q = facets[:, i], facets[:, j]
        columns.append(middle[np.searchsorted(keys, np.minimum(p, q) * n + np.maximum(p, q))])
    return np.stack(columns, axis=1) if len(facets) else np.empty((0, k + len(pairs)), dtype=np.int64)


def linear_pieces(cells):
    """(pieces, parent) of cells (rows of node ids) whose node count names
    a kind: each cell split into its kind's linear simplices, and the cell
    each piece comes from; linear cells come back as they are."""
    kind = next((k for k in ELEMENT_KINDS.values() if k.nodes == cells.shape[1] and k.order == 2), None)
    if kind is None:
        return cells, np.arange(len(cells))
    pieces = np.array(kind.pieces)
    split = cells[:, pieces].reshape(-1, pieces.shape[1])
    return split, np.repeat(np.arange(len(cells)), len(pieces))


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


def parse_vtk(path):
    """(point count, points, Ux, doubles) of a legacy ASCII VTK file
    written by the solver, as read_vtk checks them: the points (a flat
    array) and Ux each parsed, or the InputError their parse gave, for
    read_vtk to raise in its order. Only these two sections are parsed:
    the cells, the bulk of the file, are skipped."""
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

    def section(match, count, label):
        try:
            return _numbers(raw, match.end(), _section_end(raw, match.end()), count, path, label)
        except InputError as e:
            return e

    return n, section(points, 3 * n, "POINTS"), section(scalars, n, "SCALARS Ux"), scalars.group(1) == b"double"


def read_vtk(path, tables, parsed=None):
    """(Ux, doubles): the point field of a legacy ASCII VTK file written by
    the solver, after checking that its points are this folder's nodes, and
    whether it was written as "double" (every digit) rather than "float"
    (6 significant digits). parsed: parse_vtk(path), when already done."""
    n, xyz, values, doubles = parsed or parse_vtk(path)
    if n != tables.node_count:
        raise InputError("%s: %d points, but %s has %d nodes"
                         % (path, n, tables.path("coordinates"), tables.node_count))
    if isinstance(xyz, InputError):
        raise xyz
    xyz = xyz.reshape(n, 3)[:, :tables.dim]
    scale = max(np.abs(tables.coords).max(), 1e-300)
    off = np.abs(xyz - tables.coords).max(axis=1) > 1e-5 * scale
    if off.any():
        k = int(np.nonzero(off)[0][0])
        raise InputError("%s: point %d is at %s, node %d at %s: not this folder's result"
                         % (path, k, " ".join("%.6g" % v for v in xyz[k]), k,
                            " ".join("%.6g" % v for v in tables.coords[k])))
    if isinstance(values, InputError):
        raise values
    if not np.isfinite(values).all():
        k = int(np.nonzero(~np.isfinite(values))[0][0])
        raise InputError("%s: Ux of node %d is %s" % (path, k, values[k]))
    return values, doubles


def read_solution_text(path, node_count, parsed=None):
    """One value a line, one line per node; parsed: read_numbers(path),
    when already done."""
    values = read_numbers(path) if parsed is None else parsed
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


def parse_solutions(folder):
    """What choose_solution parses, which needs no table, so that it can
    run beside the reading of the tables (in a Background): {file name:
    parse_vtk() of results.vtk or read_numbers() of solution.txt, or the
    InputError raised} for each of the two that exists."""
    parsed = {}
    for name, parse in (("results.vtk", parse_vtk), ("solution.txt", read_numbers)):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            try:
                parsed[name] = parse(path)
            except InputError as e:
                parsed[name] = e
    return parsed


def _parsed(parsed, path):
    """parsed's entry for the file at path (None: not parsed); raises the error it holds."""
    got = (parsed or {}).get(os.path.basename(path))
    if isinstance(got, InputError):
        raise got
    return got


def vtk_solution(path, tables, parsed=None):
    if not os.path.exists(path):
        raise InputError("%s: missing; solve the folder first" % path)
    values, doubles = read_vtk(path, tables, _parsed(parsed, path))
    return Solution(values, path, np.zeros(len(values)) if doubles else ROUND6 * np.abs(values))


# ---------------------------------------------------------------- result stamps

STAMP = "results.stamp"


def file_digest(path):
    """(bytes, CRC-32) of the file at path, as the solvers' stamps give
    them; None when it cannot be read."""
    crc, size = 0, 0
    try:
        with open(path, "rb") as f:
            while True:
                chunk = f.read(1 << 24)
                if not chunk:
                    break
                crc, size = zlib.crc32(chunk, crc), size + len(chunk)
    except OSError:
        return None
    return size, crc


class Stamp:
    """FOLDER/results.stamp, written by both solvers beside their results:
    the digest of every table as the solve read it (None: absent), whether
    the solve passed its checks (failure: its warning, "" when it did) and
    the digest of each result file it wrote."""

    def __init__(self, folder):
        self.folder, self.path = folder, os.path.join(folder, STAMP)
        self.tables, self.results, self.failure = {}, {}, None
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except OSError as e:
            raise InputError("%s: cannot read (%s)" % (self.path, e.strerror))
        if not lines or lines[0] != "poisson results stamp 1":
            raise self.unlike()
        for line in lines[1:]:
            words = line.split(" ")
            if words[:2] == ["solve", "passed"] and len(words) == 2:
                self.failure = ""
            elif words[:2] == ["solve", "failed"]:
                self.failure = line[len("solve failed "):] or "no reason given"
            elif words[0] == "table" and len(words) == 3 and words[2] == "absent":
                self.tables[words[1]] = None
            elif words[0] in ("table", "result") and len(words) == 4 and words[2].isdigit() \
                    and re.fullmatch("[0-9a-f]{8}", words[3]):
                (self.tables if words[0] == "table" else self.results)[words[1]] = (int(words[2]),
                                                                                     int(words[3], 16))
            else:
                raise self.unlike()
        if self.failure is None:
            raise self.unlike()

    def unlike(self):
        return InputError("%s: not a stamp the solvers write; solve %s again" % (self.path, self.folder))

    def describes(self, path):
        """Whether the file at path is the result this stamp was written for."""
        digest = self.results.get(os.path.basename(path))
        return digest is not None and os.path.getsize(path) == digest[0] and file_digest(path) == digest

    def changed_table(self):
        """The first table whose content differs from what the solve read, or None."""
        for name, digest in sorted(self.tables.items()):
            path = os.path.join(self.folder, name)
            now = file_digest(path) if os.path.exists(path) else None
            if now != digest:
                return path
        return None


def read_stamp(folder):
    """Stamp(folder), or None where the folder has no results.stamp."""
    return Stamp(folder) if os.path.exists(os.path.join(folder, STAMP)) else None


def stamp_problem(stamp, solution):
    """"" or why `solution` (a Solution of the folder's own result files)
    is not to be trusted by its folder's stamp: a file the stamp does not
    describe, a solve that failed its checks, tables that changed since."""
    if stamp is None:
        return ""
    if not stamp.describes(solution.path):
        return ("%s is not the result %s describes (edited, or written by a run that did not finish); solve %s "
                "again" % (solution.path, stamp.path, stamp.folder))
    if stamp.failure:
        return ("%s is the result of a solve that failed its checks (%s); it is not to be trusted: solve %s again "
                "as that advises" % (solution.path, stamp.failure, stamp.folder))
    changed = stamp.changed_table()
    if changed:
        return ("%s changed after the solve that wrote %s (it no longer holds what the solver read): its values "
                "are of other tables; solve %s again" % (changed, solution.path, stamp.folder))
    return ""


def newer_table(tables, path):
    """The first table changed after `path` was written, or None."""
    since = os.stat(path).st_mtime_ns
    for table in (tables.path(t) for t in TABLES):
        if os.path.exists(table) and os.stat(table).st_mtime_ns > since:
            return table
    return None


def stale_reason(dumped, tables, vtk, parsed=None):
    """Why `dumped` may not be the solution of the folder as it is now (""
    when it may be), and its values: it must be at least as new as
    results.vtk and every table, hold one finite value per node and round
    to results.vtk's values. parsed: as for choose_solution."""
    vtk_path = os.path.join(tables.folder, "results.vtk")
    newer = newer_table(tables, dumped)
    if newer is None and os.path.exists(vtk_path) and os.stat(vtk_path).st_mtime_ns > os.stat(dumped).st_mtime_ns:
        newer = vtk_path
    if newer is not None:
        return "%s is older than %s" % (dumped, newer), None
    try:
        values = read_solution_text(dumped, tables.node_count, _parsed(parsed, dumped))
    except InputError as e:
        return str(e), None
    if vtk is not None:
        off = np.abs(values - vtk.values) > vtk.rounding * (1 + 1e-9) + 1e-15 * np.abs(vtk.values)
        if off.any():
            k = int(np.nonzero(off)[0][0])
            return ("%s: node %d holds %.17g, which does not round to results.vtk's %.9g"
                    % (dumped, k, values[k], vtk.values[k])), None
    return "", values


def choose_solution(tables, parsed=None):
    """(Solution, note): FOLDER/solution.txt (17 digits, written by both
    solvers) when it is this folder's latest solution, else results.vtk
    with a note saying why solution.txt was passed over ("" when there is
    nothing to say). With a results.stamp its content digests decide: a
    result it does not describe, of a solve that failed its checks or of
    tables that changed since, is refused (InputError). Without one, the
    file times do, as they can: a table newer than the result is refused.
    parsed: what parse_solutions(folder) read, when it ran already; a file
    it has not parsed is parsed here."""
    vtk_path = os.path.join(tables.folder, "results.vtk")
    dumped = os.path.join(tables.folder, "solution.txt")
    stamp = read_stamp(tables.folder)
    reason = ""
    if os.path.exists(dumped):
        vtk = vtk_solution(vtk_path, tables, parsed) if os.path.exists(vtk_path) else None
        if stamp is not None and stamp.describes(dumped):
            values = read_solution_text(dumped, tables.node_count, _parsed(parsed, dumped))
            chosen = Solution(values, dumped, np.zeros(tables.node_count))
            problem = stamp_problem(stamp, chosen)
            if problem:
                raise InputError(problem)
            return chosen, ""
        if stamp is not None:
            reason = "%s is not the result %s describes" % (dumped, stamp.path)
        else:
            reason, values = stale_reason(dumped, tables, vtk, parsed)
            if not reason:
                return Solution(values, dumped, np.zeros(tables.node_count)), ""
        if vtk is None:
            raise InputError("%s, and there is no results.vtk to use instead" % reason)
        reason = "%s; using %s (%s)" % (reason, vtk_path, vtk.digits())
    else:
        vtk = vtk_solution(vtk_path, tables, parsed)
    if stamp is not None:
        problem = stamp_problem(stamp, vtk)
        if problem:
            raise InputError(problem)
        return vtk, reason
    # A table edited after the solve (a new h, say) leaves a mesh that
    # still fits the old values: without a stamp only the times can tell.
    newer = newer_table(tables, vtk_path)
    if newer is not None:
        raise InputError("%s is older than %s: its values may be of other tables; solve %s again"
                         % (vtk_path, newer, tables.folder))
    return vtk, reason


def last_listings(ids):
    """(each id once, the index of its last listing in ids): of a node
    listed twice in dirichlet_bc.txt, the last line holds."""
    unique, first_from_end = np.unique(ids[::-1], return_index=True)
    return unique, len(ids) - 1 - first_from_end


def dirichlet_problem(tables, u, rounding, origin):
    """"" or why the values u (from origin; rounding: each value's possible
    error) cannot be a solution of the folder's tables: a node whose value
    is not the one dirichlet_bc.txt prescribes. tables: read in full."""
    six = rounding.any()
    scale = max(np.abs(u).max(initial=0), np.abs(tables.dirichlet_values).max(initial=0), 1e-300)
    tolerance = 1e-5 if six else 1e-6
    nodes, last = last_listings(tables.dirichlet_nodes)
    off = np.nonzero(np.abs(u[nodes] - tables.dirichlet_values[last]) > tolerance * scale)[0]
    if not len(off):
        return ""
    k = int(last[off].min())  # the first line at fault
    node = int(tables.dirichlet_nodes[k])
    return ("%s: node %d holds %.9g, but dirichlet_bc.txt prescribes %.9g: not this folder's solution"
            % (origin, node, u[node], tables.dirichlet_values[k]))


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
