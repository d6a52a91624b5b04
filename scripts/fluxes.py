#!/usr/bin/python3
"""How much flows through each boundary of a solved input folder.

usage: poisson-fluxes FOLDER [--solution FILE] [--csv]

For every named group of FOLDER/groups.json (written by poisson-prep), or
for the Dirichlet set and each Neumann table as a whole when there is none:
  dirichlet  the reaction: rows of K u - f summed over the group's nodes,
             K and f the system before the Dirichlet conditions are applied;
  neumann    the prescribed total: value x length (2D) or area (3D);
  source     s x area (2D) or volume (3D).
Boundary fluxes are outward D du/dn, the convention of the Neumann tables,
so sources plus boundary fluxes add up to zero; the report gives that sum.

The solution is FOLDER/results.vtk's field Ux (6 significant digits), or
17-digit values, one a line, from --solution FILE or FOLDER/solution.txt
(poisson-mpi FOLDER -poisson_dump_solution FOLDER/solution.txt). A
solution.txt is used only when it is at least as new as results.vtk and
every table, holds one value per node and rounds to results.vtk's values;
otherwise a note on standard error says why results.vtk is used instead.

Exit status 1, after the report, when the balance is further from zero
than the rounding of the solution's digits explains: the solution does not
solve these tables (a solve that did not converge, or of other tables).

Needs only Debian's python3-numpy.
"""

import argparse
import csv
import json
import math
import os
import sys

import numpy as np

# The shared readers of the tables, results.vtk and solution.txt lie beside
# this script (installed too).
sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from poisson_results import (NEUMANN_TABLES, InputError, Tables, choose_solution,  # noqa: E402
                             read_solution_text)

PROG = "fluxes.py"
CHUNK = 200000  # elements per block: bounds the temporary arrays on big meshes


# ---------------------------------------------------------------- geometry

def element_geometry(tables, rows):
    """Volumes (area in 2D) and basis-function gradients (elements x
    corners x dim) of the elements `rows` (a slice); the gradients do not
    depend on the order of an element's corners, so neither do K and f."""
    p = tables.coords[tables.elements[rows]]
    jac = np.swapaxes(p[:, 1:, :] - p[:, :1, :], 1, 2)  # columns: edges from corner 0
    det = np.linalg.det(jac)
    flat = np.abs(det) <= 1e-14 * np.abs(jac).max(axis=(1, 2)) ** tables.dim
    if flat.any():
        e = rows.start + int(np.nonzero(flat)[0][0])
        raise InputError("%s line %d: element %d has no %s"
                         % (tables.path("connectivity"), tables.element_lines[e], e,
                            "area" if tables.dim == 2 else "volume"))
    inv = np.linalg.inv(jac)  # row k: gradient of barycentric coordinate k + 1
    grads = np.concatenate([-inv.sum(axis=1, keepdims=True), inv], axis=1)
    return np.abs(det) / math.factorial(tables.dim), grads


def facet_measure(coords, facets):
    """Lengths of edges (2 nodes) or areas of triangles (3 nodes)."""
    p = coords[facets]
    if facets.shape[1] == 2:
        return np.linalg.norm(p[:, 1] - p[:, 0], axis=1)
    a, b = p[:, 1] - p[:, 0], p[:, 2] - p[:, 0]
    if coords.shape[1] == 2:
        return 0.5 * np.abs(a[:, 0] * b[:, 1] - a[:, 1] * b[:, 0])
    return 0.5 * np.linalg.norm(np.cross(a, b), axis=1)


def boundary_facets(elements):
    """Edges of exactly one triangle, or faces of exactly one tetrahedron."""
    k = elements.shape[1]
    local = [[a, b] for a in range(k) for b in range(a + 1, k)] if k == 3 else \
        [[0, 1, 2], [0, 1, 3], [0, 2, 3], [1, 2, 3]]
    facets = np.sort(np.concatenate([elements[:, c] for c in local]), axis=1)
    n = int(elements.max()) + 1 if elements.size else 1
    if n ** facets.shape[1] < 2 ** 63:
        # One integer per facet sorts many times faster than rows do.
        keys = np.zeros(len(facets), dtype=np.int64)
        for c in range(facets.shape[1]):
            keys = keys * n + facets[:, c]
        _, first, counts = np.unique(keys, return_index=True, return_counts=True)
        return facets[first[counts == 1]]
    unique, counts = np.unique(facets, axis=0, return_counts=True)
    return unique[counts == 1]


def read_groups(path, problem):
    """The groups of groups.json, checked against the tables."""
    try:
        with open(path) as f:
            doc = json.load(f)
    except (OSError, ValueError) as e:
        raise InputError("%s: cannot read (%s)" % (path, e))
    if not isinstance(doc, dict) or doc.get("format") != 1 or not isinstance(doc.get("groups"), list):
        raise InputError("%s: expected an object with \"format\": 1 and a \"groups\" list" % path)
    if doc.get("dimension") != problem.dim:
        raise InputError("%s: dimension %r, but general.txt describes a %dD mesh"
                         % (path, doc.get("dimension"), problem.dim))
    prescribed = dict(zip(problem.dirichlet_nodes.tolist(), problem.dirichlet_values.tolist()))
    id_key = {"dirichlet": "nodes", "neumann": "records", "diffusivity": "elements", "source": "elements"}
    groups = []
    for number, g in enumerate(doc["groups"]):
        where = "%s group %d" % (path, number)
        if not isinstance(g, dict) or g.get("kind") not in id_key or not isinstance(g.get("name"), str):
            raise InputError("%s: needs a \"name\" and a \"kind\" out of %s" % (where, ", ".join(id_key)))
        where = "%s group %r" % (path, g["name"])
        value, key = g.get("value"), id_key[g["kind"]]
        ids = g.get(key)
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise InputError("%s: \"value\" must be a number" % where)
        if not isinstance(ids, list) or not all(isinstance(i, int) and not isinstance(i, bool) for i in ids):
            raise InputError("%s: \"%s\" must be a list of whole numbers" % (where, key))
        ids = np.array(ids, dtype=np.int64)
        if g["kind"] == "dirichlet":
            for node in ids.tolist():
                if node not in prescribed:
                    raise InputError("%s: node %d has no condition in dirichlet_bc.txt" % (where, node))
                if not np.isclose(prescribed[node], value, rtol=1e-9, atol=0):
                    raise InputError("%s: value %.17g, but dirichlet_bc.txt gives node %d the value %.17g"
                                     % (where, value, node, prescribed[node]))
            table = None
        elif g["kind"] == "neumann":
            table = g.get("table")
            if table not in NEUMANN_TABLES:
                raise InputError("%s: \"table\" must be %s" % (where, " or ".join(NEUMANN_TABLES)))
            values = problem.neumann[table][1]
            bad = (ids < 0) | (ids >= len(values))
            if bad.any():
                raise InputError("%s: record %d, but %s has %d records"
                                 % (where, ids[bad][0], table, len(values)))
            off = ~np.isclose(values[ids], value, rtol=1e-9, atol=0)
            if off.any():
                raise InputError("%s: value %.17g, but record %d of %s has %.17g"
                                 % (where, value, ids[off][0], table, values[ids[off][0]]))
        else:
            table = "material.txt" if g["kind"] == "diffusivity" else "source.txt"
            values = problem.material if g["kind"] == "diffusivity" else problem.source
            bad = (ids < 0) | (ids >= problem.element_count)
            if bad.any():
                raise InputError("%s: element %d, but the mesh has %d elements"
                                 % (where, ids[bad][0], problem.element_count))
            off = ~np.isclose(values[ids], value, rtol=1e-9, atol=0)
            if off.any():
                raise InputError("%s: value %.17g, but %s gives element %d the value %.17g"
                                 % (where, value, table, ids[off][0], values[ids[off][0]]))
        groups.append({"name": g["name"], "kind": g["kind"], "table": table, "ids": ids})
    return groups


# ---------------------------------------------------------------- the solution

def note(text):
    print("%s: %s" % (PROG, text), file=sys.stderr)


def solution_of(tables, given):
    """(values, file, rounding of each value): --solution FILE when given,
    else FOLDER/solution.txt when it is the folder's latest solution, else
    results.vtk with a note why solution.txt was passed over."""
    if given:
        return read_solution_text(given, tables.node_count), given, np.zeros(tables.node_count)
    solution, reason = choose_solution(tables)
    if reason:
        note(reason)
    return solution.values, solution.path, solution.rounding


# ---------------------------------------------------------------- computing

def nodal_balance(problem, u, rounding, free):
    """K u - f at every node, with K and f before the Dirichlet conditions,
    and what the rounding of u (each value's possible error) can change:
    per node sum_j |K_ij| rounding_j, and in the sum of K u - f over the
    `free` nodes sum_j |c_j| rounding_j with c = K 1_free (the rows of K sum
    to zero, so only nodes next to a Dirichlet node count). Also the loads
    the solve balances, sum over the free nodes of |f - K u_D| (u_D: u at
    the Dirichlet nodes, 0 elsewhere), sum_ij |K_ij u_j|, the size of the
    flows, and the element volumes."""
    n, d = problem.node_count, problem.dim
    ku = np.zeros(n)
    kd = np.zeros(n)
    fixed = np.where(free, 0.0, u)
    bound = np.zeros(n)
    column = np.zeros(n)
    flow = 0.0
    load = np.zeros(n)
    volumes = np.empty(problem.element_count)
    for start in range(0, problem.element_count, CHUNK):
        rows = slice(start, min(start + CHUNK, problem.element_count))
        elems = problem.elements[rows]
        vol, grads = element_geometry(problem, rows)
        volumes[rows] = vol
        weight = problem.material[rows] * vol

        def times(v):
            """K_e v_e of every element."""
            return weight[:, None] * np.einsum("eid,ed->ei", grads, np.einsum("eid,ei->ed", grads, v))

        ku += np.bincount(elems.ravel(), times(u[elems]).ravel(), n)
        kd += np.bincount(elems.ravel(), times(fixed[elems]).ravel(), n)
        column += np.bincount(elems.ravel(), times(free[elems].astype(float)).ravel(), n)
        stiff = np.abs(weight[:, None, None] * np.einsum("eid,ejd->eij", grads, grads))
        bound += np.bincount(elems.ravel(), np.einsum("eij,ej->ei", stiff, rounding[elems]).ravel(), n)
        flow += float(np.einsum("eij,ej->", stiff, np.abs(u[elems])))
        load += np.bincount(elems.ravel(), np.repeat(problem.source[rows] * vol / (d + 1), d + 1), n)
    for facets, values in problem.neumann.values():
        if len(facets):
            share = values * facet_measure(problem.coords, facets) / facets.shape[1]
            load += np.bincount(facets.ravel(), np.repeat(share, facets.shape[1]), n)
    loads = math.fsum(np.abs(load - kd)[free])
    return ku - load, bound, float(np.abs(column) @ rounding), loads, flow, volumes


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


def flux_rows(problem, u, groups, rounding):
    """The report's rows (name, kind, measure, total), its footnotes, the
    most the rounding can shift a reaction, and how far from zero the
    balance may be before the solution cannot be this folder's."""
    constrained = np.zeros(problem.node_count, bool)
    constrained[problem.dirichlet_nodes] = True
    residual, bound, balance_rounding, loads, flow, volumes = nodal_balance(problem, u, rounding, ~constrained)
    facets = boundary_facets(problem.elements)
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
    for name, members, counted in sets:
        inside = np.zeros(problem.node_count, bool)
        inside[members] = True
        measure = facet_measure(problem.coords, facets[inside[facets].all(axis=1)]).sum()
        rows.append((name, "dirichlet", measure, residual[counted].sum()))
        worst_bound = max(worst_bound, bound[counted].sum())
    if shared:
        notes.append("%d node%s listed in several Dirichlet groups count%s in the first group listing %s."
                     % (shared, "" if shared == 1 else "s", "s" if shared == 1 else "", "it" if shared == 1 else "them"))

    # Neumann: per group, then the records no group lists, table by table.
    neumann = [g for g in groups if g["kind"] == "neumann"]
    shared = 0
    for table in NEUMANN_TABLES:
        facets_t, values = problem.neumann[table]
        if not len(values):
            continue
        sizes = facet_measure(problem.coords, facets_t)
        mine = [g for g in neumann if g["table"] == table]
        owner, more = first_owner(mine, len(values))
        shared += more
        for k, g in enumerate(mine):
            rows.append((g["name"], "neumann", sizes[owner == k].sum(), (values * sizes)[owner == k].sum()))
        rest = owner < 0
        if rest.any():
            rows.append(("(ungrouped %s)" % table if neumann else table, "neumann",
                         sizes[rest].sum(), (values * sizes)[rest].sum()))
    if shared:
        notes.append("%d Neumann record%s listed in several groups count%s in the first."
                     % (shared, "" if shared == 1 else "s", "s" if shared == 1 else ""))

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
    allowed = balance_rounding + 1e-8 * loads + 1e-14 * flow
    return rows, notes, worst_bound, allowed


# ---------------------------------------------------------------- reporting

def number(v):
    return "%.6g" % v


def report(problem, rows, notes, origin, worst_bound, out):
    """The table for people; worst_bound is None for a 17-digit solution."""
    measure = "length/area" if problem.dim == 2 else "area/volume"
    table = [("group", "kind", measure, "total flux", "mean flux")]
    for name, kind, size, total in rows:
        table.append((name, kind, number(size), number(total), number(total / size) if size > 0 else "-"))
    widths = [max(len(r[c]) for r in table) for c in range(5)]
    out.write("%s: %dD, %d nodes, %d %s; solution from %s\n\n"
              % (problem.folder, problem.dim, problem.node_count, problem.element_count,
                 "triangles" if problem.dim == 2 else "tetrahedra", origin))
    for r in table:
        out.write("  ".join([r[0].ljust(widths[0]), r[1].ljust(widths[1])] +
                            [r[c].rjust(widths[c]) for c in range(2, 5)]).rstrip() + "\n")
    terms = [total for _, _, _, total in rows]
    largest = max(abs(t) for t in terms) if terms else 0.0
    balance = math.fsum(terms)
    out.write("\nbalance, sources + boundary fluxes: %.3g" % balance)
    if largest > 0:
        out.write(" (%.2g of the largest term)" % (abs(balance) / largest))
    out.write("\nfluxes are outward D du/dn; boundary not listed is insulated\n")
    if worst_bound is not None:
        out.write("results.vtk keeps 6 significant digits: rounding them can shift a reaction by up "
                  "to %.2g.\nFor more, pass --solution FILE with 17-digit values "
                  "(poisson-mpi -poisson_dump_solution FILE).\n" % worst_bound)
    for note in notes:
        out.write("note: %s\n" % note)


def write_csv(rows, out):
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["group", "kind", "measure", "total", "mean"])
    for name, kind, size, total in rows:
        w.writerow([name, kind, repr(float(size)), repr(float(total)),
                    repr(float(total / size)) if size > 0 else ""])
    w.writerow(["balance", "", "", repr(math.fsum(t for _, _, _, t in rows)), ""])


class Parser(argparse.ArgumentParser):
    def error(self, message):
        # One line, status 2 as in the other tools: a mistake in the command,
        # not in the folder (status 1).
        print("%s: %s" % (PROG, message), file=sys.stderr)
        sys.exit(2)


def parse_args(argv):
    p = Parser(
        prog=PROG,
        description="Total flux through each boundary group of a solved input folder, "
                    "the total source, and the balance of the two.",
        epilog="Fluxes are outward D du/dn (the sign of the Neumann tables): sources plus "
               "boundary fluxes add up to zero. Dirichlet groups get the reaction of their "
               "nodes, Neumann groups the prescribed value times length (2D) or area (3D). "
               "Groups come from FOLDER/groups.json when present. Status 1 when the balance "
               "does not close within what the solution's digits explain.")
    p.add_argument("folder", metavar="FOLDER", help="solved input folder (the eight tables and results.vtk)")
    p.add_argument("--solution", metavar="FILE",
                   help="nodal values, one a line (default FOLDER/solution.txt when it is "
                        "newer than the tables and results.vtk and agrees with it, else "
                        "FOLDER/results.vtk's Ux)")
    p.add_argument("--csv", action="store_true", help="print the rows as CSV, full precision")
    return p.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    try:
        problem = Tables(args.folder)
        u, origin, rounding = solution_of(problem, args.solution)
        six = rounding.any()  # else every digit: 17-digit text or results.vtk as double
        # A solution of some other problem would give meaningless reactions.
        scale = max(np.abs(u).max(), np.abs(problem.dirichlet_values).max(), 1e-300)
        tolerance = 1e-5 if six else 1e-6
        last = {n: k for k, n in enumerate(problem.dirichlet_nodes.tolist())}  # the last listing holds
        for node, k in last.items():
            if abs(u[node] - problem.dirichlet_values[k]) > tolerance * scale:
                raise InputError("%s: node %d holds %.9g, but dirichlet_bc.txt line %d prescribes %.9g: "
                                 "not this folder's solution"
                                 % (origin, node, u[node],
                                    problem.dirichlet_lines[k], problem.dirichlet_values[k]))
        # The solver imposes the prescribed values exactly; the file's
        # rounded copies of them would only add rounding to the reactions.
        nodes = np.array(list(last), dtype=np.int64)
        u, rounding = u.copy(), rounding.copy()
        u[nodes] = problem.dirichlet_values[list(last.values())]
        rounding[nodes] = 0.0
        groups_path = os.path.join(args.folder, "groups.json")
        groups = read_groups(groups_path, problem) if os.path.exists(groups_path) else None
        rows, notes, worst, allowed = flux_rows(problem, u, groups, rounding)
    except InputError as e:
        print("%s: %s" % (PROG, e), file=sys.stderr)
        return 1
    if args.csv:
        write_csv(rows, sys.stdout)
    else:
        report(problem, rows, notes, origin + (" (6 digits)" if six else ""), worst if six else None, sys.stdout)
    balance = math.fsum(total for _, _, _, total in rows)
    if not abs(balance) <= allowed:
        note("the balance %.6g is beyond the %.2g that rounding and a converged solve explain: %s does not "
             "solve these tables (a solve that did not converge, or of other tables)"
             % (balance, allowed, origin))
        return 1
    return 0


if __name__ == "__main__":
    PROG = os.path.basename(sys.argv[0])  # fluxes.py, or poisson-fluxes where installed
    sys.exit(main(sys.argv[1:]))
