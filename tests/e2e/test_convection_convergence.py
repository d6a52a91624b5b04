"""Convection boundaries converge at the rate of linear elements on curved
boundaries: a ring r1 <= r <= r2 of triangles and a thick-walled cylinder of
tetrahedra (insulated ends), each with a radial exact solution u = A + B ln r.
The circles carry either a Dirichlet value or a convection condition
D du/dn = -h (u - u_inf); the L2 error of the P1 solution (solution.txt)
must fall at second order over three refinements.

With a Biot number h r2 / D above 1 the convection term decides u on the
outer circle, so a term that is missing, of the wrong sign or of the wrong
scale leaves an error of order 1 that does not fall with the mesh size
(rate near 0). The meshes are rotationally symmetric, so the discrete
solution is (all but) constant along every circle of nodes and the boundary
matrix counts through its row sums only: a lumped matrix, second order as
well, passes here; the unit tests pin the consistent one."""

import math
import os
import unittest
from dataclasses import dataclass
from itertools import combinations

import numpy as np

from poisson_io import answers, folder_tables
from poisson_run import TempDirTest, _orient_tet, run, square_mesh

R1, R2, LZ = 1.0, 2.0, 0.5
DIFFUSIVITY = 1.5
RATE_BOUNDS = (1.8, 2.2)


@dataclass
class Dirichlet:
    value: float


@dataclass
class Convection:
    film: float
    ambient: float


# ------------------------------------------------------------------ meshes

def ring_mesh(n_r, n_theta):
    """The ring R1 <= r <= R2 as n_r x n_theta polar cells, two
    counter-clockwise triangles each: the unit square's grid with y as the
    angle, its last row of nodes merged into the first."""
    coords, conn = square_mesh(n_r, n_theta)
    kept = (n_r + 1) * n_theta
    polar = [(R1 + (R2 - R1) * x, 2.0 * math.pi * y) for x, y in coords[:kept]]
    return [[r * math.cos(t), r * math.sin(t)] for r, t in polar], [[k % kept for k in tri] for tri in conn]


def cylinder_mesh(n_r, n_theta, n_z):
    """The ring extruded over 0 <= z <= LZ in n_z layers, each prism split
    into three positively oriented tetrahedra. The split of a prism's side
    face depends only on the ids of its two vertical edges (the diagonal runs
    from the higher id's bottom to the lower id's top), so neighbouring
    prisms agree and the mesh is conforming."""
    ring, triangles = ring_mesh(n_r, n_theta)
    layer = len(ring)
    coords = [[x, y, LZ * k / n_z] for k in range(n_z + 1) for x, y in ring]
    conn = []
    for k in range(n_z):
        for tri in triangles:
            a, b, c = (v + k * layer for v in sorted(tri))
            a2, b2, c2 = a + layer, b + layer, c + layer
            for tet in ([a, b, c, a2], [b, c, a2, b2], [c, a2, b2, c2]):
                conn.append(_orient_tet(coords, tet))
    return coords, conn


def circle_facets(coords, conn):
    """Boundary edges (2D) or faces (3D) by circle: {'inner': [...],
    'outer': [...]}; facets on the cylinder's ends belong to neither. Each
    facet lists its nodes in increasing order, so the records run both ways
    round, as a record may."""
    count = {}
    for element in conn:
        for facet in combinations(element, len(element) - 1):
            key = tuple(sorted(facet))
            count[key] = count.get(key, 0) + 1
    circles = {"inner": [], "outer": []}
    for facet, n in count.items():
        radii = [math.hypot(*coords[v][:2]) for v in facet]
        for name, radius in (("inner", R1), ("outer", R2)):
            if n == 1 and all(abs(r - radius) < 1e-9 for r in radii):
                circles[name].append(list(facet))
    return circles


# ---------------------------------------------------------------- solutions

def radial_solution(conditions):
    """(A, B) of u = A + B ln r meeting conditions['inner'] at R1 and
    conditions['outer'] at R2; the outward normal is -r inside, +r outside."""
    rows, rhs = [], []
    for name, radius, normal in (("inner", R1, -1.0), ("outer", R2, 1.0)):
        c = conditions[name]
        if isinstance(c, Dirichlet):
            rows.append([1.0, math.log(radius)])
            rhs.append(c.value)
        else:
            # D B normal / r = -h (A + B ln r - u_inf)
            rows.append([c.film, c.film * math.log(radius) + DIFFUSIVITY * normal / radius])
            rhs.append(c.film * c.ambient)
    return np.linalg.solve(np.array(rows), np.array(rhs))


def problem_tables(coords, conn, conditions):
    circles = circle_facets(coords, conn)
    dirichlet, records = [], []
    for name, c in conditions.items():
        if isinstance(c, Dirichlet):
            dirichlet += [[v, c.value] for v in sorted({v for f in circles[name] for v in f})]
        else:
            records += [[*f, c.film, c.ambient] for f in circles[name]]
    tables = folder_tables(coords, conn, dirichlet, material=DIFFUSIVITY, source=0.0)
    dim = len(coords[0])
    tables["general"] += [len(records), 0] if dim == 2 else [0, len(records)]
    tables["line_robin_bc" if dim == 2 else "surf_robin_bc"] = records
    return tables


def simplex_rule(dim, points_per_axis=4):
    """Barycentric points and weights (summing to 1) of a Gauss rule on the
    simplex, collapsed from the cube (x1 = s1, x2 = (1 - s1) s2, ...): exact
    to degree 2 points_per_axis - dim, far above what the squared error of a
    P1 field needs."""
    t, w = np.polynomial.legendre.leggauss(points_per_axis)
    s = [g.ravel() for g in np.meshgrid(*([(t + 1.0) / 2.0] * dim), indexing="ij")]
    weights = np.prod([g.ravel() for g in np.meshgrid(*([w / 2.0] * dim), indexing="ij")], axis=0)
    lam, rest = [], np.ones_like(weights)
    for s_axis in s:
        lam.append(rest * s_axis)
        weights = weights * rest  # the collapse's Jacobian, one factor per axis
        rest = rest * (1.0 - s_axis)
    return np.column_stack([rest] + lam), weights / weights.sum()


def l2_error(coords, conn, values, exact):
    """sqrt of the integral of (u_h - u)^2 over the mesh."""
    xyz = np.asarray(coords, dtype=float)
    elements = np.asarray(conn)
    dim = xyz.shape[1]
    bary, weights = simplex_rule(dim)
    corners = xyz[elements]                                   # (elements, dim + 1, dim)
    edges = corners[:, 1:] - corners[:, :1]
    volume = np.abs(np.linalg.det(edges)) / math.factorial(dim)
    points = np.einsum("qk,ekd->eqd", bary, corners)
    u_h = np.einsum("qk,ek->eq", bary, np.asarray(values)[elements])
    squared = (u_h - exact(points)) ** 2
    return math.sqrt(np.sum(volume * (squared @ weights)))


# --------------------------------------------------------------------- cases

OUTSIDE = Convection(film=2.0, ambient=1.0)
CASES = {
    "2D ring, Dirichlet inside, convection outside":
        (ring_mesh, [(4, 24), (8, 48), (16, 96)], {"inner": Dirichlet(10.0), "outer": OUTSIDE}),
    "2D ring, convection on both circles, no Dirichlet node":
        (ring_mesh, [(4, 24), (8, 48), (16, 96)],
         {"inner": Convection(film=3.0, ambient=10.0), "outer": OUTSIDE}),
    "3D cylinder, Dirichlet inside, convection outside, insulated ends":
        (cylinder_mesh, [(2, 12, 1), (4, 24, 2), (8, 48, 4)], {"inner": Dirichlet(10.0), "outer": OUTSIDE}),
}


class ConvectionConvergenceTest(TempDirTest):

    def l2_errors(self, mesh, sizes, conditions):
        a, b = radial_solution(conditions)
        exact = lambda p: a + b * np.log(np.hypot(p[..., 0], p[..., 1]))
        errors = []
        for size in sizes:
            coords, conn = mesh(*size)
            folder = self.folder(problem_tables(coords, conn, conditions))
            result = run(answers(folder))
            self.assertEqual((result.returncode, result.stderr), (0, ""), size)
            values = np.loadtxt(os.path.join(folder, "solution.txt"))
            self.assertEqual(len(values), len(coords))
            errors.append(l2_error(coords, conn, values, exact))
        return errors

    def test_l2_error_falls_at_second_order(self):
        for name, (mesh, sizes, conditions) in CASES.items():
            with self.subTest(name):
                errors = self.l2_errors(mesh, sizes, conditions)
                rates = [math.log2(coarse / fine) for coarse, fine in zip(errors, errors[1:])]
                for rate in rates:
                    self.assertTrue(RATE_BOUNDS[0] <= rate <= RATE_BOUNDS[1], f"L2 errors {errors}, rates {rates}")


if __name__ == "__main__":
    unittest.main()
