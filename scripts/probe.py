#!/usr/bin/python3
"""Values of a solved input folder's field at points, along a segment, and
per region.

usage: poisson-probe FOLDER [--at X,Y[,Z]]... [--line P0:P1 [--samples N]
       [--csv FILE] [--png FILE [--label TEXT] [--unit TEXT] [--title TEXT]]]
       [--regions]

A value is the interpolation inside the element that holds the point,
linear (P1) or quadratic (P2, through the curved map of a bent element) as
the mesh's elements are; a point in no element is reported as outside,
never extrapolated.
Regions are the element groups of FOLDER/groups.json (poisson-prep's
--diffusivity and --source groups). The field is FOLDER/solution.txt
(17 digits) or results.vtk (6 digits), chosen and checked as poisson-fluxes
does: a result that FOLDER/results.stamp marks as of a failed solve, of
tables whose content changed since, or does not describe, or whose values
are off the Dirichlet conditions, is refused (status 1, one line).

Needs only Debian's python3-numpy (and python3-matplotlib for --png).
"""

import argparse
import csv
import itertools
import os
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree and bin/ free of __pycache__
# The shared readers lie beside this file, in the tree and where installed.
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import poisson_results  # noqa: E402
from poisson_results import InputError  # noqa: E402

PROG = "probe.py"
INSIDE = 1e-9  # a barycentric coordinate this far below zero still counts as inside: rounding on a face
CHUNK = 20000  # points located at once: bounds the (point, candidate) arrays
# Samples along --line at most: finer than any table or picture shows, and
# some 10 s of work; a billion would take hours and gigabytes.
MAX_SAMPLES = 1000000


# ---------------------------------------------------------------- locating

class Locator:
    """Finds the element that holds each point. Elements are bucketed in a
    uniform grid over the mesh whose cells are as wide as nearly all
    elements' bounding boxes: such a "small" element sits in the cell of
    its box's low corner, so a point looks in its own cell and the cells
    just below it along each axis; the few wider elements sit in every cell
    their box covers. A point is then tested (barycentric coordinates) only
    against those candidates. One key per element keeps the bucketing of a
    big mesh to one sort."""

    def __init__(self, coords, elements):
        self.coords, self.elements = coords, elements
        dim = coords.shape[1]
        lo, hi = coords[elements[:, 0]], coords[elements[:, 0]]
        for k in range(1, dim + 1):
            corner = coords[elements[:, k]]
            lo, hi = np.minimum(lo, corner), np.maximum(hi, corner)
        self.kind = poisson_results.ELEMENT_KINDS[{2: 5, 3: 10}[dim]] if elements.shape[1] == dim + 1 else \
            next(k for k in poisson_results.ELEMENT_KINDS.values() if (k.dim, k.nodes) == (dim, elements.shape[1]))
        self.curved = np.zeros(len(elements), bool)
        if self.kind.order == 2:
            lo, hi, self.curved, self.bulge = curved_box(coords, elements, self.kind, lo, hi)
        self.origin = coords.min(axis=0)
        extent = np.maximum(coords.max(axis=0) - self.origin, 1e-300)
        width = hi - lo
        # Cells at least as wide as 99 % of the elements, but no more cells
        # than elements (a mesh of very unequal elements gets fuller cells).
        # The margin keeps "a small element's low corner at most one cell
        # below the point" true despite the rounding of the cell indices.
        size = np.maximum(np.quantile(width, 0.99, axis=0) if len(elements) else extent, 1e-12 * extent)
        size *= 1 + 2e-6
        cells = np.prod(np.floor(extent / size))
        if cells > max(len(elements), 1):
            size *= (cells / max(len(elements), 1)) ** (1.0 / dim)
        self.shape = np.clip(np.floor(extent / size), 1, 1 << 20).astype(np.int64)
        self.size = extent / self.shape
        wide = (width > self.size * (1 - 1e-6)).any(axis=1)
        small = np.nonzero(~wide)[0]
        self.small = self.listing(small, self.linear(self.cell_of(lo[small])))
        first, last = self.cell_of(lo[wide]), self.cell_of(hi[wide])
        self.wide = self.bucket(np.nonzero(wide)[0], first, last - first + 1)

    def listing(self, ids, cell):
        """(members, start): elements `ids`, the k-th in cell[k], listed
        cell by cell: cell c holds members[start[c]:start[c + 1]]."""
        order = np.argsort(cell, kind="stable")
        start = np.concatenate(([0], np.cumsum(np.bincount(cell, minlength=int(np.prod(self.shape))))))
        return ids[order], start

    def bucket(self, ids, first, span):
        """listing() of elements `ids`, each in every cell of the box of
        `span` cells from cell `first`."""
        counts = np.prod(span, axis=1)
        owner = np.repeat(np.arange(len(ids)), counts)
        # The k-th cell of an element's box, k counted from the box's low corner.
        k = np.arange(len(owner)) - np.repeat(np.cumsum(counts) - counts, counts)
        cell = np.zeros(len(owner), dtype=np.int64)
        for axis in range(len(self.shape)):
            step = span[owner, axis]
            cell = cell * self.shape[axis] + first[owner, axis] + k % step
            k //= step
        return self.listing(ids[owner], cell)

    def cell_of(self, points):
        """Grid cell (per axis) of each point, clipped to the grid."""
        return np.clip(np.floor((points - self.origin) / self.size).astype(np.int64), 0, self.shape - 1)

    def linear(self, cell):
        """One number per cell from its per-axis indices."""
        index = np.zeros(len(cell), dtype=np.int64)
        for axis in range(len(self.shape)):
            index = index * self.shape[axis] + cell[:, axis]
        return index

    def candidates(self, points):
        """(point, element) pairs to test: the small elements of the point's
        cell and of the cells below it, and the wide ones of its cell."""
        cell = self.cell_of(points)
        everyone = np.arange(len(points))
        pairs = [self.members_of(self.wide, everyone, self.linear(cell))]
        for below in itertools.product((0, 1), repeat=points.shape[1]):
            neighbour = cell - np.array(below)
            valid = (neighbour >= 0).all(axis=1)
            pairs.append(self.members_of(self.small, everyone[valid], self.linear(neighbour[valid])))
        return (np.concatenate([p for p, _ in pairs]), np.concatenate([e for _, e in pairs]))

    @staticmethod
    def members_of(bucketed, points, cells):
        """(point, element) pairs: each of `points` with every element that
        `bucketed` (a listing()) holds in that point's cell of `cells`."""
        members, start = bucketed
        first, counts = start[cells], start[cells + 1] - start[cells]
        point = np.repeat(points, counts)
        return point, members[np.arange(len(point)) - np.repeat(np.cumsum(counts) - counts, counts)
                              + np.repeat(first, counts)]

    def locate(self, points):
        """(element, barycentric coordinates) of each point; element -1 for
        a point in no element."""
        found = np.full(len(points), -1, dtype=np.int64)
        weights = np.zeros((len(points), points.shape[1] + 1))
        for begin in range(0, len(points), CHUNK):
            rows = slice(begin, min(begin + CHUNK, len(points)))
            found[rows], weights[rows] = self._locate(points[rows])
        return found, weights

    def _locate(self, points):
        dim = points.shape[1]
        point, element = self.candidates(points)
        corners = self.coords[self.elements[element, :dim + 1]]  # the vertices: the straight-sided guess
        edges = np.swapaxes(corners[:, 1:] - corners[:, :1], 1, 2)  # columns: edges from corner 0
        det = np.linalg.det(edges)
        scale = np.abs(edges).max(axis=(1, 2)) ** dim
        usable = np.abs(det) > 1e-13 * scale  # a flat element holds no point
        local = np.full((len(point), dim), -1.0)
        local[usable] = np.linalg.solve(edges[usable], (points[point[usable]] - corners[usable, 0])[:, :, None])[..., 0]
        bary = np.concatenate([1 - local.sum(axis=1, keepdims=True), local], axis=1)
        bent = np.flatnonzero(usable & self.curved[element])
        if len(bent):
            # Only where the bulge can reach the point: the straight-sided
            # coordinates are off the curved ones by at most the bulge
            # through the inverse of the vertices' map.
            inverse = np.abs(np.linalg.inv(edges[bent]))
            reach = (inverse @ self.bulge[element[bent]][:, :, None])[..., 0]
            near = bary[bent].min(axis=1) >= -INSIDE - reach.sum(axis=1)
            bent = bent[near]
            bary[bent] = inverse_map(self.coords[self.elements[element[bent]]], points[point[bent]], bary[bent])
        depth = bary.min(axis=1)
        # Per point, the candidate it lies deepest in (on a shared face any
        # of them gives the same value); outside when even that one is off.
        order = np.lexsort((-depth, point))
        best = order[np.concatenate(([True], point[order][1:] != point[order][:-1]))] if len(order) else order
        best = best[depth[best] >= -INSIDE]
        found = np.full(len(points), -1, dtype=np.int64)
        weights = np.zeros((len(points), dim + 1))
        found[point[best]] = element[best]
        weights[point[best]] = np.clip(bary[best], 0, None)
        weights[point[best]] /= weights[point[best]].sum(axis=1, keepdims=True)
        return found, weights


def curved_box(coords, elements, kind, lo, hi):
    """(lo, hi, curved, bulge) of quadratic elements: their vertices' boxes
    `lo`, `hi` widened to hold the bent element, which are curved, and how
    far, axis by axis, the element may bulge past its vertices' simplex. The map
    is the vertices' affine one plus 4 lambda_a lambda_b d_e per edge, d_e
    the edge node's offset from its chord's midpoint, and the sum of those
    products, 2 (1 - sum lambda^2), is at most 2 dim / (dim + 1) < 2:
    2 max |d_e| (per axis) bounds the bulge."""
    ends = np.array(kind.edges)
    offset = np.zeros_like(lo)
    for e, (a, b) in enumerate(ends):
        d = np.abs(coords[elements[:, kind.vertices + e]] - 0.5 * (coords[elements[:, a]] + coords[elements[:, b]]))
        np.maximum(offset, d, out=offset)
    bulge = 2 * offset
    curved = poisson_results.p2_curved(coords[elements], kind)
    return lo - bulge, hi + bulge, curved, bulge


NEWTON_STEPS = 12  # from the straight-sided guess; mildly curved elements need 3 or 4


def inverse_map(nodes, points, guess):
    """Barycentric coordinates of points (one per element: nodes, elements x
    10 or 6 x dim) under the elements' quadratic maps, by Newton's method on
    the reference coordinates from `guess` (the straight-sided answer).
    A point the map does not reach keeps its last iterate, as a
    coordinate far below zero marks it outside."""
    lam = guess.copy()
    dim = points.shape[1]
    for _ in range(NEWTON_STEPS):
        miss = np.einsum("pn,pnk->pk", poisson_results.p2_shape(lam), nodes) - points
        jac = np.einsum("pin,pnk->pik", poisson_results.p2_derivatives(lam), nodes)  # d x_k / d xi_i
        good = np.abs(np.linalg.det(jac)) > 0
        step = np.zeros_like(miss)
        step[good] = -np.linalg.solve(np.swapaxes(jac[good], 1, 2), miss[good][:, :, None])[..., 0]
        # Far outside the reference element the map may fold: kept near it.
        lam[:, :dim] = np.clip(lam[:, :dim] + step, -2.0, 3.0)
        lam[:, dim] = 1 - lam[:, :dim].sum(axis=1)
        if np.abs(step).max(initial=0.0) < 1e-15:
            break
    return lam


def interpolate(tables, u, locator, points):
    """(element, value) of each point; value NaN outside the mesh."""
    element, weights = locator.locate(points)
    inside = element >= 0
    values = np.full(len(points), np.nan)
    if tables.elements.shape[1] > tables.dim + 1:
        weights = poisson_results.p2_shape(weights)  # the quadratic shape functions at the coordinates
    values[inside] = np.einsum("pi,pi->p", weights[inside], u[tables.elements[element[inside]]])
    return element, values


# ---------------------------------------------------------------- regions

def read_regions(path, tables):
    """[(name, element ids)]: the element groups of groups.json (a name
    given both a diffusivity and a source counts once), checked against
    the mesh."""
    groups = poisson_results.read_groups_json(path, tables.dim)
    regions = {}
    for number, g in enumerate(groups):
        if not isinstance(g, dict) or not isinstance(g.get("name"), str):
            raise InputError("%s group %d: needs a \"name\"" % (path, number))
        if g.get("kind") not in ("diffusivity", "source"):
            continue
        ids = g.get("elements")
        where = "%s group %r" % (path, g["name"])
        if not isinstance(ids, list) or not all(isinstance(i, int) and not isinstance(i, bool) for i in ids):
            raise InputError("%s: \"elements\" must be a list of whole numbers" % where)
        ids = np.array(ids, dtype=np.int64)
        bad = (ids < 0) | (ids >= tables.element_count)
        if bad.any():
            raise InputError("%s: element %d, but the mesh has %d elements"
                             % (where, ids[bad][0], tables.element_count))
        regions[g["name"]] = np.union1d(regions.get(g["name"], ids), ids)
    return list(regions.items())


def region_rows(tables, u, regions):
    """Per region: name, elements, nodes, volume, min, max, node mean and
    volume-weighted mean (the integral of the P1 or P2 field over the region
    divided by its volume); then the elements in no region, and all."""
    # Means of the field over its largest magnitude: sums of values near
    # the largest double would overflow to inf.
    scale = max(float(np.abs(u).max(initial=0.0)), 1e-300)
    scaled = u / scale
    if tables.kind.order == 2:
        # The quadratic field's integral over each element, by the solver's rules, over its volume.
        volumes, moments, _ = poisson_results.p2_element_terms(tables.coords, tables.elements, tables.kind)
        element_mean = np.einsum("mn,mn->m", moments, scaled[tables.elements]) / volumes
    else:
        volumes = poisson_results.element_volumes(tables.coords, tables.elements)
        element_mean = scaled[tables.elements].mean(axis=1)  # the P1 field's mean over each element
    listed = np.zeros(tables.element_count, bool)
    sets = []
    for name, ids in regions:
        listed[ids] = True
        sets.append((name, ids))
    if regions and not listed.all():
        sets.append(("(other elements)", np.nonzero(~listed)[0]))
    sets.append(("(all elements)", np.arange(tables.element_count)))
    rows = []
    for name, ids in sets:
        if not len(ids):
            continue
        nodes = np.unique(tables.elements[ids])
        volume = volumes[ids].sum()
        rows.append((name, len(ids), len(nodes), volume, u[nodes].min(), u[nodes].max(), scale * scaled[nodes].mean(),
                     scale * ((volumes[ids] @ element_mean[ids]) / volume)))
    return rows


# ---------------------------------------------------------------- output

def number(v):
    """Shortest text that reads back as the same double."""
    return repr(float(v))


def axes(dim):
    return ["x", "y", "z"][:dim]


def point_table(points, element, values):
    """Rows of the --at table; a point outside the mesh says so."""
    rows = [["point", *axes(points.shape[1]), "element", "u"]]
    for k, (p, e, v) in enumerate(zip(points, element, values)):
        rows.append([k, *map(number, p), e if e >= 0 else "", number(v) if e >= 0 else "outside"])
    return rows


def line_table(points, distance, element, values):
    """Rows of the --line table, made as they are written: a million
    samples as lists of texts would take gigabytes."""
    yield ["sample", "distance", *axes(points.shape[1]), "element", "u"]
    for k, (p, s, e, v) in enumerate(zip(points, distance, element, values)):
        yield [k, number(s), *map(number, p), e if e >= 0 else "", number(v) if e >= 0 else "outside"]


def region_table(rows, dim):
    head = ["region", "elements", "nodes", "area" if dim == 2 else "volume", "min", "max", "mean", "weighted_mean"]
    return [head] + [[name, e, n, *map(number, rest)] for name, e, n, *rest in rows]


def read_flux(folder, tables):
    """q = -D grad u per element (element_count x dim) from FOLDER/results.h5,
    which the solver writes beside results.vtk."""
    path = os.path.join(folder, "results.h5")
    try:
        import h5py
        with h5py.File(path, "r") as f:
            q = np.asarray(f["q"][()], dtype=float)
    except (OSError, KeyError, ImportError) as e:
        raise InputError("%s: cannot read the flux dataset q (%s); solve the folder again" % (path, e))
    if q.shape != (tables.element_count, tables.dim):
        raise InputError("%s: q holds %s values, but the mesh has %d elements in %dD; solve the folder again"
                         % (path, "x".join(map(str, q.shape)), tables.element_count, tables.dim))
    vtk = os.path.join(folder, "results.vtk")
    if os.path.exists(vtk) and os.path.getmtime(path) < os.path.getmtime(vtk):
        note("%s is older than results.vtk: its flux may belong to an earlier solve" % path)
    return q


def with_flux(rows, element, q):
    """The rows of a point or line table (a list or a generator) with q's
    components and |q| of the element holding each point (q is constant over
    an element) appended, made as they are consumed."""
    dim = q.shape[1]
    rows = iter(rows)
    yield next(rows) + ["q" + a for a in axes(dim)] + ["q_magnitude"]
    for row, e in zip(rows, element):
        yield row + ([number(c) for c in q[e]] + [number(np.linalg.norm(q[e]))] if e >= 0 else [""] * (dim + 1))


def write_rows(rows, out):
    csv.writer(out, lineterminator="\n").writerows(rows)


def draw_profile(path, distance, values, ends, labels):
    """The values along the line against the distance from its start; the
    stretches outside the mesh are shaded and left without a curve. ends:
    the line's ends as text; labels: (title, field label, length unit or
    None). Returns the title and the two axes' labels written."""
    title, label, unit = labels
    try:
        import matplotlib
    except ImportError:
        raise InputError("--png needs Debian's python3-matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
    # Few samples: mark them, so the straight pieces between are seen as such.
    ax.plot(distance, values, color="tab:blue", lw=1.5, marker="o" if len(distance) <= 50 else None, ms=3)
    outside = np.isnan(values)
    if outside.any():
        step = (distance[-1] - distance[0]) / max(len(distance) - 1, 1)
        edges = np.flatnonzero(np.diff(np.concatenate(([0], outside.astype(int), [0]))))
        for k, (a, b) in enumerate(zip(edges[::2], edges[1::2])):
            ax.axvspan(distance[a] - step / 2, distance[b - 1] + step / 2, color="0.85",
                       label="outside the mesh" if k == 0 else None)
        ax.legend(loc="best")
    ax.set_xlim(distance[0], distance[-1])
    ax.set_xlabel("distance from %s%s" % (ends[0], " [%s]" % unit if unit else ""))
    ax.set_ylabel(label)
    ax.set_title("%s   %s from %s to %s" % (title, label, *ends), fontsize=10)
    ax.grid(True, alpha=0.3)
    fig.tight_layout()
    try:
        fig.savefig(path)
    except OSError as e:
        raise InputError("%s: cannot write (%s)" % (path, e.strerror or e))
    finally:
        plt.close(fig)
    return ax.get_title(), ax.get_xlabel(), ax.get_ylabel()


# ---------------------------------------------------------------- command line

def coordinates(text):
    """X,Y or X,Y,Z as a tuple of floats."""
    try:
        p = tuple(float(w) for w in text.split(","))
    except ValueError:
        p = ()
    if len(p) not in (2, 3) or not np.isfinite(p).all():
        raise argparse.ArgumentTypeError("%r: expected X,Y or X,Y,Z (plain numbers)" % text)
    return p


def segment(text):
    ends = text.split(":")
    if len(ends) != 2:
        raise argparse.ArgumentTypeError("%r: expected X0,Y0[,Z0]:X1,Y1[,Z1]" % text)
    a, b = (coordinates(e) for e in ends)
    if len(a) != len(b):
        raise argparse.ArgumentTypeError("%r: the two ends have different numbers of coordinates" % text)
    return a, b


def parse_args(argv):
    # Usage errors point to --help; status 2, a mistake in the command.
    p = poisson_results.Parser(
        prog=PROG, hint=" (see --help)",
        description="Values of a solved folder's field at points, along a segment, "
                    "and per region (the elements' P1 or P2 interpolation; no extrapolation).",
        epilog="Output: CSV blocks on standard output, in the order points, line, regions, separated "
               "by an empty line; a point in no element has the value 'outside'. The field comes from "
               "FOLDER/solution.txt when it is this folder's latest solution, else from "
               "results.vtk (6 digits) with a note on standard error, checked as poisson-fluxes checks it "
               "(FOLDER/results.stamp, file times where there is none, the Dirichlet values). Status: 0 done, "
               "1 the folder cannot be read or its result is not to be trusted, 2 a mistake in the command.")
    p.add_argument("folder", help="input folder, solved (results.vtk, and perhaps solution.txt)")
    p.add_argument("--at", action="append", type=coordinates, default=[], metavar="X,Y[,Z]",
                   help="a point (repeat for several): its element and value")
    p.add_argument("--line", type=segment, metavar="X0,Y0[,Z0]:X1,Y1[,Z1]",
                   help="a segment, sampled at --samples evenly spaced points, both ends included")
    p.add_argument("--samples", type=int, default=101, metavar="N",
                   help="points along --line, 2 to %d (default 101)" % MAX_SAMPLES)
    p.add_argument("--csv", metavar="FILE", help="write the --line table to FILE instead of standard output")
    p.add_argument("--png", metavar="FILE", help="draw the values along --line against the distance")
    p.add_argument("--flux", action="store_true",
                   help="with --at and --line: also the heat flux q = -D grad u (components and magnitude) of "
                        "the element holding each point, from FOLDER/results.h5")
    p.add_argument("--label", help="--png: the field's name on the axis and in the title, e.g. 'T [K]' (default u)")
    p.add_argument("--unit", help="--png: length unit of the coordinates, e.g. m or mm")
    p.add_argument("--title", help="--png: title text before the line's ends (default: the folder's name)")
    p.add_argument("--regions", action="store_true",
                   help="per element group of groups.json (and the elements in none, and all): element and "
                        "node counts, area or volume, min, max, mean of the nodes' values, and the "
                        "weighted mean (integral over the region / its area or volume)")
    # A point's text may start with a minus sign, which argparse would take
    # for an option: bind it to its option first.
    joined, k = [], 0
    while k < len(argv):
        if argv[k] in ("--at", "--line") and k + 1 < len(argv):
            joined.append("%s=%s" % (argv[k], argv[k + 1]))
            k += 2
        else:
            joined.append(argv[k])
            k += 1
    args = p.parse_args(joined)
    for option in ("csv", "png"):
        if getattr(args, option) and not args.line:
            p.error("--%s needs --line" % option)
    for option in ("label", "unit", "title"):
        if getattr(args, option) is not None and not args.png:
            p.error("--%s needs --png" % option)
    if not (args.at or args.line or args.regions):
        p.error("nothing to probe: give --at, --line or --regions")
    if not 2 <= args.samples <= MAX_SAMPLES:
        p.error("--samples must be from 2 to %d" % MAX_SAMPLES)
    args.parser = p
    return args


def profile_labels(args):
    """(title, field label, length unit) of the --png picture: the folder's
    name unless --title, u unless --label, as poisson-plot names them."""
    folder = os.path.basename(os.path.normpath(os.path.abspath(args.folder)))
    return args.title or folder, args.label or "u", args.unit


def note(text):
    print("%s: %s" % (PROG, text), file=sys.stderr)


def trusted_solution(tables):
    """(Solution, note) of the folder, refused (InputError) where poisson-fluxes
    would refuse it: a result its stamp does not vouch for, a table newer
    than an unstamped result, values off the Dirichlet conditions."""
    solution, reason = poisson_results.choose_solution(tables)
    wrong = poisson_results.dirichlet_problem(tables, solution.values, solution.rounding, solution.path)
    if wrong:
        raise InputError(wrong)
    return solution, reason


def run(args):
    # In full: the Dirichlet values tell a solution of other tables.
    tables = poisson_results.Tables(args.folder)
    for point in args.at + (list(args.line) if args.line else []):
        if len(point) != tables.dim:
            args.parser.error("%s is %dD, but %s describes a %dD mesh"
                              % (",".join(map(number, point)), len(point), args.folder, tables.dim))
    solution, reason = trusted_solution(tables)
    if reason:
        note(reason)
    u = solution.values
    regions = None
    if args.regions:
        groups = os.path.join(args.folder, "groups.json")
        if not os.path.exists(groups):
            regions = []
            note("%s: missing; regions: the whole mesh only" % groups)
        else:
            regions = read_regions(groups, tables)
            if not regions:
                note("%s names no element groups; regions: the whole mesh only" % groups)
    blocks = []
    q = read_flux(args.folder, tables) if args.flux and (args.at or args.line) else None
    locator = Locator(tables.coords, tables.elements) if args.at or args.line else None
    if args.at:
        points = np.array(args.at, dtype=float)
        element, values = interpolate(tables, u, locator, points)
        for k in np.nonzero(element < 0)[0]:
            note("point %d (%s) lies outside the mesh" % (k, ", ".join(map(number, points[k]))))
        rows = point_table(points, element, values)
        blocks.append(with_flux(rows, element, q) if q is not None else rows)
    if args.line:
        a, b = (np.array(e, dtype=float) for e in args.line)
        t = np.linspace(0.0, 1.0, args.samples)
        points = a + t[:, None] * (b - a)
        distance = t * np.linalg.norm(b - a)
        element, values = interpolate(tables, u, locator, points)
        outside = int((element < 0).sum())
        if outside:
            note("%d of %d samples along the line lie outside the mesh" % (outside, len(points)))
        rows = line_table(points, distance, element, values)
        if q is not None:
            rows = with_flux(rows, element, q)
        if args.csv:
            try:
                with open(args.csv, "w") as f:
                    write_rows(rows, f)
            except OSError as e:
                raise InputError("%s: cannot write (%s)" % (args.csv, e.strerror))
        else:
            blocks.append(rows)
        if args.png:
            draw_profile(args.png, distance, values, ["(%s)" % ", ".join(map(number, e)) for e in (a, b)],
                         profile_labels(args))
    if regions is not None:
        blocks.append(region_table(region_rows(tables, u, regions), tables.dim))
    for k, rows in enumerate(blocks):
        if k:
            sys.stdout.write("\n")
        write_rows(rows, sys.stdout)


def main(argv):
    args = parse_args(argv)
    try:
        run(args)
    except InputError as e:
        print("%s: %s" % (PROG, e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    PROG = os.path.basename(sys.argv[0])  # probe.py, or poisson-probe where installed
    sys.exit(poisson_results.run_tool(main, sys.argv[1:], PROG))
