#!/usr/bin/python3
"""Draws the nodal field of a solver result file (results.vtk) into a PNG.

2D meshes: the field over the triangles (Gouraud shading), mesh edges on
request. 3D meshes: the field on the boundary surface, with the trace of
each cut plane on it, and one panel per plane cut (the mid-plane normal to
z unless told otherwise). Colour bar and the field's min and max in the
title; optional isolines; the outlines of regions of different diffusivity
or source when material.txt and source.txt lie beside the results file (2D:
over the field, 3D: on the cuts). Quadratic cells (6-node triangles,
10-node tetrahedra) are drawn as their linear pieces, 4 and 8 a cell.

usage: poisson-plot RESULTS.vtk [--out FILE.png] [--field Ux] [--label TEXT]
       [--unit TEXT] [--contours N] [--edges] [--no-regions] [--size 800x600]
       [--cut x|y|z|AXIS=POS]... [--view ELEV,AZIM] [--title TEXT]
       [--aspect equal|auto|N]

Runs without a display (Agg backend); needs Debian's python3-meshio,
python3-matplotlib and python3-numpy.
"""

import mmap
import os
import re
import sys
import time
import warnings
from concurrent.futures import ThreadPoolExecutor

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.tri as mtri  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.backend_bases import FigureCanvasBase  # noqa: E402
from matplotlib.collections import LineCollection, PolyCollection, TriMesh  # noqa: E402
from matplotlib.colors import Normalize  # noqa: E402
from matplotlib.ticker import FixedLocator, MaxNLocator, NullLocator  # noqa: E402
from matplotlib.transforms import Bbox  # noqa: E402
from mpl_toolkits.mplot3d import proj3d  # noqa: E402
from mpl_toolkits.mplot3d.art3d import Line3DCollection, Poly3DCollection  # noqa: E402

sys.dont_write_bytecode = True  # keep the source tree and bin/ free of __pycache__
# The module the scripts share lies beside this file, in the tree and where installed.
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from poisson_results import (ELEMENT_KINDS, InputError, Parser, boundary_facets, facet_keys,  # noqa: E402
                             linear_pieces, parse_numbers, read_numbers, run_tool)

DPI = 100
BIG = 200000  # cells from which the stages are announced on stderr
CHUNK = 1 << 15  # cells per block where a block at a time keeps the temporaries in cache
MAX_SIDE = 10000  # pixels; a 10000x10000 picture already takes 400 MB to render
MAX_CONTOURS = 100  # more isolines than that merge into a dark smear at any --size
MAX_CUTS = 8  # a 3x3 grid with the 3D view; more panels are too small to read
PROG = "plot.py"
# Region outlines: white with a dark rim, visible on every colour of the map
# (line colour and width, rim colour and width).
OUTLINE = ("white", 1.2, "black", 2.6)
# The cut planes' traces on the 3D view: dark with a white rim, unlike the
# region outlines, on every colour of the map too.
TRACE = ("black", 1.4, "white", 3.2)
# Mesh edges (--edges) and, fainter, the seams between boundary faces.
EDGES = dict(linewidths=0.3, edgecolors=(0, 0, 0, 0.5))
SEAMS = dict(linewidths=0.1, edgecolors=(0, 0, 0, 0.25))
TICK_SIZE = 10  # points, matplotlib's default; tick labels of every panel
DEFAULT_FIELD, DEFAULT_LABEL = "Ux", "u"  # the solver's array, and what it is
FLUX_FIELD = "|q|"  # drawn from results.h5


def finite(text):
    """float(text), refusing NaN and infinities, which draw nothing."""
    value = float(text)
    if not np.isfinite(value):
        raise ValueError(text)
    return value


def parse_args(argv):
    p = Parser(prog=PROG, description="Plot a results.vtk nodal field to a PNG.",
               epilog="3D meshes show the boundary surface, with the trace of each cut on it, and one panel per "
                      "plane cut; isolines and region outlines are drawn on the cuts.")
    p.add_argument("results", help="legacy VTK file written by the solver")
    p.add_argument("--out", help="PNG to write (default: beside the results file)")
    p.add_argument("--field", default=DEFAULT_FIELD,
                   help="point field to draw (default %s); '%s' draws the heat flux magnitude of results.h5 "
                        "beside the results file (per element, averaged to the nodes)" % (DEFAULT_FIELD, FLUX_FIELD))
    p.add_argument("--label", help="colour bar and title text for the field, e.g. 'T [°C]' "
                                   "(default: %s for %s, else the field's name)" % (DEFAULT_LABEL, DEFAULT_FIELD))
    p.add_argument("--unit", help="length unit of the coordinates, shown on the axes, e.g. m or mm")
    p.add_argument("--contours", type=int, default=0, metavar="N",
                   help="draw about N isolines at round values between the field's min and max, labelled")
    p.add_argument("--edges", action="store_true",
                   help="draw the mesh edges (3D: on the boundary surface, and where the cut meets the elements)")
    p.add_argument("--no-regions", action="store_true",
                   help="do not outline the regions of different diffusivity or source")
    p.add_argument("--size", default="800x600", help="image size in pixels, WxH")
    p.add_argument("--cut", action="append", metavar="AXIS[=POS]",
                   help="3D: a cut normal to AXIS (x, y or z), at coordinate POS (default: the mesh's "
                        "mid-plane normal to z); repeat it for more cuts, one panel each")
    p.add_argument("--view", metavar="ELEV,AZIM",
                   help="3D: viewing angles of the boundary panel in degrees (default 30,-60)")
    p.add_argument("--title", help="title text before the min/max")
    p.add_argument("--aspect", default="equal", metavar="equal|auto|N",
                   help="proportions of the drawing: equal (default, the part's own), auto (2D and cuts: fill "
                        "the panel; 3D: no side shorter than a third of the longest), or a number N: the "
                        "vertical axis stretched N times (a slender part's thickness made visible)")
    args = p.parse_args(argv)
    try:
        w, h = (int(v) for v in args.size.lower().split("x"))
        if not (100 <= w <= MAX_SIDE and 100 <= h <= MAX_SIDE):
            raise ValueError
    except ValueError:
        p.error("--size must be WIDTHxHEIGHT in pixels, from 100x100 to %dx%d" % (MAX_SIDE, MAX_SIDE))
    args.pixels = (w, h)
    if not 0 <= args.contours <= MAX_CONTOURS:
        p.error("--contours must be a count from 0 to %d" % MAX_CONTOURS)
    args.cut_given = args.cut is not None
    args.cuts = []
    for cut in args.cut or ["z"]:
        axis, _, position = cut.partition("=")
        if axis not in ("x", "y", "z"):
            p.error("--cut must be x, y or z, optionally with =POSITION (x=0.3)")
        try:
            args.cuts.append(("xyz".index(axis), finite(position) if position else None))
        except ValueError:
            p.error("--cut %s: %r is not a finite number" % (axis, position))
    if len(args.cuts) > MAX_CUTS:
        p.error("--cut given %d times; at most %d cuts fit beside the 3D view" % (len(args.cuts), MAX_CUTS))
    if args.view is not None:
        try:
            args.view = tuple(finite(v) for v in args.view.split(","))
            if len(args.view) != 2:
                raise ValueError
        except ValueError:
            p.error("--view must be ELEVATION,AZIMUTH in degrees, finite numbers, e.g. 20,-120")
    if args.aspect not in ("equal", "auto"):
        try:
            args.aspect = finite(args.aspect)
            if not args.aspect > 0:
                raise ValueError
        except ValueError:
            p.error("--aspect must be equal, auto or a positive number (the vertical stretch)")
    if args.out is None:
        args.out = os.path.splitext(args.results)[0] + ".png"
    # The picture's format follows the name's ending; without one, PNG.
    ending = os.path.splitext(args.out)[1][1:].lower()
    # .pgf needs a LaTeX installation, which nothing else here does.
    if ending and (ending not in FigureCanvasBase.get_supported_filetypes() or ending == "pgf"):
        p.error("--out %s: cannot write .%s pictures here; name a .png (or .svg, .pdf)" % (args.out, ending))
    args.format = ending or "png"
    return args


class Stages:
    """Says on stderr what a long run is doing; silent for small meshes."""

    def __init__(self):
        self.start = time.monotonic()
        self.on = False

    def say(self, text):
        if self.on:
            print("%s: %s (%.1f s)" % (PROG, text, time.monotonic() - self.start), file=sys.stderr, flush=True)


def cross(a, b):
    """Row-wise cross products of two n x 3 arrays."""
    return np.column_stack([a[:, 1] * b[:, 2] - a[:, 2] * b[:, 1], a[:, 2] * b[:, 0] - a[:, 0] * b[:, 2],
                            a[:, 0] * b[:, 1] - a[:, 1] * b[:, 0]])


def geometry_problem(points, cells):
    """Why the cells cannot be drawn ("" when they can): a node id beyond the
    points, or cells without area (triangles) or volume (tetrahedra), such as
    a file whose coordinates lost the digits that kept close nodes apart;
    those would draw a blank or torn picture."""
    if cells.size and (cells.min() < 0 or cells.max() >= len(points)):
        k = int(np.nonzero(((cells < 0) | (cells >= len(points))).any(axis=1))[0][0])
        return "cell %d refers to node %d, but there are %d points" % (
            k, cells[k][(cells[k] < 0) | (cells[k] >= len(points))][0], len(points))
    flat = np.empty(len(cells), bool)
    # A block of cells at a time, column by column: np.cross and norms over
    # all (cells, corners, 3) at once take several times as long on a big
    # mesh, much of it in fresh memory.
    for start in range(0, len(cells), CHUNK):
        part = cells[start:start + CHUNK]
        first = points[part[:, 0]]
        edges = [points[part[:, k]] - first for k in range(1, cells.shape[1])]
        if cells.shape[1] == 3:
            measure = np.sqrt((cross(edges[0], edges[1]) ** 2).sum(axis=1))
        else:
            measure = np.abs((edges[0] * cross(edges[1], edges[2])).sum(axis=1))
        # Relative to the cell's own size, as the longest edge from its first corner.
        size = np.sqrt(np.max([(e * e).sum(axis=1) for e in edges], axis=0))
        flat[start:start + CHUNK] = measure <= 1e-12 * size ** (cells.shape[1] - 1)
    if not flat.any():
        return ""
    k = int(np.nonzero(flat)[0][0])
    what = "area" if cells.shape[1] == 3 else "volume"
    return "%d of the %d cells %s no %s (first: cell %d, nodes %s at %s), as when too few digits merge " \
        "close nodes" % (flat.sum(), len(cells), "has" if flat.sum() == 1 else "have", what, k,
                         " ".join(map(str, cells[k])),
                         ", ".join(" ".join("%.6g" % c for c in points[n]) for n in cells[k]))


def output_problem(path):
    """Why the picture cannot be written to path ("" when it seems it can),
    asked before the drawing, which can take seconds."""
    folder = os.path.dirname(os.path.abspath(path))
    if os.path.isdir(path):
        return "cannot write %s: it is a folder" % path
    if not os.path.isdir(folder):
        return "cannot write %s: no folder %s" % (path, folder)
    if not os.access(folder, os.W_OK | os.X_OK):
        return "cannot write %s: the folder %s is not writable" % (path, folder)
    return ""


# Formats whose dense layers (the field, mesh edges) are embedded as
# pictures at twice the pixels, the rest (text, isolines, outlines) kept as
# lines.
VECTOR_FORMATS = ("svg", "svgz", "pdf", "eps", "ps")


def picture_dpi(fmt):
    """Dots per inch of the written picture: --size's pixels for a raster
    format, twice as fine for a vector format's embedded layers."""
    return 2 * DPI if fmt in VECTOR_FORMATS else DPI


def save(fig, path, fmt):
    """Writes the picture under a temporary name and renames it: a failed
    write leaves neither a partial file nor a damaged older picture. A pipe
    or device (/dev/stdout) is written to directly, never renamed over."""
    target = os.path.realpath(path)  # a link's file is replaced, not the link
    folder, name = os.path.split(target)
    temporary = os.path.join(folder, ".%s.%d.tmp" % (name, os.getpid()))
    try:
        if os.path.exists(path) and not os.path.isfile(path):
            temporary = None
            fig.savefig(path, dpi=picture_dpi(fmt), format=fmt)
        else:
            fig.savefig(temporary, dpi=picture_dpi(fmt), format=fmt)
            os.replace(temporary, target)
    except Exception as e:  # the file system's errors, or a format writer's own
        if temporary and os.path.exists(temporary):
            os.remove(temporary)
        reason = e.strerror if isinstance(e, OSError) and e.strerror else (str(e).splitlines() or [""])[0]
        sys.exit("%s: cannot write %s (%s)" % (PROG, path, reason or type(e).__name__))


# A keyword line of a legacy VTK file: the search jumps from newline to
# newline, where a pattern anchored with ^ would crawl through the numbers.
KEYWORD = re.compile(rb"\n([A-Z][A-Z_]*)\b([^\n]*)")
# VTK's cell type of triangles and of tetrahedra, linear and quadratic, by node count.
CELL_KINDS = {k.nodes: code for code, k in ELEMENT_KINDS.items()}
SOLID = {k.nodes for k in ELEMENT_KINDS.values() if k.dim == 3}  # node counts of tetrahedra
# The sections of the solver's results file, and whether numbers follow the keyword line.
SECTIONS = {b"DATASET": False, b"POINTS": True, b"CELLS": True, b"CELL_TYPES": True, b"POINT_DATA": False}


def read_results(path):
    """(points n x 3, tetrahedra, triangles, {point field name: values}) of a
    legacy VTK file; raises on a file that is not one. The results file the
    solver writes is parsed section by section in C (solver_layout);
    anything else goes to meshio, which reads every kind of VTK file but
    takes two to three times as long on a big mesh. Not poisson_results.read_vtk:
    a plot needs the cells and any point field (--field), and draws a
    results file on its own, without the tables of its folder that read_vtk
    checks it against."""
    with open(path, "rb") as f:
        try:
            # Mapped, not read: the file's pages as the system holds them,
            # without a copy in fresh memory.
            raw = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        except (ValueError, OSError):  # an empty file, a pipe
            raw = f.read()
        mesh = solver_layout(raw)
    del raw  # unmapped
    if mesh is None:
        import meshio  # only here: its import alone takes a tenth of a second
        # meshio.read() would print and exit on its own; the reader raises.
        read = meshio.vtk.read(path)

        def cells_of(kind):
            blocks = [c.data for c in read.cells if c.type == kind]
            return np.concatenate(blocks) if blocks else np.empty((0, 0), dtype=int)
        tets, tris = (next((c for c in map(cells_of, kinds) if c.size), cells_of(kinds[0]))
                      for kinds in (("tetra", "tetra10"), ("triangle", "triangle6")))
        mesh = np.asarray(read.points, dtype=float), tets, tris, dict(read.point_data)
    points, tets, tris, fields = mesh
    # Node ids as native int64 whatever meshio gives (32 bits, or big-endian
    # from a binary file), as every stage indexes with them.
    return points, tets.astype(np.int64, copy=False), tris.astype(np.int64, copy=False), fields


def flux_at_nodes(results, points, cells):
    """|q|, the heat flux magnitude the solver writes per element into
    results.h5 beside the results file, as the volume-weighted mean of the
    elements round each node (q is constant over an element, and the
    drawing interpolates nodal values)."""
    path = os.path.join(os.path.dirname(os.path.abspath(results)), "results.h5")
    try:
        import h5py
        with h5py.File(path, "r") as f:
            magnitude = np.asarray(f["q_magnitude"][()], dtype=float)
    except (OSError, KeyError, ImportError) as e:
        sys.exit("%s: %s: cannot read the flux magnitude q_magnitude (%s); solve the folder again" % (PROG, path, e))
    if len(magnitude) != len(cells):
        sys.exit("%s: %s holds %d element fluxes, but %s has %d cells; solve the folder again"
                 % (PROG, path, len(magnitude), results, len(cells)))
    corners = points[cells]
    edges = corners[:, 1:] - corners[:, :1]
    volume = (np.abs(np.linalg.det(edges)) if cells.shape[1] == 4
              else 0.5 * np.linalg.norm(np.cross(edges[:, 0], edges[:, 1]), axis=1))
    weight = np.zeros(len(points))
    total = np.zeros(len(points))
    for k in range(cells.shape[1]):
        np.add.at(weight, cells[:, k], volume)
        np.add.at(total, cells[:, k], volume * magnitude)
    return np.divide(total, weight, out=np.zeros(len(points)), where=weight > 0)


def solver_layout(raw):
    """read_results()'s answer for the bytes of an ASCII legacy VTK file laid
    out as the solver writes it: POINTS, CELLS of one kind (triangles or
    tetrahedra), CELL_TYPES, then POINT_DATA of SCALARS with one component;
    None for anything else, which meshio then reads or refuses."""
    head = raw[:4096].split(b"\n", 3)
    if len(head) < 4 or not head[0].startswith(b"# vtk DataFile") or head[2].strip() != b"ASCII":
        return None
    # Keywords from the fourth line on: the title may be a word in capitals.
    found = list(KEYWORD.finditer(raw, len(head[0]) + len(head[1]) + len(head[2]) + 2))

    def parsed(body, dtype):
        """The numbers of a section; a field holding NaN goes to meshio too,
        and comes back to be refused as such."""
        numbers = parse_numbers(body, dtype)
        if numbers is None:
            raise ValueError
        return numbers

    sections, fields, name = {}, {}, None
    try:
        for k, m in enumerate(found):
            word, words = m.group(1), m.group(2).split()
            # Bytes, not text: numpy parses them as they are, where a decoded
            # copy would be fresh memory as large again.
            body = raw[m.end():found[k + 1].start() if k + 1 < len(found) else len(raw)]
            numbers = body != b"" and not body.isspace()  # no stripped copy
            if word == b"LOOKUP_TABLE" and name is not None and numbers:
                fields[name], name = parsed(body, float), None
            elif word == b"SCALARS" and name is None and not numbers and len(words) in (2, 3) and \
                    words[2:] in ([], [b"1"]) and b"POINT_DATA" in sections:
                name = words[0].decode("latin-1")
            elif word in SECTIONS and word not in sections and name is None and numbers == SECTIONS[word]:
                sections[word] = (words, parsed(body, float if word == b"POINTS" else np.int64) if numbers else None)
            else:
                return None
    except ValueError:
        return None
    if len(sections) != len(SECTIONS) or sections[b"DATASET"][0] != [b"UNSTRUCTURED_GRID"] or name is not None:
        return None
    (point_words, points), (cell_words, cells), (type_words, types) = \
        sections[b"POINTS"], sections[b"CELLS"], sections[b"CELL_TYPES"]
    try:
        count = int(cell_words[0])
        if len(point_words) != 2 or len(points) != 3 * int(point_words[0]) or \
                sections[b"POINT_DATA"][0] != [point_words[0]] or len(cell_words) != 2 or \
                len(cells) != int(cell_words[1]) or count < 1 or len(cells) % count or \
                type_words != [cell_words[0]] or len(types) != count:
            return None
    except (ValueError, IndexError):
        return None
    cells = cells.reshape(count, -1)
    corners = cells.shape[1] - 1
    if corners not in CELL_KINDS or (cells[:, 0] != corners).any() or (types != CELL_KINDS[corners]).any() or \
            any(len(v) != len(points) // 3 for v in fields.values()):
        return None
    none = np.empty((0, 0), dtype=np.int64)
    cells = cells[:, 1:]
    return points.reshape(-1, 3), cells if corners in SOLID else none, cells if corners not in SOLID else none, fields


def boundary_faces(points, tets):
    """Triangles that belong to exactly one tetrahedron, their corners in the
    order whose right-hand normal points out of the mesh."""
    return boundary_facets(tets, len(points), points).outward


class Surface(Poly3DCollection):
    """Flat-shaded triangles (n x 3 x 3 corners, one colour each) for a 3D
    axes, drawn back to front by mean depth as Poly3DCollection draws them,
    but projected and sorted by numpy in one pass: Poly3DCollection loops
    over the faces in Python, a second for 5e4 of them. The faces turned
    away from the eye are drawn too: antialiasing leaves a faint seam
    between neighbouring faces, and what shows through it is the far side
    of the body, as before, rather than the background."""

    def __init__(self, corners, colours, **style):
        super().__init__([], **style)
        self.corners, self.colours = corners, colours
        self.seen = None  # which faces the eye sees (set_seen); None: all

    def set_seen(self, seen):
        """Draws the faces the eye does not see (turned away, or behind
        another part: an inner surface) first and without their edges, so
        that no edge of a hidden face shows through the faces in front,
        which a sort by mean depth alone lets happen (a long outer face
        whose mean lies behind a small inner one)."""
        self.seen = seen

    def do_3d_projection(self):
        n = len(self.corners)
        x, y, z = (c.reshape(n, 3) for c in proj3d.proj_transform(*self.corners.reshape(-1, 3).T, self.axes.M))
        depth = -z.mean(axis=1)
        # The farthest first; with set_seen, the unseen faces before all others.
        order = np.argsort(depth, kind="stable") if self.seen is None else np.lexsort((depth, self.seen))
        PolyCollection.set_verts(self, np.stack([x[order], y[order]], axis=2))
        self._facecolors2d = self.colours[order]
        self._edgecolors2d = self._edgecolor3d
        if self.seen is not None and len(self._edgecolor3d):
            edges = np.repeat(self._edgecolor3d[:1], n, axis=0)
            edges[~self.seen, 3] = 0.0
            self._edgecolors2d = edges[order]
        return z.min() if n else np.nan


class LabelsOnTop(matplotlib.artist.Artist):
    """The 3D panel's tick labels and axis labels drawn once more, over the
    surface: mplot3d draws its axes before the collections, so a surface
    seen from low or steeply covers the labels that fall on it."""

    def __init__(self, ax):
        super().__init__()
        self.ax3d = ax
        self.set_zorder(10)
        self.set_in_layout(False)  # the labels are measured as the axis's own

    def draw(self, renderer):
        for along in (self.ax3d.xaxis, self.ax3d.yaxis, self.ax3d.zaxis):
            lo, hi = sorted(along.get_view_interval())
            margin = 1e-9 * (hi - lo)
            for tick in along.get_major_ticks():  # placed by the axis's own draw, those in view
                if tick.label1.get_visible() and lo - margin <= tick.get_loc() <= hi + margin:
                    tick.label1.draw(renderer)
            along.label.draw(renderer)


def cell_regions(results, cell_count):
    """What tells a cell's region, from the tables beside the results file:
    its row of (diffusivity, source), or of the one table there is; None
    without them, or when all cells agree. Cells of equal rows share a
    region; only that matters (see different), so the rows are not
    numbered, which takes longer than the rest of the outlines."""
    folder = os.path.dirname(os.path.abspath(results))
    columns = []
    for name in ("material.txt", "source.txt"):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            continue
        try:
            values = read_numbers(path)
        except InputError as e:
            print("%s: %s; no region outlines" % (PROG, e), file=sys.stderr)
            return None
        if len(values) != cell_count:
            print("%s: %s has %d values for %d cells; no region outlines"
                  % (PROG, path, len(values), cell_count), file=sys.stderr)
            return None
        columns.append(values)
    if not columns:
        return None
    region = np.column_stack(columns)
    return region if (region != region[0]).any() else None


def different(region, a, b):
    """Whether cells a and b lie in different regions; region holds a row
    per cell (cell_regions) or a single number."""
    region = region.reshape(len(region), -1)
    return (region[a] != region[b]).any(axis=1)


def shared_facets(cells, local):
    """Facets (node ids) that two cells share, with the two cells' numbers."""
    facets = np.sort(np.concatenate([cells[:, c] for c in local]), axis=1)
    owner = np.tile(np.arange(len(cells)), len(local))
    keys = facet_keys(facets, int(cells.max()) + 1 if cells.size else 1)
    order = np.argsort(keys)
    keys, owner = keys[order], owner[order]
    twin = np.nonzero(keys[1:] == keys[:-1])[0]
    return facets[order[twin]], owner[twin], owner[twin + 1]


def region_edges_2d(points, tris, region):
    """Segments (n x 2 x 2) between triangles of different regions."""
    edges, a, b = shared_facets(tris, [[0, 1], [1, 2], [2, 0]])
    edges = edges[different(region, a, b)]
    return points[edges][:, :, :2]


def plane_hits(points, simplices, axis, level):
    """Which simplices the plane (coordinate `axis` = level) crosses: a
    corner below it and one on or above it."""
    d = points[simplices, axis] - level
    return (d.min(axis=1) < 0) & (d.max(axis=1) >= 0)


def plane_crossings(points, simplices, axis, level):
    """Where the plane (coordinate `axis` = level) crosses the edges of each
    simplex: in-plane points (n x edges x 2), the fractions along the edges
    and which edges it crosses. A node exactly on the plane counts as above."""
    k = simplices.shape[1]
    pairs = np.array([(a, b) for a in range(k) for b in range(a + 1, k)])
    plane = [c for c in range(3) if c != axis]
    d = points[simplices, axis] - level
    da, db = d[:, pairs[:, 0]], d[:, pairs[:, 1]]
    crossed = (da < 0) != (db < 0)
    with np.errstate(divide="ignore", invalid="ignore"):
        s = np.where(crossed, da / (da - db), 0.0)
    pa = points[simplices[:, pairs[:, 0]]][:, :, plane]
    pb = points[simplices[:, pairs[:, 1]]][:, :, plane]
    return pa + s[:, :, None] * (pb - pa), s, crossed, pairs


def plane_cut(points, tets, values, axis, level):
    """Triangles (as in-plane points and values) of the section of the mesh by
    the plane where coordinate `axis` equals `level`: each crossed tetrahedron
    gives a triangle or a quadrilateral split in two; also the corner count
    (3 or 4) of each section polygon, whose corners are the points 4k to
    4k + count - 1 in order."""
    hit = np.nonzero(plane_hits(points, tets, axis, level))[0]
    xy, s, crossed, pairs = plane_crossings(points, tets[hit], axis, level)
    va, vb = values[tets[hit][:, pairs[:, 0]]], values[tets[hit][:, pairs[:, 1]]]
    val = va + s * (vb - va)
    # Order each section polygon's corners by angle around its centre; the
    # edges not crossed sort last.
    count = crossed.sum(axis=1)
    centre = (xy * crossed[:, :, None]).sum(axis=1) / count[:, None]
    angle = np.where(crossed, np.arctan2(xy[:, :, 1] - centre[:, None, 1], xy[:, :, 0] - centre[:, None, 0]),
                     np.inf)
    order = np.argsort(angle, axis=1)[:, :4]
    xy = np.take_along_axis(xy, order[:, :, None], axis=1)
    val = np.take_along_axis(val, order, axis=1)
    base = 4 * np.arange(len(hit))[:, None]
    tris = np.concatenate([base + [0, 1, 2], (base + [0, 2, 3])[count == 4]])
    xy = xy.reshape(-1, 2)
    # Tetrahedra that touch the plane with one corner or edge give triangles
    # without area; they would only disturb the shading.
    e1, e2 = xy[tris[:, 1]] - xy[tris[:, 0]], xy[tris[:, 2]] - xy[tris[:, 0]]
    area = np.abs(e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0])
    extent = np.ptp(points, axis=0).max() if len(points) else 1.0
    return xy, val.reshape(-1), tris[area > 1e-12 * extent ** 2], count


def joined_section(xy, tris, values):
    """plane_cut's triangles on shared corners: (triangles, points, values),
    the corners where neighbouring polygons meet (the same crossing of an
    edge, computed from either end) taken as one point."""
    scale = max(float(np.abs(xy).max(initial=0.0)), 1e-300)
    _, first, inverse = np.unique(np.round(xy / scale * 1e10), axis=0, return_index=True, return_inverse=True)
    return inverse.reshape(-1)[tris], xy[first], values[first]


def plane_trace(points, triangles, axis, level):
    """Segments (n x 2 x 2, in-plane coordinates) where the plane crosses the
    triangles (node ids), each crossed triangle giving one."""
    triangles = triangles[plane_hits(points, triangles, axis, level)]
    xy, _, crossed, _ = plane_crossings(points, triangles, axis, level)
    # A crossed triangle has exactly two crossed edges: the segment's ends.
    ends = np.argsort(~crossed, axis=1, kind="stable")[:, :2]
    return np.take_along_axis(xy, ends[:, :, None], axis=1)


def region_edges_cut(points, tets, region, axis, level):
    """Segments where the cut plane meets faces between tetrahedra of
    different regions."""
    # A face the plane crosses lies between two tetrahedra it crosses: only
    # those need pairing, a few percent of a big mesh.
    hit = plane_hits(points, tets, axis, level)
    faces, a, b = shared_facets(tets[hit], [[0, 1, 2], [0, 1, 3], [0, 2, 3], [1, 2, 3]])
    return plane_trace(points, faces[different(region[hit], a, b)], axis, level)


def polygon_sides(xy, count):
    """The sides (n x 2 x 2) of the section polygons plane_cut returns."""
    corners = xy.reshape(-1, 4, 2)
    ends = np.tile([1, 2, 3, 0], (len(corners), 1))
    ends[count == 3, 2] = 0  # a triangle closes at its third corner
    sides = np.stack([corners, np.take_along_axis(corners, ends[:, :, None], axis=1)], axis=2)
    keep = np.ones(ends.shape, bool)
    keep[count == 3, 3] = False
    return sides[keep]


def in_space(segments, axis, level):
    """In-plane segments back in 3D: the plane's coordinate inserted."""
    return np.insert(segments, axis, level, axis=2)


def segment_lines(segments, **style):
    """A 2D LineCollection drawing segments (n x 2 x 2) as the pieces of one
    path, a NaN between them: one path per segment costs a Python object
    each, a second for the outlines on a cut of a big mesh."""
    gaps = np.full((len(segments), 1, 2), np.nan)
    return LineCollection([np.concatenate([segments, gaps], axis=1).reshape(-1, 2)], **style)


def add_rimmed(ax, segments, style, zorder=2):
    """Segments drawn as a line over a wider rim of another colour, each as
    one collection: a path effect would draw them one segment at a time,
    seconds for the outlines of a big mesh."""
    colour, width, rim, rim_width = style
    made = []
    for c, w, z in ((rim, rim_width, zorder), (colour, width, zorder + 0.1)):
        if hasattr(ax, "zaxis"):
            lines = Line3DCollection(segments, colors=c, linewidths=w, zorder=z)
            ax.add_collection3d(lines)
        else:
            lines = ax.add_collection(segment_lines(segments, colors=c, linewidths=w, zorder=z))
        made.append(lines)
    return made


MAX_LABELLED = 10  # isolines labelled at most; with more, every second (third, ...) one


def contour_levels(lo, hi, count):
    """About `count` levels at round values (0.2, 0.4, ..., not 1/6, 2/6)
    strictly between lo and hi, as ticks are chosen; none for a count of 0
    or a constant field."""
    if not count or not hi > lo:
        return np.empty(0)
    levels = MaxNLocator(count + 1, steps=ROUND_STEPS).tick_values(lo, hi)
    margin = 1e-9 * (hi - lo)
    return levels[(levels > lo + margin) & (levels < hi - margin)]


def level_text(level):
    """An isoline's label: its round value without the binary rest (0.3, not 0.30000000000000004)."""
    return "%.6g" % level


def isolines(ax, tri, values, norm, count):
    """About count isolines of values on tri at round levels of the colour
    scale, labelled with their values; None when count is 0. All the
    levels, also those the values do not reach (a constant field, a cut
    between two levels), which the colour bar marks; matplotlib would warn
    on stderr when they reach none."""
    levels = contour_levels(norm.vmin, norm.vmax, count)
    if not len(levels):
        return None
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", "No contour levels were found")
        lines = ax.tricontour(tri, values, levels=levels, colors="k", linewidths=0.6)
        # The levels matplotlib kept (it may drop some a cut does not reach).
        reached = [v for v in lines.levels if values.min() <= v <= values.max()]
        step = max(1, int(np.ceil(len(reached) / MAX_LABELLED)))
        if reached:
            ax.clabel(lines, levels=reached[::step], fmt=level_text, fontsize=TICK_SIZE - 2, inline=True)
    return lines


def axis_label(name, unit):
    """A coordinate axis's label, with the length unit when one is given."""
    return "%s [%s]" % (name, unit) if unit else name


def gouraud(ax, tri, values, norm):
    """ax.tripcolor(tri, values, shading="gouraud") in the colour map, but
    with the extent of the triangles taken from their corners: tripcolor
    lets add_collection measure it with a path per triangle, most of the
    time a cut or a big 2D mesh takes to draw."""
    # rasterized: in a vector picture (SVG, PDF) a picture of the field, not
    # a gradient per triangle (tens of MB for 1e5 triangles).
    mesh = TriMesh(tri, array=values, cmap="viridis", norm=norm, rasterized=True)
    used = tri.triangles.reshape(-1)
    ax.update_datalim([(tri.x[used].min(), tri.y[used].min()), (tri.x[used].max(), tri.y[used].max())])
    ax.autoscale_view()
    ax.grid(False)
    return ax.add_collection(mesh, autolim=False)


def draw_2d(fig, points, tris, values, norm, args, region, stages):
    ax = fig.add_subplot(1, 1, 1)
    stages.say("triangulating")
    tri = mtri.Triangulation(points[:, 0], points[:, 1], tris)
    stages.say("drawing")
    art = gouraud(ax, tri, values, norm)
    if args.edges:
        ax.triplot(tri, color="k", linewidth=0.3, alpha=0.5, rasterized=True)
    if region is not None:
        add_rimmed(ax, region_edges_2d(points, tris, region), OUTLINE)
    lines = isolines(ax, tri, values, norm, args.contours)
    ax.set_aspect(args.aspect)
    ax.set_xlabel(axis_label("x", args.unit))
    ax.set_ylabel(axis_label("y", args.unit))
    ax.tick_params(labelsize=TICK_SIZE)
    return [ax], art, lines


def shortest(v):
    """The shortest text that reads back as v (1 for 1.0, 0.30000000000000004
    where %g would print 0.3 beside a bound of 0.3)."""
    text = repr(float(v))
    return text[:-2] if text.endswith(".0") else text


# A cut on the mesh's bounding plane is taken this fraction of the mesh's
# extent inside: the plane through the boundary faces crosses no element.
# So close that the slivers it cuts from the elements with only an edge on
# that face fall below plane_cut's least area (their shading would draw
# faint lines along those edges).
ON_BOUNDARY = 1e-13


def cut_levels(points, cuts):
    """The cuts as (axis, level, where the cut is taken), a missing level
    replaced by the mid-plane; exits naming the first cut that misses the
    mesh. A cut on one of the mesh's bounding planes (x=0 on a unit box)
    shows the field on the boundary there, taken just inside."""
    lo, hi = points.min(axis=0), points.max(axis=0)
    levels = []
    for axis, level in cuts:
        if level is None:
            level = 0.5 * (lo[axis] + hi[axis])
        if not lo[axis] <= level <= hi[axis] or lo[axis] == hi[axis]:
            sys.exit("%s: --cut %s=%s is outside the mesh, whose %s runs from %s to %s"
                     % (PROG, "xyz"[axis], shortest(level), "xyz"[axis], shortest(lo[axis]), shortest(hi[axis])))
        # Far from the origin, at least a few units of the last digit.
        inside = max(ON_BOUNDARY * (hi[axis] - lo[axis]), 8 * np.spacing(max(abs(lo[axis]), abs(hi[axis]))))
        levels.append((axis, level, min(max(level, lo[axis] + inside), hi[axis] - inside)))
    return levels


def view_direction(ax):
    """Unit vector from the 3D panel's scene towards its eye (the view taken
    as a parallel projection; mplot3d's mild perspective is left out)."""
    elev, azim = np.radians(ax.elev), np.radians(ax.azim)
    return np.array([np.cos(elev) * np.cos(azim), np.cos(elev) * np.sin(azim), np.sin(elev)])


def facing(points, faces, eye):
    """The outward-oriented faces turned towards the eye."""
    a = points[faces[:, 0]]
    return faces[np.cross(points[faces[:, 1]] - a, points[faces[:, 2]] - a) @ eye > 0]


def seen_faces(points, faces, eye):
    """Which outward-oriented faces the eye sees: turned towards it, their
    centre not behind another face turned towards it."""
    a = points[faces[:, 0]]
    seen = np.cross(points[faces[:, 1]] - a, points[faces[:, 2]] - a) @ eye > 0
    front = faces[seen]
    seen[seen] = ~hidden_points(points, front, eye, points[front].mean(axis=1))
    return seen


def hidden_points(points, front, eye, probes, cells=64):
    """Which probes (points on the boundary surface) some front face covers,
    seen along eye: where a body is not convex, a face turned towards the eye
    can still lie behind another part (a hole's far wall behind the top).
    Faces are bucketed by their shadow in a grid of cells x cells, so each
    probe meets only the few faces over its own cell."""
    side = np.cross(eye, [1.0, 0, 0] if abs(eye[0]) < 0.9 else [0, 1.0, 0])
    plane = np.array([side, np.cross(eye, side)]).T / np.linalg.norm(side)
    flat, depth = points[front] @ plane, points[front] @ eye  # (faces, 3, 2) and (faces, 3)
    where, height = probes @ plane, probes @ eye
    lo, hi = flat.min(axis=(0, 1)), flat.max(axis=(0, 1))
    scale = cells / np.maximum(hi - lo, 1e-300)
    first = np.clip(((flat.min(axis=1) - lo) * scale).astype(int), 0, cells - 1)
    last = np.clip(((flat.max(axis=1) - lo) * scale).astype(int), 0, cells - 1)
    span = last - first + 1
    count = span[:, 0] * span[:, 1]
    face = np.repeat(np.arange(len(front)), count)
    k = np.arange(count.sum()) - np.repeat(np.cumsum(count) - count, count)
    cell = (first[face, 0] + k // span[face, 1]) * cells + first[face, 1] + k % span[face, 1]
    order = np.argsort(cell, kind="stable")
    cell, face = cell[order], face[order]
    probe_cell = np.clip(((where - lo) * scale).astype(int), 0, cells - 1) @ [cells, 1]
    start, end = np.searchsorted(cell, probe_cell), np.searchsorted(cell, probe_cell, side="right")
    probe = np.repeat(np.arange(len(probes)), end - start)
    face = face[np.arange(len(probe)) + np.repeat(start - np.cumsum(end - start) + (end - start), end - start)]
    # Barycentric coordinates of each probe in each candidate face's shadow.
    a, b, c = flat[face, 0], flat[face, 1], flat[face, 2]
    d = where[probe] - a
    e1, e2 = b - a, c - a
    det = e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0]
    with np.errstate(divide="ignore", invalid="ignore"):
        s = (d[:, 0] * e2[:, 1] - d[:, 1] * e2[:, 0]) / det
        t = (e1[:, 0] * d[:, 1] - e1[:, 1] * d[:, 0]) / det
    inside = (s >= 0) & (t >= 0) & (s + t <= 1) & (det != 0)
    over = depth[face, 0] + s * (depth[face, 1] - depth[face, 0]) + t * (depth[face, 2] - depth[face, 0])
    # The probe's own face passes through it: only a face clearly nearer hides it.
    tolerance = 1e-6 * max(np.ptp(points, axis=0).max(), 1e-300)
    hidden = np.zeros(len(probes), bool)
    hidden[probe[inside & (over > height[probe] + tolerance)]] = True
    return hidden


def box_aspect(sides, aspect):
    """The drawn lengths of the 3D box's sides (x, y, z) for --aspect: the
    part's own, none shorter than a third of the longest (auto), or z
    stretched by a number."""
    sides = np.asarray(sides, dtype=float)
    if aspect == "auto":
        return np.maximum(sides, sides.max() / 3)
    if aspect == "equal":
        return sides
    return sides * [1, 1, aspect]


def draw_boundary(ax, points, faces, values, norm, cuts, args, stages):
    """The 3D panel: the field on the boundary surface (faces: those of
    boundary_faces()) and, over it, where each cut plane meets the
    surface's visible side."""
    cmap = plt.get_cmap("viridis")
    lo, hi = points.min(axis=0), points.max(axis=0)
    stages.say("drawing the boundary surface")
    polys = Surface(points[faces], cmap(norm(values[faces].mean(axis=1))), rasterized=True,
                    **(EDGES if args.edges else SEAMS))
    # The traces are drawn after the surface, not sorted into it by depth.
    ax.computed_zorder = False
    polys.set_zorder(1)
    ax.add_collection3d(polys)
    ax.set_xlim(lo[0], hi[0])
    ax.set_ylim(lo[1], hi[1])
    ax.set_zlim(lo[2], hi[2])
    ax.set_box_aspect(box_aspect(hi - lo, args.aspect))
    if args.view:
        ax.view_init(elev=args.view[0], azim=args.view[1])
    eye = view_direction(ax)
    front = facing(points, faces, eye)
    polys.set_seen(seen_faces(points, faces, eye))
    ax.cut_traces = []
    for axis, level in cuts:
        segments = in_space(plane_trace(points, front, axis, level), axis, level)
        segments = segments[~hidden_points(points, front, eye, segments.mean(axis=1))]
        ax.cut_traces.append(add_rimmed(ax, segments, TRACE)[1])
    for k, name in enumerate("xyz"):
        along = (ax.xaxis, ax.yaxis, ax.zaxis)[k]
        along.set_label_text(axis_label(name, args.unit))
        along.labelpad = 2
    ax.tick_params(labelsize=TICK_SIZE, pad=0)
    ax.add_artist(LabelsOnTop(ax))
    ax.set_title("boundary" if len(cuts) == 1 else "boundary and the %d cuts" % len(cuts), fontsize=10)
    ax.patch.set_visible(False)  # its box may reach past its cell; see fit_panels


def draw_cut(ax, points, tets, values, norm, axis, level, args, region, stages, shown=None):
    """A cut panel: the field on the plane, isolines and region outlines on
    it; returns the isolines (None without). shown: the level the title
    names (the one asked for, where the cut is taken just inside)."""
    names = "xyz"
    plane = [k for k in range(3) if k != axis]
    lo, hi = points.min(axis=0), points.max(axis=0)
    stages.say("cutting at %s = %g" % (names[axis], level))
    xy, val, tris, corners = plane_cut(points, tets, values, axis, level)
    lines = None
    if len(tris):
        tri = mtri.Triangulation(xy[:, 0], xy[:, 1], tris)
        gouraud(ax, tri, val, norm)
        if args.contours:
            # Isolines run through the section's polygons joined at their
            # shared corners: apart, each polygon holds a piece too short to
            # carry a label.
            joined, first, val_first = joined_section(xy, tris, val)
            lines = isolines(ax, mtri.Triangulation(first[:, 0], first[:, 1], joined), val_first, norm,
                             args.contours)
    if args.edges:
        ax.add_collection(segment_lines(polygon_sides(xy, corners), colors=[EDGES["edgecolors"]],
                                         linewidths=EDGES["linewidths"], rasterized=True))
    if region is not None:
        add_rimmed(ax, region_edges_cut(points, tets, region, axis, level), OUTLINE)
    ax.set_aspect(args.aspect)
    ax.set_xlim(lo[plane[0]], hi[plane[0]])
    ax.set_ylim(lo[plane[1]], hi[plane[1]])
    ax.set_xlabel(axis_label(names[plane[0]], args.unit))
    ax.set_ylabel(axis_label(names[plane[1]], args.unit))
    ax.tick_params(labelsize=TICK_SIZE)
    ax.set_title("cut at %s = %.4g%s" % (names[axis], level if shown is None else shown,
                                          " " + args.unit if args.unit else ""), fontsize=10)
    return lines


def draw_3d(fig, points, tets, boundary, values, norm, args, region, stages):
    """The 3D panel and one panel per cut, each in its own cell of the
    picture; returns the axes (the 3D one first), the colour scale and the
    first cut's isolines. boundary: the future of boundary_faces()."""
    cuts = cut_levels(points, args.cuts)
    cells = panel_cells(args.pixels, len(cuts))
    ax = fig.add_axes(cells[0], projection="3d")
    axes, lines = [ax], []
    # The cuts first, while the boundary search may still be running.
    for (axis, level, cut_at), cell in zip(cuts, cells[1:]):
        cut_ax = fig.add_axes(cell)
        lines.append(draw_cut(cut_ax, points, tets, values, norm, axis, cut_at, args, region, stages, shown=level))
        axes.append(cut_ax)
    stages.say("finding the boundary surface")
    draw_boundary(ax, points, boundary.result(), values, norm, [(a, c) for a, _, c in cuts], args, stages)
    # Each layout pass would draw every face, cut triangle and outline
    # again (outlines with a rim are drawn one segment at a time); they lie
    # inside their panels' boxes, so they do not move any label.
    content = [c for a in axes for c in a.collections]
    for c in content:
        c.set_visible(False)
    fit_panels(fig, list(zip(axes, cells)))
    for c in content:
        c.set_visible(True)
    return axes, plt.cm.ScalarMappable(norm=norm, cmap="viridis"), next((c for c in lines if c), None)


def panel_cells(pixels, cuts):
    """Figure rectangles (left, bottom, width, height) of the 3D panel and of
    each cut: a grid left of the colour bar and below the title, by columns
    in wide pictures and by rows in narrow ones; the 3D panel takes the
    first cell and the cells the cuts leave over beside it."""
    w, h = pixels
    left, right = 0.0, colour_bar_rect(pixels)[0] - 10 / w
    bottom, top = 0.0, 1 - 30 / h
    panels = cuts + 1
    # The grid whose cells' shorter side is longest: the cuts as large as they can be.
    columns = max(range(1, panels + 1),
                  key=lambda c: (min((right - left) * w / c, (top - bottom) * h / np.ceil(panels / c)), -c))
    rows = int(np.ceil(panels / columns))
    wide = w >= 1.25 * h
    spare = columns * rows - panels
    cell_w, cell_h = (right - left) / columns, (top - bottom) / rows
    # Cells in reading order of the long side's lines: down the columns when wide, along the rows when narrow.
    order = [(c, r) for c in range(columns) for r in range(rows)] if wide else \
        [(c, r) for r in range(rows) for c in range(columns)]
    span = 1 + spare
    first = [left, top - cell_h * span, cell_w, cell_h * span] if wide else \
        [left, top - cell_h, cell_w * span, cell_h]
    rects = [first]
    for c, r in order[span:]:
        rects.append([left + c * cell_w, top - (r + 1) * cell_h, cell_w, cell_h])
    return rects


def colour_bar_rect(pixels):
    """The colour bar, leaving some 80 pixels on its right for ticks and label."""
    return [1 - 80 / pixels[0] - 0.02, 0.15, 0.02, 0.66]


def label_box(ax, renderer):
    """The figure rectangle an axes covers with its ticks, labels and title.
    A 3D axes' own box leaves out the tick labels; its axes' boxes do not."""
    parts = [ax.get_tightbbox(renderer)]
    if hasattr(ax, "zaxis"):
        parts += [a.get_tightbbox(renderer) for a in (ax.xaxis, ax.yaxis, ax.zaxis)]
    boxes = [b.transformed(ax.figure.transFigure.inverted()) for b in parts if b is not None]
    return Bbox.union(boxes)


def space_3d_ticks(ax):
    """As many ticks on each 3D axis as its drawn length holds apart (at
    most 5): a foreshortened or small axis would crowd its labels. A label
    takes its width along a level axis and its height along an upright one.
    True when a count changed."""
    changed = False
    lo, hi = np.array([ax.get_xlim(), ax.get_ylim(), ax.get_zlim()]).T
    width, height = 2.2 * TICK_SIZE, 1.4 * TICK_SIZE  # pixels of a label like 0.25, with room
    for k, along in enumerate((ax.xaxis, ax.yaxis, ax.zaxis)):
        end = lo.copy()
        end[k] = hi[k]
        x, y, _ = proj3d.proj_transform(*np.array([lo, end]).T, ax.get_proj())
        dx, dy = np.abs(np.diff(ax.transData.transform(np.column_stack([x, y])), axis=0)[0])
        length = np.hypot(dx, dy)
        need = (dx * width + dy * height) / max(length, 1e-9) + TICK_SIZE
        bins = int(np.clip(length / need, 1, 4))
        if getattr(along, "bins", None) not in (bins, 0):
            along.bins = bins
            along.set_major_locator(MaxNLocator(bins, steps=ROUND_STEPS))
            changed = True
    return changed


LABEL_PAD_LIMIT = 4 * TICK_SIZE  # points a 3D axis label is moved out at most
ROUND_STEPS = [1, 2, 2.5, 5, 10]  # tick spacings, as matplotlib's own locator takes them


def thin_crowded_ticks(ax, renderer):
    """Fewer ticks on each axis whose tick labels touch one another, the
    axis's label or (3D) the tick labels of an axis before it: a thin panel (a cut of a slender part) or a short 3D axis
    has room for few, or one, or none. True when a count changed; the
    caller lays out again, and this removes one more tick if still needed."""
    changed = False
    earlier = []  # the tick labels of the axes before, which a 3D view may draw into one corner
    for along in (ax.xaxis, ax.yaxis, ax.zaxis) if hasattr(ax, "zaxis") else (ax.xaxis, ax.yaxis):
        lo, hi = sorted(along.get_view_interval())
        span = 1e-9 * (hi - lo)
        # The ticks drawn: the locator's list runs past the axis's ends.
        ticks = [t for t in along.get_major_ticks() if t.label1.get_visible() and t.label1.get_text()
                 and lo - span <= t.get_loc() <= hi + span]
        boxes = [t.label1.get_window_extent(renderer).padded(2) for t in ticks]
        # A 3D axis's label is moved clear first (clear_3d_labels), as far as it goes.
        movable = hasattr(ax, "zaxis") and along.labelpad < LABEL_PAD_LIMIT
        label = along.label.get_window_extent(renderer) if along.label.get_text() and not movable else None
        crowded = any(a.overlaps(b) for k, a in enumerate(boxes) for b in boxes[k + 1:]) or \
            (label is not None and any(label.overlaps(b) for b in boxes)) or \
            any(a.overlaps(b) for a in boxes for b in earlier)
        if hasattr(ax, "zaxis"):
            earlier += boxes
        if not crowded:
            continue
        if len(ticks) > 2:
            along.set_major_locator(MaxNLocator(len(ticks) - 2, steps=ROUND_STEPS))
        elif len(ticks) == 2:
            # One tick: the largest round number of the axis, near its upper end.
            round_ = [v for v in MaxNLocator(1, steps=ROUND_STEPS).tick_values(lo, hi) if lo <= v <= hi]
            along.set_major_locator(FixedLocator(round_[-1:] or [hi]))
        else:
            along.set_major_locator(NullLocator())
        along.bins = 0  # chosen here; space_3d_ticks leaves it
        changed = True
    return changed


def clear_3d_labels(ax, renderer):
    """Moves each 3D axis label that covers a tick label further out; True
    when one moved. On a flat or steeply seen box mplot3d puts them too close."""
    ticks = [t.label1.get_window_extent(renderer) for a in (ax.xaxis, ax.yaxis, ax.zaxis)
             for t in a.get_major_ticks() if t.label1.get_visible() and t.label1.get_text()]
    moved = False
    for along in (ax.xaxis, ax.yaxis, ax.zaxis):
        label = along.label.get_window_extent(renderer)
        if along.labelpad < LABEL_PAD_LIMIT and any(label.overlaps(t) for t in ticks):
            along.labelpad += TICK_SIZE
            moved = True
    return moved


def fit_panels(fig, panels):
    """Places each axes so that it fills its cell with its ticks, labels and
    title inside the cell, apart from its neighbours' by a small gap. Where
    a 3D panel's labels fall depends on the view and the mesh's proportions,
    and a cut's tick labels on its numbers, so they are measured, not
    guessed; the labels move with the axes, hence a few passes."""
    gap_w, gap_h = 6 / fig.bbox.width, 6 / fig.bbox.height
    for _ in range(12):
        fig.draw_without_rendering()
        renderer = fig.canvas.get_renderer()
        moved = False
        for ax, (x, y, w, h) in panels:
            if hasattr(ax, "zaxis"):
                moved |= clear_3d_labels(ax, renderer)
                moved |= space_3d_ticks(ax)
            moved |= thin_crowded_ticks(ax, renderer)
            box, now = label_box(ax, renderer), ax.get_position()
            old = ax.get_position(original=True)
            # How far the labels reach beyond the drawn box on each side.
            reach = [now.x0 - box.x0, now.y0 - box.y0, box.x1 - now.x1, box.y1 - now.y1]
            x0, y0 = x + gap_w + reach[0], y + gap_h + reach[1]
            x1, y1 = x + w - gap_w - reach[2], y + h - gap_h - reach[3]
            # An equal-aspect axes fills its rectangle along one side only;
            # keep its box in the rectangle the labels leave.
            rect = [x0, y0, max(x1 - x0, 0.05), max(y1 - y0, 0.05)]
            if np.abs(np.subtract(rect, old.bounds)).max() > 1e-3:
                ax.set_position(rect)
                moved = True
        if not moved:
            break
    drop_outlying_labels(fig)


def drop_outlying_labels(fig):
    """Removes the isoline labels that reach past their panel: on a thin
    panel they would cover the ticks and the neighbours."""
    fig.draw_without_rendering()
    renderer = fig.canvas.get_renderer()
    for ax in fig.axes:
        box = ax.get_window_extent(renderer).padded(1)
        for text in list(ax.texts):
            extent = text.get_window_extent(renderer)
            if not (box.x0 <= extent.x0 and extent.x1 <= box.x1 and box.y0 <= extent.y0 and extent.y1 <= box.y1):
                text.remove()


def figure(args, stages):
    """The whole picture of args.results, not yet written."""
    if not os.path.exists(args.results):
        sys.exit("%s: %s: no such file" % (PROG, args.results))
    size = os.path.getsize(args.results)
    stages.on = size > 8e6  # a file of some 2e5 cells and more
    stages.say("reading %s (%.0f MB)" % (args.results, size / 1e6))
    try:
        points, tets, tris, fields = read_results(args.results)
    except Exception as e:  # a bad file raises many kinds; each is a refusal
        sys.exit("%s: %s: not a readable VTK file (%s)" % (PROG, args.results, str(e).splitlines()[0]
                                                            if str(e) else type(e).__name__))
    if args.field == FLUX_FIELD and FLUX_FIELD not in fields:
        fields[FLUX_FIELD] = flux_at_nodes(args.results, points, tets if len(tets) else tris)
    if args.field not in fields:
        sys.exit("%s: no point field %r in %s (has: %s)"
                 % (PROG, args.field, args.results, ", ".join(fields) or "none"))
    values = np.asarray(fields[args.field], dtype=float).reshape(-1)
    bad = ~np.isfinite(values)
    if bad.any():
        first = int(np.nonzero(bad)[0][0])
        sys.exit("%s: %s: field %s holds %d NaN or infinite value%s (first: node %d, %s); nothing drawn"
                 % (PROG, args.results, args.field, bad.sum(), "" if bad.sum() == 1 else "s", first,
                    values[first]))
    # Quadratic cells are drawn as their linear pieces; regions are the cells'.
    cell_count = len(tets) if len(tets) else len(tris)
    quadratic = (tets if len(tets) else tris).shape[1] > (4 if len(tets) else 3)
    (tets, parent), (tris, tri_parent) = linear_pieces(tets), linear_pieces(tris)
    parent = parent if len(tets) else tri_parent
    cells = tets if len(tets) else tris
    if len(cells):
        problem = geometry_problem(points, cells)
        if problem:
            sys.exit("%s: %s: %s; nothing drawn" % (PROG, args.results, problem))
    stages.on = stages.on or len(cells) > BIG
    stages.say("%d %s%s, %d nodes" % (cell_count, "quadratic " if quadratic else "",
                                      "tetrahedra" if len(tets) else "triangles", len(points)))
    # The boundary search sorts for a while with the interpreter let go: on
    # a second core it runs while the tables are read and the cuts drawn.
    pool = ThreadPoolExecutor(max_workers=1)
    boundary = pool.submit(boundary_faces, points, tets) if len(tets) else None
    pool.shutdown(wait=False)  # nothing more to queue; the search goes on
    region = None if args.no_regions or not len(cells) else cell_regions(args.results, cell_count)
    if region is not None and quadratic:
        region = region[parent]
    lo, hi = float(values.min()), float(values.max())
    norm = Normalize(vmin=lo, vmax=hi if hi > lo else lo + 1)
    label = args.label or (DEFAULT_LABEL if args.field == DEFAULT_FIELD else args.field)

    w, h = args.pixels
    if len(tets):
        fig = plt.figure(figsize=(w / DPI, h / DPI), dpi=DPI)
        axes, art, lines = draw_3d(fig, points, tets, boundary, values, norm, args, region, stages)
        bar = fig.colorbar(art, cax=fig.add_axes(colour_bar_rect(args.pixels)), label=label)
    elif len(tris):
        if args.view or args.cut_given:
            print("%s: --cut and --view apply to 3D meshes; ignored" % PROG, file=sys.stderr)
        fig = plt.figure(figsize=(w / DPI, h / DPI), dpi=DPI, layout="constrained")
        axes, art, lines = draw_2d(fig, points, tris, values, norm, args, region, stages)
        bar = fig.colorbar(art, ax=axes, label=label, shrink=0.85)
        # The panel's size is known once laid out; a thin one holds few ticks.
        for _ in range(8):
            fig.draw_without_rendering()
            if not thin_crowded_ticks(axes[0], fig.canvas.get_renderer()):
                break
        drop_outlying_labels(fig)
    else:
        sys.exit("%s: %s holds no triangles or tetrahedra" % (PROG, args.results))
    bar.ax.tick_params(labelsize=TICK_SIZE)
    if lines is not None:
        bar.add_lines(lines)
    title = args.title or os.path.basename(os.path.dirname(os.path.abspath(args.results)))
    fig.suptitle("%s   %s min %.6g, max %.6g" % (title, label, lo, hi), fontsize=11)
    return fig


def main(argv):
    args = parse_args(argv)
    problem = output_problem(args.out)
    if problem:
        sys.exit("%s: %s" % (PROG, problem))
    stages = Stages()
    fig = figure(args, stages)
    stages.say("rendering %s" % args.out)
    save(fig, args.out, args.format)
    plt.close(fig)
    stages.say("done")
    print(args.out)


if __name__ == "__main__":
    PROG = os.path.basename(sys.argv[0])  # plot.py, or poisson-plot where installed
    sys.exit(run_tool(main, sys.argv[1:], PROG))
