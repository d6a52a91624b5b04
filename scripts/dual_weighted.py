"""The error of a Dirichlet or convection group's heat out (or of the
field's extreme) on one mesh, by the dual-weighted residual, and the
element sizes that would bring it down.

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
around it. On quadratic elements z* adds a cubic per vertex edge instead
(quadratic_residuals, cubic_heights). For the field's maximum or minimum
the dual's functional is a weighted mean round the extreme node
(extreme_functional).

Nothing here prints; needs only numpy.
"""

import itertools
import math

import numpy as np

from poisson_results import (CONVECTION_TABLES, NEUMANN_TABLES, P2_CHUNK, P2_EDGES, P2_RULES, p2_derivatives,
                             p2_element_terms, p2_shape)

SHRINK = 0.8  # the largest factor on an element's size from one cycle to the next


class Problem:
    """What the estimate needs of a folder's tables: the element gradients
    of the barycentric coordinates (e, d+1, d) and the volumes, from
    poisson-fluxes' geometry (fluxes: that script as a module, whose
    facet_measure serves for the boundary records too)."""

    def __init__(self, tables, fluxes):
        self.t = tables
        self.dim = tables.dim
        self.order = tables.kind.order
        self.vertices = tables.elements[:, :self.dim + 1]
        self.facet_measure = fluxes.facet_measure
        if self.order == 2:
            # Quadratic (isoparametric) elements: the volumes by the solver's rules; the
            # estimate maps its own quadrature points.
            self.volume = p2_element_terms(tables.coords, tables.elements, tables.kind)[0]
            self.grads = None
            return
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


def _held_edge_lengths(t, edges):
    """The lengths of the edges between two Dirichlet nodes."""
    fixed = np.zeros(t.node_count, bool)
    fixed[t.dirichlet_nodes] = True
    held = fixed[edges[:, 0]] & fixed[edges[:, 1]]
    return np.linalg.norm(t.coords[edges[held, 0]] - t.coords[edges[held, 1]], axis=1)


def _mean(parts):
    lengths = np.concatenate(parts)
    return float(lengths.mean()) if len(lengths) else math.nan


def residuals(problem, u):
    if problem.order == 2:
        return quadratic_residuals(problem, u)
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

    conditioned = [_held_edge_lengths(t, edges)]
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
    return Residuals(edges, element_edges, residual, _mean(conditioned))


def estimate(problem, u, z, made=None):
    """The dual-weighted residual of the primal u for the dual z (made: the
    Residuals of u, if made already)."""
    r = made or residuals(problem, u)
    heights = bubble_heights if problem.order == 1 else cubic_heights
    per_edge = heights(problem, z, r.edges) * r.residual
    # Each edge's term shared equally among the elements around it.
    count = np.bincount(r.element_edges.ravel(), minlength=len(r.edges))
    element = (per_edge[r.element_edges] / count[r.element_edges]).sum(axis=1)
    return Estimate(float(per_edge.sum()), element)


# Quadratic elements. The dual is raised to cubic by one function per
# vertex edge (lo, hi), c = l_lo l_hi (l_lo - l_hi) in the element's
# barycentric coordinates: 0 at every node of the quadratic element, its
# derivative along the edge 1 at both ends. Its coefficient makes the edge
# derivative at the ends, on average, that of the recovered gradients (each
# vertex's the volume-weighted mean of its elements' there). R(u_h) of each
# such function is integrated on the isoparametric elements and boundary
# pieces by degree-5 rules.

def _cubic(lam, lo, hi):
    """c and dc/dxi (the reference coordinates) at barycentric points lam
    (points, d+1), for the local vertices lo, hi of each element's edge."""
    a, b = lam[:, lo], lam[:, hi]
    value = a * b * (a - b)
    by_lambda = np.zeros(lam.shape)
    by_lambda[:, lo] = b * (2 * a - b)
    by_lambda[:, hi] += a * (a - 2 * b)
    return value, by_lambda[:, :-1] - by_lambda[:, -1:]


def quadratic_residuals(problem, u):
    """Residuals on quadratic elements: R(u_h) of each vertex edge's cubic."""
    t = problem.t
    coords, elements = t.coords, t.elements
    d, n = problem.dim, t.node_count
    edges, element_edges, pairs, keys = _edges(problem.vertices, n)
    residual = np.zeros(len(edges))
    lam, w = P2_RULES[(d, True)]
    dn = p2_derivatives(lam)
    for start in range(0, len(elements), P2_CHUNK):
        rows = np.arange(start, min(start + P2_CHUNK, len(elements)))
        points = coords[elements[rows]]
        jac = np.einsum("gin,mnk->mgik", dn, points)
        det = np.abs(np.linalg.det(jac))
        inverse = np.linalg.inv(jac)                                          # dxi/dx, (m, g, k, i)
        grad_u = np.einsum("mgki,gin,mn->mgk", inverse, dn, u[elements[rows]])  # physical gradient
        flux = t.material[rows, None, None] * grad_u
        for k, (a, b) in enumerate(pairs):
            va, vb = elements[rows, a], elements[rows, b]
            sign = np.where(va < vb, 1.0, -1.0)   # c of (lo, hi) is -c of (hi, lo)
            value, dc = _cubic(lam, a, b)
            grad_c = np.einsum("mgki,gi->mgk", inverse, dc)
            local = det * w * (t.source[rows, None] * value - np.einsum("mgk,mgk->mg", flux, grad_c))
            residual += np.bincount(element_edges[rows, k], sign * local.sum(axis=1), len(edges))

    def edge_index(a, b):
        return np.searchsorted(keys, np.minimum(a, b) * n + np.maximum(a, b))

    conditioned = [_held_edge_lengths(t, edges)]
    for tables, kind_of in ((NEUMANN_TABLES, "neumann"), (CONVECTION_TABLES, "convection")):
        for table in tables:
            if kind_of == "neumann":
                facets, values = t.neumann[table]
            else:
                facets, h, ambient = t.convection[table]
            if not len(facets):
                continue
            m = d  # vertices of a boundary piece
            flam, fw = P2_RULES["edge" if m == 2 else "face"]
            jac = np.einsum("gin,mnk->mgik", p2_derivatives(flam), coords[facets])
            if m == 2:
                factor = np.linalg.norm(jac[:, :, 0, :], axis=-1)
            else:
                factor = np.linalg.norm(np.cross(jac[:, :, 0, :], jac[:, :, 1, :]), axis=-1)
            if kind_of == "neumann":
                load = values[:, None] * np.ones_like(factor)
            else:
                load = -h[:, None] * (np.einsum("gn,mn->mg", p2_shape(flam), u[facets]) - ambient[:, None])
            for a, b in itertools.combinations(range(m), 2):
                va, vb = facets[:, a], facets[:, b]
                sign = np.where(va < vb, 1.0, -1.0)
                value, _ = _cubic(flam, a, b)
                residual += np.bincount(edge_index(va, vb), sign * (factor * fw * load * value).sum(axis=1),
                                        len(edges))
                conditioned.append(np.linalg.norm(coords[va] - coords[vb], axis=1))
    return Residuals(edges, element_edges, residual, _mean(conditioned))


def cubic_heights(problem, values, edges):
    """The coefficient of each vertex edge's cubic for the quadratic field
    values: the mean over both ends of the recovered edge derivative less
    the field's own (the edge's tangent from its three nodes)."""
    t = problem.t
    coords, elements = t.coords, t.elements
    d, n = problem.dim, t.node_count
    v = d + 1
    # Each vertex's gradient in each element, by the isoparametric map at the vertex.
    corners = np.eye(v)
    dn = p2_derivatives(corners)                                               # (vertex, d, nodes)
    jac = np.einsum("gin,mnk->mgik", dn, coords[elements])
    grad = np.linalg.solve(jac, np.einsum("gin,mn->mgi", dn, values[elements])[..., None])[..., 0]
    volume = problem.volume
    weight = np.bincount(problem.vertices.ravel(), np.repeat(volume, v), n)
    nodal = np.stack([np.bincount(problem.vertices.ravel(), (volume[:, None] * grad[:, :, k]).ravel(), n)
                      for k in range(d)], axis=1) / np.maximum(weight, 1e-300)[:, None]
    # The edges' middle nodes, from the elements.
    kind_edges = {frozenset(p): v + e for e, p in enumerate(P2_EDGES[:v * (v - 1) // 2])}
    middle = np.empty(len(edges), dtype=np.int64)
    keys = edges[:, 0] * n + edges[:, 1]
    for (a, b) in itertools.combinations(range(v), 2):
        lo, hi = np.minimum(elements[:, a], elements[:, b]), np.maximum(elements[:, a], elements[:, b])
        middle[np.searchsorted(keys, lo * n + hi)] = elements[:, kind_edges[frozenset((a, b))]]
    lo, hi, mid = edges[:, 0], edges[:, 1], middle
    # Along the edge from lo (t = 0) to hi (t = 1): the quadratic's derivative at the ends,
    # and the tangent dx/dt there.
    q0 = -3 * values[lo] - values[hi] + 4 * values[mid]
    q1 = values[lo] + 3 * values[hi] - 4 * values[mid]
    x0 = -3 * coords[lo] - coords[hi] + 4 * coords[mid]
    x1 = coords[lo] + 3 * coords[hi] - 4 * coords[mid]
    d0 = np.einsum("ed,ed->e", nodal[lo], x0)
    d1 = np.einsum("ed,ed->e", nodal[hi], x1)
    height = ((d0 - q0) + (d1 - q1)) / 2
    fixed = np.zeros(n, bool)
    fixed[t.dirichlet_nodes] = True
    height[fixed[lo] & fixed[hi]] = 0.0
    return height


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
    its share of the error, which falls as h^(d+2p) for elements of order
    p, would be budget (the
    error allowed per element); at most 4 times smaller and at least
    1/largest times smaller per cycle, so that what the estimate does not
    see (the polygon of a curved boundary) falls too. The node's size is
    the smallest of its elements'."""
    t = problem.t
    d = problem.dim
    h = element_size(problem)
    eta = np.abs(indicator)
    scale = np.where(eta > 0, (budget / np.maximum(eta, 1e-300)) ** (1.0 / (d + 2 * problem.order)), 2.0)
    new = h * np.clip(scale, 0.25, largest)
    node = np.full(t.node_count, np.inf)  # edge nodes of quadratic elements keep inf: the view has vertices only
    np.minimum.at(node, problem.vertices.ravel(), np.repeat(new, d + 1))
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
