#!/usr/bin/python3
"""How much flows through each boundary of a solved input folder.

usage: poisson-fluxes FOLDER [--solution FILE] [--csv]

For every named group of FOLDER/groups.json (written by poisson-prep), or
for the Dirichlet set and each Neumann and convection table as a whole
when there is none:
  dirichlet   the reaction: rows of K u - f summed over the group's nodes,
              K and f the system before the Dirichlet conditions are
              applied (convection's boundary mass matrix and load included);
  neumann     the prescribed total: value x length (2D) or area (3D);
  convection  -h x the integral of u - u_inf over the group's records,
              with the boundary mass matrix the solver assembles;
  insulated   the boundary under no condition: its length or area, flux 0;
  source      s x area (2D) or volume (3D).
On quadratic meshes (6-node triangles, 10-node tetrahedra) K, f, the
boundary terms, lengths and areas are the solver's isoparametric ones.
Two columns give each boundary row's flow: "total flux", outward D du/dn,
the convention of the Neumann tables, so sources plus boundary fluxes add
up to zero (the report gives that sum); and "heat out", its negative, the
heat that leaves through the group (negative where heat enters), so the
heat out of all boundary rows adds up to the sources.
A step that takes more than 2 s is named on standard error.

The solution is FOLDER/solution.txt (17 digits, written by both solvers)
or FOLDER/results.vtk's field Ux (6 significant digits), or 17-digit
values, one a line, from --solution FILE. The solvers' FOLDER/results.stamp
says which tables, by content, a result answers and whether its solve
passed its checks: a result of a failed solve, of tables whose content has
changed since (whatever their file times), or that the stamp does not
describe is refused. Without a stamp, solution.txt is used only when it is
at least as new as results.vtk and every table, holds one value per node
and rounds to results.vtk's values (otherwise a note on standard error says
why results.vtk is used instead), and a table newer than the result is
refused. Where the residual of the solution leaves the rows uncertain by
more than 1e-3 of the largest, a note says by how much.

Exit status 1, after the report, when the balance is further from zero
than the rounding of the solution's digits explains: the solution does not
solve these tables (a solve that did not converge, or of other tables).
Status 1 too, without a report, for a folder, solution or groups.json that
cannot be used: the tables are the solver's to judge, so one that does not
read as general.txt describes it is named with a pointer to the solver.
Status 2: a mistake in the command line.

Needs only Debian's python3-numpy.
"""

import csv
import math
import os
import sys
import threading
import time

import numpy as np

# The shared readers of the tables, results.vtk and solution.txt lie beside
# this script (installed too).
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from poisson_results import (CONVECTION_TABLES, NEUMANN_TABLES, RADIATION_TABLES, STEFAN_BOLTZMANN, Background, InputError, Parser,  # noqa: E402
                             Tables, boundary_facets, choose_solution, dirichlet_problem, facet_keys, last_listings,
                             p2_element_terms, p2_facet_terms, p2_full_facets, parse_solutions, read_groups_json,
                             read_solution_text, run_tool)

PROG = "fluxes.py"
# The most of the largest row the rows may be uncertain by, unsaid: the
# table's third digit.
UNRESOLVED = 1e-3
CHUNK = 200000  # elements per block: bounds the temporary arrays on big meshes
PROGRESS_AFTER = 2.0  # seconds a step may run before a line on standard error names it
# Rows whose flux crosses the boundary, and so have a "heat out".
BOUNDARY_KINDS = ("dirichlet", "neumann", "convection", "radiation", "insulated")


# ---------------------------------------------------------------- geometry

def element_geometry(tables, rows, columns):
    """Volumes (area in 2D) and basis-function gradients, grads[k][d] the
    d-th component of corner k's gradient, an array over the elements `rows`
    (a slice); columns: the nodes' coordinates axis by axis, contiguous.
    The gradients do not depend on the order of an element's corners, so
    neither do K and f."""
    elems, dim = tables.elements[rows], tables.dim
    # Axis by axis on whole columns: a few passes over contiguous arrays,
    # where np.linalg would call LAPACK once per element.
    corner = [[c[elems[:, k]] for c in columns] for k in range(dim + 1)]
    edge = [[corner[k + 1][d] - corner[0][d] for d in range(dim)] for k in range(dim)]
    # Row k of the inverse of the matrix whose columns are the edges, the
    # gradient of barycentric coordinate k + 1, is a cofactor row over the
    # determinant.
    if dim == 2:
        cof = [[edge[1][1], -edge[1][0]], [-edge[0][1], edge[0][0]]]
    else:
        def cross(a, b):
            return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
        cof = [cross(edge[1], edge[2]), cross(edge[2], edge[0]), cross(edge[0], edge[1])]
    det = sum(edge[0][d] * cof[0][d] for d in range(dim))
    longest = np.abs(edge[0][0])
    for x in (x for row in edge for x in row):
        np.maximum(longest, np.abs(x), out=longest)
    flat = np.abs(det) <= 1e-14 * longest ** dim
    if flat.any():
        e = rows.start + int(np.nonzero(flat)[0][0])
        raise tables.unlike("connectivity", "element %d has no %s" % (e, "area" if dim == 2 else "volume"))
    grads = [None] + [[np.divide(cof[k][d], det, out=cof[k][d]) for d in range(dim)] for k in range(dim)]
    grads[0] = [-sum(grads[k][d] for k in range(1, dim + 1)) for d in range(dim)]
    return np.abs(det) / math.factorial(dim), grads


def facet_measure(coords, facets):
    """Lengths of edges (2 nodes) or areas of triangles (3 nodes)."""
    p = coords[facets]
    if facets.shape[1] == 2:
        return np.linalg.norm(p[:, 1] - p[:, 0], axis=1)
    a, b = p[:, 1] - p[:, 0], p[:, 2] - p[:, 0]
    if coords.shape[1] == 2:
        return 0.5 * np.abs(a[:, 0] * b[:, 1] - a[:, 1] * b[:, 0])
    return 0.5 * np.linalg.norm(np.cross(a, b), axis=1)


def record_measure(problem, facets):
    """Lengths or areas of boundary records (rows of record nodes): on a
    quadratic mesh of the curved pieces their nodes span."""
    if problem.kind.order == 2 and len(facets):
        return p2_facet_terms(problem.coords, facets)[0]
    return facet_measure(problem.coords, facets)


def boundary_pieces(problem, facets):
    """The boundary facets (rows of dim vertices, ascending) as records
    list their nodes: on a quadratic mesh with their edge nodes."""
    if problem.kind.order == 2:
        return p2_full_facets(problem.elements, problem.kind, facets, problem.node_count)
    return facets


def vertex_elements(problem):
    """The elements' vertex columns, all the boundary search needs."""
    if problem.kind.order == 2:
        return np.ascontiguousarray(problem.elements[:, :problem.kind.vertices])
    return problem.elements


def stale_value(text):
    """A group's value that the tables no longer hold (edited after poisson-prep):
    the solve used the tables, so the report does too."""
    note(text + "; the tables' values are used")


def read_groups(path, problem):
    """The groups of groups.json, checked against the tables."""
    listed = read_groups_json(path, problem.dim)
    nodes, last = last_listings(problem.dirichlet_nodes)
    prescribed = np.full(problem.node_count, np.nan)
    prescribed[nodes] = problem.dirichlet_values[last]
    id_key = {"dirichlet": "nodes", "neumann": "records", "convection": "records", "radiation": "records",
              "insulated": "nodes",
              "diffusivity": "elements", "source": "elements"}
    groups = []
    for number, g in enumerate(listed):
        where = "%s group %d" % (path, number)
        if not isinstance(g, dict) or g.get("kind") not in id_key or not isinstance(g.get("name"), str):
            raise InputError("%s: needs a \"name\" and a \"kind\" out of %s" % (where, ", ".join(id_key)))
        where = "%s group %r" % (path, g["name"])
        key = id_key[g["kind"]]
        ids = g.get(key)
        # A convection group has h and u_inf where the others have a value.
        # A radiation group has its emissivity and u_inf.
        for name in {"convection": ("h", "u_inf"), "radiation": ("emissivity", "u_inf")}.get(g["kind"], ("value",)):
            if isinstance(g.get(name), bool) or not isinstance(g.get(name), (int, float)):
                raise InputError("%s: \"%s\" must be a number" % (where, name))
        value = g.get("value")
        if not isinstance(ids, list) or not all(isinstance(i, int) and not isinstance(i, bool) for i in ids):
            raise InputError("%s: \"%s\" must be a list of whole numbers" % (where, key))
        ids = np.array(ids, dtype=np.int64)
        if g["kind"] == "dirichlet":
            known = (ids >= 0) & (ids < problem.node_count)
            known[known] = ~np.isnan(prescribed[ids[known]])
            if not known.all():
                raise InputError("%s: node %d has no condition in dirichlet_bc.txt" % (where, ids[~known][0]))
            off = ~np.isclose(prescribed[ids], value, rtol=1e-9, atol=0)
            if off.any():
                node = ids[off][0]
                stale_value("%s: value %.17g, but dirichlet_bc.txt gives node %d the value %.17g"
                            % (where, value, node, prescribed[node]))
            table = None
        elif g["kind"] == "insulated":
            # A boundary group given no condition, listed by its nodes.
            if value != 0:
                raise InputError("%s: an insulated group has the value 0, not %.17g" % (where, value))
            bad = (ids < 0) | (ids >= problem.node_count)
            if bad.any():
                raise InputError("%s: node %d, but the mesh has %d nodes" % (where, ids[bad][0], problem.node_count))
            table = None
        elif g["kind"] in ("neumann", "convection", "radiation"):
            tables = {"neumann": NEUMANN_TABLES, "convection": CONVECTION_TABLES,
                      "radiation": RADIATION_TABLES}[g["kind"]]
            table = g.get("table")
            if table not in tables:
                raise InputError("%s: \"table\" must be %s" % (where, " or ".join(tables)))
            if g["kind"] == "neumann":
                columns = [("value", problem.neumann[table][1])]
            elif g["kind"] == "radiation":
                columns = list(zip(("emissivity", "u_inf"), problem.radiation[table][1:]))
            else:
                columns = list(zip(("h", "u_inf"), problem.convection[table][1:]))
            count = len(columns[0][1])
            bad = (ids < 0) | (ids >= count)
            if bad.any():
                raise InputError("%s: record %d, but %s has %d records" % (where, ids[bad][0], table, count))
            for name, values in columns:
                off = ~np.isclose(values[ids], g[name], rtol=1e-9, atol=0)
                if off.any():
                    stale_value("%s: %s %.17g, but record %d of %s has %.17g"
                                % (where, name, g[name], ids[off][0], table, values[ids[off][0]]))
        else:
            table = "material.txt" if g["kind"] == "diffusivity" else "source.txt"
            values = problem.material if g["kind"] == "diffusivity" else problem.source
            bad = (ids < 0) | (ids >= problem.element_count)
            if bad.any():
                raise InputError("%s: element %d, but the mesh has %d elements"
                                 % (where, ids[bad][0], problem.element_count))
            off = ~np.isclose(values[ids], value, rtol=1e-9, atol=0)
            if off.any():
                stale_value("%s: value %.17g, but %s gives element %d the value %.17g"
                            % (where, value, table, ids[off][0], values[ids[off][0]]))
        groups.append({"name": g["name"], "kind": g["kind"], "table": table, "ids": ids})
    return groups


# ---------------------------------------------------------------- the solution

def note(text):
    print("%s: %s" % (PROG, text), file=sys.stderr)


class Step:
    """A step of the run that names itself on standard error, once, when it
    has taken PROGRESS_AFTER seconds: from a timer while it runs, or at its
    end when numpy held the interpreter until then."""

    def __init__(self, what):
        self.what = what

    def __enter__(self):
        self.start, self.told, self.lock = time.monotonic(), False, threading.Lock()
        self.timer = threading.Timer(PROGRESS_AFTER, self.tell)
        self.timer.daemon = True
        self.timer.start()
        return self

    def tell(self):
        with self.lock:
            if not self.told:
                self.told = True
                note("%s (%.0f s so far)" % (self.what, time.monotonic() - self.start))

    def __exit__(self, *exc):
        self.timer.cancel()
        if time.monotonic() - self.start >= PROGRESS_AFTER:
            self.tell()
        return False


def solution_of(tables, given, parsed=None):
    """(values, file, rounding of each value): --solution FILE when given,
    else FOLDER/solution.txt when it is the folder's latest solution, else
    results.vtk with a note why solution.txt was passed over. parsed: as
    for choose_solution."""
    if given:
        return read_solution_text(given, tables.node_count), given, np.zeros(tables.node_count)
    solution, reason = choose_solution(tables, parsed)
    if reason:
        note(reason)
    return solution.values, solution.path, solution.rounding


# ---------------------------------------------------------------- computing

def convection_terms(problem, table):
    """(nodes, h, u_inf, measures) of a convection table's records."""
    nodes, h, ambient = problem.convection[table]
    return nodes, h, ambient, record_measure(problem, nodes)


def convection_heat_out(problem, table, u):
    """-h x the integral of u - u_inf over each record of a convection
    table: the row sums of its boundary mass matrix times u, less its load."""
    facets, h, ambient, sizes = convection_terms(problem, table)
    if problem.kind.order == 2 and len(facets):
        loads = p2_facet_terms(problem.coords, facets)[1]
        return facets, sizes, -h * (np.einsum("mi,mi->m", loads, u[facets]) - ambient * sizes)
    return facets, sizes, -h * sizes * (u[facets].mean(axis=1) - ambient)


def radiation_terms(problem, table, u):
    """(nodes, measures, each node's share of the loss, records x nodes) of a
    radiation table: eps sigma (T^4 - T_inf^4) |e| / k at each of a record's
    k nodes, the nodal rule the solver uses; and its derivative, the
    4 eps sigma T^3 |e| / k that the rounding of u scales."""
    nodes, eps, ambient = problem.radiation[table]
    if not len(nodes):
        empty = np.zeros((0, nodes.shape[1] if nodes.ndim == 2 else 1))
        return nodes, np.zeros(0), empty, empty
    sizes = facet_measure(problem.coords, nodes)
    k = nodes.shape[1] if len(nodes) else 1
    t = u[nodes] + problem.kelvin_offset
    t_inf = (ambient + problem.kelvin_offset)[:, None]
    weight = (eps * STEFAN_BOLTZMANN * sizes / k)[:, None]
    return nodes, sizes, weight * (t ** 4 - t_inf ** 4), weight * 4.0 * t ** 3


def nodal_balance(problem, u, rounding, free):
    """K u - f at every node, with K and f before the Dirichlet conditions
    (K: the stiffness and the convection records' boundary mass matrices,
    f: sources, Neumann and convection loads), and what the rounding of u
    (each value's possible error) can change: per node sum_j |K_ij|
    rounding_j, and in the sum of K u - f over the `free` nodes sum_j |c_j|
    rounding_j with c = K 1_free (the stiffness rows sum to zero, so only
    nodes next to a Dirichlet node or under convection count). Also the
    loads the solve balances, sum over the free nodes of |f - K u_D| (u_D:
    u at the Dirichlet nodes, 0 elsewhere), a bound on sum_ij |K_ij u_j|,
    the size of the flows, and the element volumes."""
    n, d = problem.node_count, problem.dim
    ku, kd, column, bound, load = (np.zeros(n) for _ in range(5))
    fixed = np.where(free, 0.0, u)
    ones = free.astype(float)
    rounded = rounding.any()
    flow = 0.0

    def add_block(nodes, times, magnitudes, traces, loads, near):
        """Adds the local matrices of records on `nodes` (records x k):
        times(v, which) is the matrices of records `which` (an index)
        times v (len(which) x k), magnitudes() the matrices' entries'
        magnitudes (records x k x k, asked for only with rounded values),
        traces their traces; loads (records x k); near: the records whose
        matrix can give K 1_free, or K u_D at a free node, other than 0."""
        nonlocal flow
        flat = nodes.ravel()
        # Sums per node over the span of node ids this block uses, not all
        # n: a block of a big mesh touches a small part of it.
        lo, hi = int(flat.min()), int(flat.max()) + 1
        local = flat - lo

        def add(total, values, at=local):
            total[lo:hi] += np.bincount(at, values.ravel(), hi - lo)

        ue = u[nodes]
        add(ku, times(ue, slice(None)))
        if len(near):
            at = nodes[near]
            add(kd, times(fixed[at], near), at.ravel() - lo)
            add(column, times(ones[at], near), at.ravel() - lo)
        add(load, loads)
        if rounded:
            add(bound, np.matmul(magnitudes(), rounding[nodes][:, :, None]))
        # |K_ij| <= (K_ii + K_jj) / 2 in a positive semi-definite matrix:
        # the sum over i, j of |K_ij u_j| is at most k x trace x max |u_j|.
        flow += float(np.abs(ue).max(axis=1) @ traces) * nodes.shape[1]

    volumes = np.empty(problem.element_count)
    diffusivity = problem.diffusivity(u)
    columns = [np.ascontiguousarray(problem.coords[:, c]) for c in range(d)]
    corners = range(d + 1)
    quadratic = problem.kind.order == 2
    for start in range(0, problem.element_count if not quadratic else 0, CHUNK):
        rows = slice(start, min(start + CHUNK, problem.element_count))
        vol, g = element_geometry(problem, rows, columns)
        volumes[rows] = vol
        weight = diffusivity[rows] * vol

        # The element matrix is D |e| g_i . g_j: times v, D |e| g_i . (grad of v).
        def times(v, which):
            gw = [[x[which] for x in gk] for gk in g]
            grad = [sum(gw[k][a] * v[:, k] for k in corners) for a in range(d)]
            return np.stack([weight[which] * sum(gw[k][a] * grad[a] for a in range(d)) for k in corners], axis=1)

        def magnitudes():
            grads = np.stack([np.stack(gk, axis=1) for gk in g], axis=1)
            return np.abs(weight[:, None, None] * np.matmul(grads, np.swapaxes(grads, 1, 2)))

        traces = weight * sum(x * x for gk in g for x in gk)
        elems = problem.elements[rows]
        # A stiffness matrix's rows sum to zero: with its nodes all free or
        # all fixed, K 1_free and K u_D at the free nodes (all that is
        # used of it) get nothing from it.
        fixed_corners = ~free[elems]
        near = np.flatnonzero(fixed_corners.any(axis=1) & ~fixed_corners.all(axis=1))
        add_block(elems, times, magnitudes, traces, np.repeat(problem.source[rows] * vol / (d + 1), d + 1), near)
    for start in range(0, problem.element_count if quadratic else 0, CHUNK // 10):
        rows = slice(start, min(start + CHUNK // 10, problem.element_count))
        elems = problem.elements[rows]
        vol, moments, stiffness = p2_element_terms(problem.coords, elems, problem.kind, problem.material[rows])
        volumes[rows] = vol
        fixed_corners = ~free[elems]
        near = np.flatnonzero(fixed_corners.any(axis=1) & ~fixed_corners.all(axis=1))
        add_matrices(add_block, elems, stiffness, problem.source[rows, None] * moments, near)
    for table in CONVECTION_TABLES:
        nodes, h, ambient, sizes = convection_terms(problem, table)
        k = nodes.shape[1]
        if quadratic and len(nodes):
            _, loads_p2, masses = p2_facet_terms(problem.coords, nodes)
            add_matrices(add_block, nodes, h[:, None, None] * masses, (h * ambient)[:, None] * loads_p2,
                         np.arange(len(nodes)))
        for start in range(0, len(nodes) if not quadratic else 0, CHUNK):
            rows = slice(start, start + CHUNK)
            # The consistent boundary mass matrix h |e| (1 + delta_ij) / (k (k + 1))
            # and the load h u_inf |e| / k, as the solver assembles them.
            mass = (h[rows] * sizes[rows] / (k * (k + 1)))[:, None, None] * (1.0 + np.eye(k))
            add_block(nodes[rows], lambda v, which: np.matmul(mass[which], v[:, :, None])[:, :, 0],
                      lambda: np.abs(mass), np.trace(mass, axis1=1, axis2=2),
                      np.repeat(h[rows] * ambient[rows] * sizes[rows] / k, k), np.arange(len(mass)))
    for table in RADIATION_TABLES:
        nodes, _, loss, slope = radiation_terms(problem, table, u)
        if len(nodes):
            ku += np.bincount(nodes.ravel(), loss.ravel(), n)
            bound += np.bincount(nodes.ravel(), (slope * rounding[nodes]).ravel(), n)
            flow += float(np.abs(loss).sum())
    for facets, values in problem.neumann.values():
        if len(facets) and quadratic:
            share = values[:, None] * p2_facet_terms(problem.coords, facets)[1]
            load += np.bincount(facets.ravel(), share.ravel(), n)
        elif len(facets):
            share = values * facet_measure(problem.coords, facets) / facets.shape[1]
            load += np.bincount(facets.ravel(), np.repeat(share, facets.shape[1]), n)
    loads = math.fsum(np.abs(load - kd)[free])
    return ku - load, bound, float(np.abs(column) @ rounding), loads, flow, volumes


def add_matrices(add_block, nodes, matrices, loads, near):
    """add_block() of explicit local matrices (records x k x k) and loads
    (records x k) on `nodes`, as the quadratic terms come."""
    add_block(nodes, lambda v, which: np.matmul(matrices[which], v[:, :, None])[:, :, 0], lambda: np.abs(matrices),
              np.trace(matrices, axis1=1, axis2=2), loads, near)


def first_owner(groups, size):
    """For each id, the index of the first group listing it (-1: none), and
    how many ids more than one group lists."""
    owner = np.full(size, -1)
    shared = 0
    for k, g in enumerate(groups):
        ids = np.unique(g["ids"])
        shared += int((owner[ids] >= 0).sum())
        free = ids[owner[ids] < 0]
        owner[free] = k
    return owner, shared


def flux_rows(problem, u, groups, rounding, boundary):
    """The report's rows (name, kind, measure, total), its footnotes, the
    most the rounding can shift a reaction, and how far from zero the
    balance may be before the solution cannot be this folder's. boundary:
    the Background finding the mesh's boundary_facets, started early (the
    search takes as long as the rest, and needs only the mesh)."""
    constrained = np.zeros(problem.node_count, bool)
    constrained[problem.dirichlet_nodes] = True
    with Step("computing K u - f on %d elements" % problem.element_count):
        residual, bound, balance_rounding, loads, flow, volumes = nodal_balance(problem, u, rounding, ~constrained)
    with Step("finding the boundary of %d elements" % problem.element_count):
        facets, facet_ids, _ = boundary.result()
    notes, rows = [], []
    groups = groups or []

    # Dirichlet: a node listed by several groups counts in the first.
    dirichlet = [g for g in groups if g["kind"] == "dirichlet"]
    owner, shared = first_owner(dirichlet, problem.node_count)
    sets = [(g["name"], np.unique(g["ids"]), owner == k) for k, g in enumerate(dirichlet)]
    rest = constrained & (owner < 0)
    if rest.any():
        sets.append(("(ungrouped)" if dirichlet else "dirichlet_bc.txt", np.nonzero(rest)[0], rest))
    worst_bound = 0.0
    # A facet belongs to a set of nodes when all its nodes do, edge nodes too.
    pieces = boundary_pieces(problem, facets)
    facet_sizes = record_measure(problem, pieces)
    for name, members, counted in sets:
        inside = np.zeros(problem.node_count, bool)
        inside[members] = True
        measure = facet_sizes[inside[pieces].all(axis=1)].sum()
        rows.append((name, "dirichlet", measure, residual[counted].sum()))
        worst_bound = max(worst_bound, bound[counted].sum())
    if shared:
        notes.append("%d node%s listed in several Dirichlet groups count%s in the first group listing %s."
                     % (shared, "" if shared == 1 else "s", "s" if shared == 1 else "", "it" if shared == 1 else "them"))

    # Neumann and convection: per group, then the records no group lists,
    # table by table. A convection record's heat out is h times the
    # integral of u - u_inf over it, h |e| (mean of u at its corners - u_inf):
    # the row sums of the boundary mass matrix the solver adds to K, less
    # the load it adds to f, so that the balance closes.
    conditioned = constrained[pieces].all(axis=1)  # boundary facets under a condition
    for kind, tables in (("neumann", NEUMANN_TABLES), ("convection", CONVECTION_TABLES),
                         ("radiation", RADIATION_TABLES)):
        listing = [g for g in groups if g["kind"] == kind]
        shared = 0
        for table in tables:
            if kind == "neumann":
                facets_t, values = problem.neumann[table]
                sizes = record_measure(problem, facets_t)
                totals = values * sizes
            elif kind == "radiation":
                facets_t, sizes, loss, _ = radiation_terms(problem, table, u)
                totals = -loss.sum(axis=1)
            else:
                facets_t, sizes, totals = convection_heat_out(problem, table, u)
            if not len(facets_t):
                continue
            # Records are matched to the boundary by their vertices.
            vertices = facets_t[:, :facets.shape[1]]
            if facets_t.shape[1] == problem.kind.facet_nodes:
                conditioned |= np.isin(facet_ids, facet_keys(np.sort(vertices, axis=1), problem.node_count))
            mine = [g for g in listing if g["table"] == table]
            owner, more = first_owner(mine, len(facets_t))
            shared += more
            for k, g in enumerate(mine):
                rows.append((g["name"], kind, sizes[owner == k].sum(), totals[owner == k].sum()))
            rest = owner < 0
            if rest.any():
                rows.append(("(ungrouped %s)" % table if listing else table, kind,
                             sizes[rest].sum(), totals[rest].sum()))
        if shared:
            notes.append("%d %s record%s listed in several groups count%s in the first."
                         % (shared, kind.capitalize(), "" if shared == 1 else "s", "s" if shared == 1 else ""))

    # The boundary under no condition, through which nothing flows: per
    # named group (its facets whose nodes it all holds), then the rest. A
    # group with no such facet (an interface inside the body, or a boundary
    # whose every facet has a condition) is not a row.
    open_facet = ~conditioned
    shared = 0
    for g in (g for g in groups if g["kind"] == "insulated"):
        inside = np.zeros(problem.node_count, bool)
        inside[g["ids"]] = True
        mine = inside[pieces].all(axis=1) & ~conditioned
        shared += int((mine & ~open_facet).sum())
        mine &= open_facet
        open_facet &= ~mine
        if mine.any():
            rows.append((g["name"], "insulated", facet_sizes[mine].sum(), 0.0))
        else:
            notes.append("%r, given no condition, holds no boundary %s without one: not a row."
                         % (g["name"], "edge" if problem.dim == 2 else "face"))
    if shared:
        notes.append("%d boundary %s%s listed in several insulated groups count%s in the first."
                     % (shared, "edge" if problem.dim == 2 else "face", "" if shared == 1 else "s",
                        "s" if shared == 1 else ""))
    if open_facet.any():
        rows.append(("(ungrouped insulated)" if any(g["kind"] == "insulated" for g in groups) else "(insulated)",
                     "insulated", facet_sizes[open_facet].sum(), 0.0))

    # Sources, per source group and the elements no source group lists.
    sources = [g for g in groups if g["kind"] == "source"]
    owner, shared = first_owner(sources, problem.element_count)
    amount = problem.source * volumes
    for k, g in enumerate(sources):
        rows.append((g["name"], "source", volumes[owner == k].sum(), amount[owner == k].sum()))
    rest = owner < 0
    if rest.any():
        rows.append(("(other elements)" if sources else "(all elements)", "source",
                     volumes[rest].sum(), amount[rest].sum()))
    if shared:
        notes.append("%d element%s listed in several source groups count%s in the first."
                     % (shared, "" if shared == 1 else "s", "s" if shared == 1 else ""))
    # The balance is minus the sum of K u - f over the free nodes, which the
    # solve makes zero. Off zero it may be by what the rounding of the
    # values explains (balance_rounding, a strict bound), by the solver's
    # residual, which a converged solve keeps within 1e-8 of the loads it
    # balances (the console program accepts 1e-8 of its right-hand side;
    # on a 1e5-node cube poisson-mpi's default 1e-10 of its right-hand side
    # left 1e-10 of the loads, -ksp_rtol 1e-8 left 4e-9), and by the float
    # sums, 1e-14 of the flows. Further off, u does not solve these tables.
    slack = 1e-8 * loads + 1e-14 * flow
    # How far any boundary row of this u may be from that of the exact
    # solution: K u - f at the free nodes is K_ff (u - u*), and a row's
    # error is a weighted sum of it whose weights (the share of a unit
    # load that leaves through the row) lie within [0, 1]. The residual
    # at hand, not the worst a converged solve may leave: with a strong
    # film the loads are huge beside the rows, its residual is not.
    uncertainty = math.fsum(np.abs(residual[~constrained])) + 1e-14 * flow
    return rows, notes, worst_bound, balance_rounding + slack, uncertainty


# ---------------------------------------------------------------- reporting

def number(v):
    return "%.6g" % v


def heat_out(kind, total):
    """The heat leaving through a boundary row, -(outward D du/dn); None for
    sources. 0 - total: an insulated row reads 0, not -0."""
    return 0.0 - total if kind in BOUNDARY_KINDS else None


def report(problem, rows, notes, origin, worst_bound, out):
    """The table for people; worst_bound is None for a 17-digit solution."""
    measure = "length/area" if problem.dim == 2 else "area/volume"
    table = [("group", "kind", measure, "total flux", "heat out", "mean flux")]
    for name, kind, size, total in rows:
        out_of = heat_out(kind, total)
        table.append((name, kind, number(size), number(total), "-" if out_of is None else number(out_of),
                      number(total / size) if size > 0 else "-"))
    widths = [max(len(r[c]) for r in table) for c in range(len(table[0]))]
    out.write("%s: %dD, %d nodes, %d %s; solution from %s\n\n"
              % (problem.folder, problem.dim, problem.node_count, problem.element_count,
                 "triangles" if problem.dim == 2 else "tetrahedra", origin))
    for r in table:
        out.write("  ".join([r[0].ljust(widths[0]), r[1].ljust(widths[1])] +
                            [r[c].rjust(widths[c]) for c in range(2, len(r))]).rstrip() + "\n")
    terms = [total for _, _, _, total in rows]
    largest = max(abs(t) for t in terms) if terms else 0.0
    balance = math.fsum(terms)
    out.write("\nbalance, sources + boundary fluxes: %.3g" % balance)
    if largest > 0:
        out.write(" (%.2g of the largest term)" % (abs(balance) / largest))
    out.write("\ntotal and mean flux: outward D du/dn, negative where heat leaves; heat out = -(total flux)\n")
    if worst_bound is not None:
        out.write("results.vtk keeps 6 significant digits: rounding them can shift a reaction by up "
                  "to %.2g.\nFor more, solve again (both solvers write solution.txt) or pass --solution FILE "
                  "with 17-digit values.\n" % worst_bound)
    for note in notes:
        out.write("note: %s\n" % note)


def unresolved_rows(problem, rows, uncertainty, six):
    """"" or why the rows cannot be told apart from the noise: the heat out
    of a convection row is h |e| (u - u_inf), and with a film coefficient
    large beside D |e| / (the element size) u differs from u_inf by less
    than the solution's digits or its solve resolve. The rows then look like
    a table, with a balance the check lets pass, yet each may be off by
    `uncertainty` (flux_rows's bound from the residual of this solution);
    six: the solution has 6 digits (results.vtk)."""
    largest = max((abs(t) for _, _, _, t in rows), default=0.0)
    if not uncertainty > UNRESOLVED * largest:
        return ""
    films = [problem.convection[t][1] for t in CONVECTION_TABLES if len(problem.convection[t][1])]
    cause = ("film coefficients up to h = %.3g" % max(h.max() for h in films)) if films else "loads this large"
    text = ("the rows are resolved only to within %.2g, %.2g of the largest row: beside %s the residual of this "
            "solution (%s) leaves the heat out of each row uncertain by as much"
            % (uncertainty, uncertainty / largest if largest > 0 else math.inf, cause,
               "rounded to 6 digits" if six else "sum of |K u - f| over the free nodes"))
    return text + ("; solve again (both solvers write solution.txt)" if six else "")


def write_csv(rows, out):
    w = csv.writer(out, lineterminator="\n")
    # heat_out comes last so that readers of the first five columns by
    # position keep working.
    w.writerow(["group", "kind", "measure", "total", "mean", "heat_out"])
    for name, kind, size, total in rows:
        out_of = heat_out(kind, total)
        w.writerow([name, kind, repr(float(size)), repr(float(total)),
                    repr(float(total / size)) if size > 0 else "", "" if out_of is None else repr(float(out_of))])
    w.writerow(["balance", "", "", repr(math.fsum(t for _, _, _, t in rows)), "", ""])


def parse_args(argv):
    p = Parser(
        prog=PROG,
        description="Total flux through each boundary group of a solved input folder, "
                    "the total source, and the balance of the two.",
        epilog="'total flux' is outward D du/dn (the sign of the Neumann tables, negative "
               "where heat leaves): sources plus boundary fluxes add up to zero. 'heat out' is "
               "its negative, positive where heat leaves through the group; over all boundary "
               "rows it adds up to the sources. Dirichlet groups get the reaction of their "
               "nodes, Neumann groups the prescribed value times length (2D) or area (3D), "
               "convection groups -h times the integral of u - u_inf over their records, "
               "insulated groups (boundary groups poisson-prep was given no condition for) and "
               "the rest of the boundary under no condition ('(insulated)') their length or area "
               "with flux 0. Groups come from FOLDER/groups.json when present. A step longer than 2 s is named on standard "
               "error. Status 1 when the balance does not close within what the solution's "
               "digits explain, or when the folder cannot be used (a result of a failed solve, or of tables "
               "changed since, as FOLDER/results.stamp tells); 2 for a mistake in the command.")
    p.add_argument("folder", metavar="FOLDER", help="solved input folder (the eight tables and results.vtk)")
    p.add_argument("--solution", metavar="FILE",
                   help="nodal values, one a line (default FOLDER/solution.txt when "
                        "FOLDER/results.stamp vouches for it, or, without a stamp, when it is "
                        "newer than the tables and results.vtk and agrees with it; else "
                        "FOLDER/results.vtk's Ux)")
    p.add_argument("--csv", action="store_true", help="print the rows as CSV, full precision: group, kind, measure, total, mean, heat_out")
    return p.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    try:
        # The solution's files need no table: parsed beside the tables.
        solutions = None if args.solution else Background(parse_solutions, args.folder)
        with Step("reading the tables of %s" % args.folder):
            problem = Tables(args.folder)
        boundary = Background(boundary_facets, vertex_elements(problem), problem.node_count)
        with Step("reading the solution"):
            u, origin, rounding = solution_of(problem, args.solution, solutions and solutions.result())
        six = rounding.any()  # else every digit: 17-digit text or results.vtk as double
        # A solution of some other problem would give meaningless reactions.
        wrong = dirichlet_problem(problem, u, rounding, origin)
        if wrong:
            raise InputError(wrong)
        nodes, last = last_listings(problem.dirichlet_nodes)
        # The solver imposes the prescribed values exactly; the file's
        # rounded copies of them would only add rounding to the reactions.
        u, rounding = u.copy(), rounding.copy()
        u[nodes] = problem.dirichlet_values[last]
        rounding[nodes] = 0.0
        groups_path = os.path.join(args.folder, "groups.json")
        with Step("reading %s" % groups_path):
            groups = read_groups(groups_path, problem) if os.path.exists(groups_path) else None
        rows, notes, worst, allowed, uncertainty = flux_rows(problem, u, groups, rounding, boundary)
    except InputError as e:
        print("%s: %s" % (PROG, e), file=sys.stderr)
        return 1
    if args.csv:
        write_csv(rows, sys.stdout)
    else:
        report(problem, rows, notes, origin + (" (6 digits)" if six else ""), worst if six else None, sys.stdout)
    balance = math.fsum(total for _, _, _, total in rows)
    # A solution that does not solve the tables is told as such alone.
    unresolved = unresolved_rows(problem, rows, uncertainty, six) if abs(balance) <= allowed else ""
    if unresolved:
        note(unresolved)
    if not math.isfinite(allowed):
        # An infinite allowance would pass any balance.
        note("the balance cannot be checked: what rounding and a converged solve may leave is %s, beyond the "
             "range of double (terms of these tables overflow)" % allowed)
        return 1
    if not abs(balance) <= allowed:
        note("the balance %.6g is beyond the %.2g that rounding and a converged solve explain: %s does not "
             "solve these tables (a solve that did not converge, or of other tables)"
             % (balance, allowed, origin))
        return 1
    return 0


if __name__ == "__main__":
    PROG = os.path.basename(sys.argv[0])  # fluxes.py, or poisson-fluxes where installed
    sys.exit(run_tool(main, sys.argv[1:], PROG))
