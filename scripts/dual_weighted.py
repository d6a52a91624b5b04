"""The error of a Dirichlet or convection group's heat out on one mesh, by
the dual-weighted residual, and the element sizes that would bring it down.

For J(u) = the heat out of a Dirichlet group G (minus the sum over G's
nodes of K u - f), the dual z solves the same system with z = 1 on G, 0 on
the other Dirichlet nodes and no loads; for a convection group's (the
integral of h (u - u_inf) over it) z is 0 on the Dirichlet nodes and its
load is the group's h v (write_dual_folder). Then J(u) - J(u_h) = R(u_h)(z - z_h),
R(v)(w) = l(w) - a(v, w) the residual of the primal solution, and z - z_h
is taken as z* - z_h, z* the dual raised to quadratic by patch recovery:
each node's gradient the volume-weighted mean of its elements' gradients,
and on each edge (i, j) a bubble 4 l_i l_j of height (g_i - g_j).(x_j - x_i)/8,
the midpoint correction of the cubic that fits both ends' values and
gradients (zero on Dirichlet edges). R(u_h) of each bubble is exact for the
constant D, s, Neumann and convection data of the tables, so the signed
estimate is the sum of one term per edge, shared out to the elements
around it.

Nothing here prints; needs only numpy.
"""

import itertools
import math

import numpy as np

from poisson_results import CONVECTION_TABLES, NEUMANN_TABLES

SHRINK = 0.8  # the largest factor on an element's size from one cycle to the next


class Problem:
    """What the estimate needs of a folder's tables: the element gradients
    of the barycentric coordinates (e, d+1, d) and the volumes, from
    poisson-fluxes' geometry (fluxes: that script as a module, whose
    facet_measure serves for the boundary records too)."""

    def __init__(self, tables, fluxes):
        self.t = tables
        self.dim = tables.dim
        self.facet_measure = fluxes.facet_measure
        columns = [np.ascontiguousarray(tables.coords[:, d]) for d in range(tables.dim)]
        self.volume, grads = fluxes.element_geometry(tables, slice(0, tables.element_count), columns)
        self.grads = np.stack([np.stack(g, axis=1) for g in grads], axis=1)


def write_dual_folder(tables, source_folder, folder, group):
    """A copy of the folder whose solution is the dual of the heat out of
    group (a Dirichlet or convection group of groups.json): the same tables
    (so the same matrix) with no sources and no Neumann loads, and
      Dirichlet group: the value 1 on the group's nodes, 0 on the other
        Dirichlet nodes, films into 0;
      convection group, heat out the integral of h (u - u_inf): the value
        0 on every Dirichlet node, the group's films into 1, the others
        into 0 (so that the load is the derivative h v of the heat out)."""
    import os
    import shutil
    os.makedirs(folder, exist_ok=True)
    for name in ("general", "coordinates", "connectivity", "material"):
        shutil.copyfile(os.path.join(source_folder, name + ".txt"), os.path.join(folder, name + ".txt"))

    def write(name, rows, formats):
        with open(os.path.join(folder, name + ".txt"), "w") as f:
            if not len(rows):
                f.write("0\n")
            for row in rows:
                f.write(" ".join(fmt % v for fmt, v in zip(formats, row)) + "\n")

    if group["kind"] == "dirichlet":
        value = np.isin(tables.dirichlet_nodes, np.asarray(group["nodes"], dtype=np.int64)).astype(float)
    else:
        value = np.zeros(len(tables.dirichlet_nodes))
    write("dirichlet_bc", list(zip(tables.dirichlet_nodes, value)), ("%d", "%.17g"))
    with open(os.path.join(folder, "source.txt"), "w") as f:
        # One 0 per element: written at once (row by row it was a quarter of the estimate's time).
        f.write("0\n" * tables.element_count if tables.element_count else "0\n")
    for table in NEUMANN_TABLES:
        facets, _ = tables.neumann[table]
        write(table[:-4], [tuple(f) + (0.0,) for f in facets], ("%d",) * (facets.shape[1] if len(facets) else 0)
              + ("%.17g",))
    for table in CONVECTION_TABLES:
        facets, h, _ = tables.convection[table]
        ambient = np.zeros(len(facets))
        if group["kind"] == "convection" and group.get("table") == table:
            ambient[np.asarray(group["records"], dtype=np.int64)] = 1.0
        write(table[:-4], [tuple(f) + (hh, a) for f, hh, a in zip(facets, h, ambient)],
              ("%d",) * (facets.shape[1] if len(facets) else 0) + ("%.17g", "%.17g"))


def _edges(elements, node_count):
    """Unique edges (sorted node pairs), per element the index of each of
    its local edges (pairs in itertools.combinations order), and the
    sorted int64 keys lo * node_count + hi that find an edge."""
    pairs = list(itertools.combinations(range(elements.shape[1]), 2))
    lo = np.stack([np.minimum(elements[:, a], elements[:, b]) for a, b in pairs], axis=1)
    hi = np.stack([np.maximum(elements[:, a], elements[:, b]) for a, b in pairs], axis=1)
    keys, index = np.unique((lo * node_count + hi).ravel(), return_inverse=True)
    edges = np.stack([keys // node_count, keys % node_count], axis=1)
    return edges, index.reshape(len(elements), len(pairs)), pairs, keys


class Estimate:
    """estimate: the signed estimate of J(u) - J(u_h); element: each
    element's share of it (signed)."""

    def __init__(self, estimate, element):
        self.estimate, self.element = estimate, element


def estimate(problem, u, z):
    """The dual-weighted residual of the primal u for the dual z."""
    t = problem.t
    coords, elements = t.coords, t.elements
    d = problem.dim
    n = t.node_count
    grads, volume = problem.grads, problem.volume
    # Recovered nodal gradient of z: volume-weighted mean over each node's elements.
    gz = np.einsum("eid,ei->ed", grads, z[elements])
    weight = np.bincount(elements.ravel(), np.repeat(volume, d + 1), n)
    nodal = np.stack([np.bincount(elements.ravel(), np.repeat(volume * gz[:, k], d + 1), n) for k in range(d)],
                     axis=1) / weight[:, None]
    edges, element_edges, pairs, keys = _edges(elements, n)
    i, j = edges[:, 0], edges[:, 1]
    height = np.einsum("ed,ed->e", nodal[i] - nodal[j], coords[j] - coords[i]) / 8
    fixed = np.zeros(n, bool)
    fixed[t.dirichlet_nodes] = True
    # A Dirichlet edge keeps the prescribed values: no bubble (both ends fixed
    # on the boundary; an edge through the inside between two fixed nodes too).
    height[fixed[i] & fixed[j]] = 0.0
    # R(u_h)(bubble_e) per edge, assembled: sources, stiffness, Neumann, films.
    residual = np.zeros(len(edges))
    gu = np.einsum("eid,ei->ed", grads, u[elements])                       # grad u_h per element
    flux = t.material[:, None] * gu
    for k, (a, b) in enumerate(pairs):
        # integral over T of 4 l_a l_b = 4 |T| / ((d+1)(d+2)); of its gradient 4 |T| (g_a + g_b) / (d+1)
        source = t.source * volume * 4 / ((d + 1) * (d + 2))
        stiffness = np.einsum("ed,ed->e", flux, grads[:, a] + grads[:, b]) * volume * 4 / (d + 1)
        residual += np.bincount(element_edges[:, k], source - stiffness, len(edges))
    def edge_index(a, b):
        return np.searchsorted(keys, np.minimum(a, b) * n + np.maximum(a, b))

    for table in NEUMANN_TABLES:
        facets, values = t.neumann[table]
        if len(facets):
            size = problem.facet_measure(coords, facets)
            m = facets.shape[1]
            # integral over the facet of 4 l_a l_b: 2|F|/3 on a segment, |F|/3 on a triangle
            share = values * size * (2.0 / 3 if m == 2 else 1.0 / 3)
            for a, b in itertools.combinations(range(m), 2):
                residual += np.bincount(edge_index(facets[:, a], facets[:, b]), share, len(edges))
    for table in CONVECTION_TABLES:
        facets, h, ambient = t.convection[table]
        if len(facets):
            size = problem.facet_measure(coords, facets)
            m = facets.shape[1]
            for a, b in itertools.combinations(range(m), 2):
                ua, ub = u[facets[:, a]], u[facets[:, b]]
                if m == 2:
                    film = (ua + ub) * size / 3 - ambient * size * 2 / 3
                else:
                    c = [k for k in range(3) if k not in (a, b)][0]
                    film = size * (2 * ua + 2 * ub + u[facets[:, c]]) / 15 - ambient * size / 3
                residual += np.bincount(edge_index(facets[:, a], facets[:, b]), -h * film, len(edges))
    per_edge = height * residual
    # Each edge's term shared equally among the elements around it.
    count = np.bincount(element_edges.ravel(), minlength=len(edges))
    element = (per_edge[element_edges] / count[element_edges]).sum(axis=1)
    return Estimate(float(per_edge.sum()), element)


def element_size(problem):
    """Each element's size as Gmsh means it: the edge of the regular
    simplex of its volume."""
    regular = math.sqrt(3) / 4 if problem.dim == 2 else 1 / (6 * math.sqrt(2))
    return (problem.volume / regular) ** (1.0 / problem.dim)


def conditioned_facet_size(problem):
    """The mean size, (length or area)^(1/(d-1)), of the boundary facets
    under a condition (every node held, or a Neumann or convection record):
    where a polygon standing for a curved boundary moves the answer."""
    from poisson_results import boundary_facets
    t = problem.t
    facets = boundary_facets(t.elements, t.node_count)[0]
    fixed = np.zeros(t.node_count, bool)
    fixed[t.dirichlet_nodes] = True
    parts = [facets[fixed[facets].all(axis=1)]]
    parts += [t.neumann[table][0] for table in NEUMANN_TABLES] + [t.convection[table][0] for table in CONVECTION_TABLES]
    parts = [f[:, :problem.dim] for f in parts if len(f)]
    if not parts:
        return math.nan
    measure = problem.facet_measure(t.coords, np.concatenate(parts))
    return float(np.mean(measure ** (1.0 / (problem.dim - 1))))


def element_sizes(problem, indicator, budget, largest=SHRINK):
    """Sizes per node for the next mesh: each element's size scaled so that
    its share of the error, which falls as h^(d+2), would be budget (the
    error allowed per element); at most 4 times smaller and at least
    1/largest times smaller per cycle, so that what the estimate does not
    see (the polygon of a curved boundary) falls too. The node's size is
    the smallest of its elements'."""
    t = problem.t
    d = problem.dim
    h = element_size(problem)
    eta = np.abs(indicator)
    scale = np.where(eta > 0, (budget / np.maximum(eta, 1e-300)) ** (1.0 / (d + 2)), 2.0)
    new = h * np.clip(scale, 0.25, largest)
    node = np.full(t.node_count, np.inf)
    np.minimum.at(node, t.elements.ravel(), np.repeat(new, d + 1))
    return node


def write_background(path, coords, elements, node_size):
    """A Gmsh post-processing view of the sizes on the mesh (ST: triangles,
    SS: tetrahedra), for Background Mesh View."""
    d = elements.shape[1] - 1
    tag = "ST" if d == 2 else "SS"
    xyz = np.zeros((len(coords), 3))
    xyz[:, :coords.shape[1]] = coords
    with open(path, "w") as f:
        f.write('View "size" {\n')
        corners = xyz[elements].reshape(len(elements), -1)
        values = node_size[elements]
        for c, v in zip(corners, values):
            f.write("%s(%s){%s};\n" % (tag, ",".join("%.9g" % x for x in c), ",".join("%.6g" % x for x in v)))
        f.write("};\n")
