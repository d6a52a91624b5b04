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


def write_dual_folder(tables, source_folder, folder, group, element_load=None):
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

    if group is not None and group["kind"] == "dirichlet":
        value = np.isin(tables.dirichlet_nodes, np.asarray(group["nodes"], dtype=np.int64)).astype(float)
    else:
        value = np.zeros(len(tables.dirichlet_nodes))
    write("dirichlet_bc", list(zip(tables.dirichlet_nodes, value)), ("%d", "%.17g"))
    with open(os.path.join(folder, "source.txt"), "w") as f:
        if element_load is None:
            # One 0 per element: written at once (row by row it was a quarter of the estimate's time).
            f.write("0\n" * tables.element_count)
        else:
            f.write("".join("%.17g\n" % v for v in element_load))
    for table in NEUMANN_TABLES:
        facets, _ = tables.neumann[table]
        write(table[:-4], [tuple(f) + (0.0,) for f in facets], ("%d",) * (facets.shape[1] if len(facets) else 0)
              + ("%.17g",))
    for table in CONVECTION_TABLES:
        facets, h, _ = tables.convection[table]
        ambient = np.zeros(len(facets))
        if group is not None and group["kind"] == "convection" and group.get("table") == table:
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


class Residuals:
    """R(u_h) of each edge's bubble, which needs the primal alone (so it is
    made while the dual is solved): the edges, each element's edges, and
    the mean length of the edges on the boundaries under a condition
    (between two Dirichlet nodes, or of a Neumann or convection record):
    where a polygon standing for a curved boundary moves the answer."""

    def __init__(self, edges, element_edges, residual, boundary_edge):
        self.edges, self.element_edges, self.residual = edges, element_edges, residual
        self.boundary_edge = boundary_edge


def residuals(problem, u):
    t = problem.t
    coords, elements = t.coords, t.elements
    d = problem.dim
    n = t.node_count
    grads, volume = problem.grads, problem.volume
    edges, element_edges, pairs, keys = _edges(elements, n)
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

    fixed = np.zeros(n, bool)
    fixed[t.dirichlet_nodes] = True
    held = fixed[edges[:, 0]] & fixed[edges[:, 1]]
    conditioned = [np.linalg.norm(coords[edges[held, 0]] - coords[edges[held, 1]], axis=1)]
    for table in NEUMANN_TABLES:
        facets, values = t.neumann[table]
        if len(facets):
            size = problem.facet_measure(coords, facets)
            m = facets.shape[1]
            # integral over the facet of 4 l_a l_b: 2|F|/3 on a segment, |F|/3 on a triangle
            share = values * size * (2.0 / 3 if m == 2 else 1.0 / 3)
            for a, b in itertools.combinations(range(m), 2):
                residual += np.bincount(edge_index(facets[:, a], facets[:, b]), share, len(edges))
                conditioned.append(np.linalg.norm(coords[facets[:, a]] - coords[facets[:, b]], axis=1))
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
                conditioned.append(np.linalg.norm(coords[facets[:, a]] - coords[facets[:, b]], axis=1))
    lengths = np.concatenate(conditioned)
    return Residuals(edges, element_edges, residual, float(lengths.mean()) if len(lengths) else math.nan)


def estimate(problem, u, z, made=None):
    """The dual-weighted residual of the primal u for the dual z (made: the
    Residuals of u, if made already)."""
    r = made or residuals(problem, u)
    per_edge = bubble_heights(problem, z, r.edges) * r.residual
    # Each edge's term shared equally among the elements around it.
    count = np.bincount(r.element_edges.ravel(), minlength=len(r.edges))
    element = (per_edge[r.element_edges] / count[r.element_edges]).sum(axis=1)
    return Estimate(float(per_edge.sum()), element)


def bubble_heights(problem, values, edges):
    """The recovery of a linear field to quadratic: per edge (i, j) the
    height of the bubble 4 l_i l_j, (g_i - g_j).(x_j - x_i)/8, g the
    nodal gradients (the volume-weighted mean of the elements'); 0 on
    edges between two Dirichlet nodes, which keep their values."""
    t = problem.t
    coords, n = t.coords, t.node_count
    nodal = nodal_gradients(problem, values)
    i, j = edges[:, 0], edges[:, 1]
    height = np.einsum("ed,ed->e", nodal[i] - nodal[j], coords[j] - coords[i]) / 8
    fixed = np.zeros(n, bool)
    fixed[t.dirichlet_nodes] = True
    # A Dirichlet edge keeps the prescribed values: no bubble (both ends fixed
    # on the boundary; an edge through the inside between two fixed nodes too).
    height[fixed[i] & fixed[j]] = 0.0
    return height


# Quadrature on a simplex in barycentric coordinates (weights sum to 1):
# Dunavant's 7 points, degree 5, on triangles; Keast's 5 points, degree 3,
# on tetrahedra.
def _quadrature(d):
    if d == 2:
        a1, b1, a2, b2 = 0.059715871789770, 0.470142064105115, 0.797426985353087, 0.101286507323456
        points = [(1 / 3, 1 / 3, 1 / 3), (a1, b1, b1), (b1, a1, b1), (b1, b1, a1), (a2, b2, b2), (b2, a2, b2),
                  (b2, b2, a2)]
        weights = [0.225] + [0.132394152788506] * 3 + [0.125939180544827] * 3
    else:
        points = [(0.25,) * 4] + [tuple(0.5 if k == j else 1 / 6 for k in range(4)) for j in range(4)]
        weights = [-0.8] + [0.45] * 4
    return np.array(points), np.array(weights)


def nodal_gradients(problem, values):
    """Each node's gradient of a linear field: the volume-weighted mean of its elements'."""
    t = problem.t
    d, n = problem.dim, t.node_count
    g = np.einsum("eid,ei->ed", problem.grads, values[t.elements])
    weight = np.bincount(t.elements.ravel(), np.repeat(problem.volume, d + 1), n)
    return np.stack([np.bincount(t.elements.ravel(), np.repeat(problem.volume * g[:, k], d + 1), n)
                     for k in range(d)], axis=1) / weight[:, None]


def extreme_functional(problem, u, node, radius):
    """The functional whose dual stands for the value at node (the field's
    maximum or minimum): the mean of u weighted by (1 - r^2/radius^2)^3 over
    the part of the ball r < radius round the node inside the domain, a
    bounded functional whose dual recovers like a heat flow's. Returns the
    dual's load per element (the weight's element mean over the weight's
    integral) and the weighted mean of the recovered bubbles of u_h. The
    error u - u_h is a smooth part, nearly constant over the ball, plus the
    linear elements' own shape between nodes, which is 0 at the node and
    whose mean the bubbles' is: so the error at the node is the weighted
    mean's (the dual-weighted residual) less the bubbles' mean."""
    t = problem.t
    d = problem.dim
    centre = t.coords[node]
    corners = t.coords[t.elements]
    near = np.nonzero(np.linalg.norm(corners.mean(axis=1) - centre, axis=1)
                      < radius + np.linalg.norm(corners - corners[:, :1], axis=2).max(axis=1))[0]
    points, weights = _quadrature(d)
    x = np.einsum("qi,eid->eqd", points, corners[near]) - centre                # (e, q, d)
    rho = np.minimum(np.einsum("eqd,eqd->eq", x, x) / radius ** 2, 1.0)
    w = (1 - rho) ** 3 * weights * problem.volume[near][:, None]                 # weight x quadrature x volume
    total = float(w.sum())
    load = np.zeros(t.element_count)
    load[near] = w.sum(axis=1) / problem.volume[near] / total
    edges, index, pairs, _ = _edges(t.elements[near], t.node_count)
    height = bubble_heights(problem, u, edges)
    bubbles = sum(4 * np.outer(height[index[:, k]], points[:, a] * points[:, b]) for k, (a, b) in enumerate(pairs))
    return load, float((w * bubbles).sum() / total)


def element_size(problem):
    """Each element's size as Gmsh means it: the edge of the regular
    simplex of its volume."""
    regular = math.sqrt(3) / 4 if problem.dim == 2 else 1 / (6 * math.sqrt(2))
    return (problem.volume / regular) ** (1.0 / problem.dim)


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
