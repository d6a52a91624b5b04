"""Diffusivity that depends on the temperature (material_curves.txt and
element_curves.txt), solved by Newton's method from the linear problem.

D(u) = D0 (1 + beta u) between two faces held at uL and uR: the Kirchhoff
variable theta = u + beta u^2 / 2 is linear across the slab, so the exact u
is known. A curve that is wrong in value or slope (a Jacobian without its
dD/du term still converges, but slowly) shows as an error that does not
fall at second order, or as more Newton steps than the eight allowed. The
bad tables must be refused with their file, line and value, and a field
that leaves its curve's points must end with status 1."""

import math
import os
import re
import unittest

import h5py
import numpy as np

from poisson_io import answers, folder_tables
from poisson_run import TempDirTest, cube_mesh, run, square_boundary_edges, square_mesh

D0, BETA, UL, UR = 2.0, 0.5, 1.0, 3.0
RATE_BOUNDS = (1.75, 2.3)  # max-norm rates; the 3D ones 1.79, 1.94 on these meshes


def exact(x):
    theta = UL + BETA * UL ** 2 / 2 + (UR + BETA * UR ** 2 / 2 - UL - BETA * UL ** 2 / 2) * x
    return (math.sqrt(1.0 + 2.0 * BETA * theta) - 1.0) / BETA


def slab_tables(dim, n, points=((UL, D0 * (1 + BETA * UL)), (UR, D0 * (1 + BETA * UR)))):
    """The unit square (n x n cells) or cube (n^3), u = UL at x = 0 and UR at
    x = 1, the other sides insulated, every element on curve 0."""
    if dim == 2:
        coords, conn = square_mesh(n, n)
        edges, _ = square_boundary_edges(n, n)
        left, right = ({v for e in edges[s] for v in e} for s in ("left", "right"))
    else:
        coords, conn, faces = cube_mesh(n)
        left, right = ({v for t in faces[s][0] for v in t} for s in ("x0", "x1"))
    dirichlet = [[v, UL] for v in sorted(left)] + [[v, UR] for v in sorted(right)]
    tables = folder_tables(coords, conn, dirichlet, material=D0, source=0.0)
    tables["material_curves"] = [[0, u, D] for u, D in points]
    tables["element_curves"] = [[0]] * len(conn)
    return tables, coords


def newton_norms(stderr):
    return [float(m) for m in re.findall(r"^Newton step \d+: \|F\| = (\S+?),? ", stderr, re.M)]


class ConductivityCurves(TempDirTest):
    def solve(self, tables):
        folder = self.folder(tables)
        done = run(answers(folder))
        return folder, done

    def test_slab_converges_at_second_order_in_few_newton_steps(self):
        for dim, sizes in ((2, (4, 8, 16)), (3, (4, 8, 16))):
            errors = []
            for n in sizes:
                tables, coords = slab_tables(dim, n)
                folder, done = self.solve(tables)
                self.assertEqual(done.returncode, 0, done.stderr)
                norms = newton_norms(done.stderr)
                self.assertLessEqual(len(norms) - 1, 8, done.stderr)
                self.assertLessEqual(norms[-1], 1e-10 * norms[0], done.stderr)
                if len(norms) > 2:  # quadratic at the end: the last step squares the one before, give or take
                    self.assertLess(norms[-1] / norms[0], 1e3 * (norms[-2] / norms[0]) ** 2, done.stderr)
                u = np.loadtxt(os.path.join(folder, "solution.txt"))
                errors.append(max(abs(u[i] - exact(p[0])) for i, p in enumerate(coords)))
                # q = -D(u) grad u = -D0 dtheta/dx, the same everywhere: the
                # written flux takes each element's D at its own temperature.
                with h5py.File(os.path.join(folder, "results.h5"), "r") as f:
                    q = f["q"][()]
                flux = D0 * (UR + BETA * UR ** 2 / 2 - UL - BETA * UL ** 2 / 2)
                self.assertLess(abs(q[:, 0].mean() + flux), 0.02 * flux, (dim, n))
                self.assertLess(np.abs(q[:, 1:]).max(), 0.05 * flux, (dim, n))
            rates = [math.log2(a / b) for a, b in zip(errors, errors[1:])]
            for rate in rates:
                self.assertGreater(rate, RATE_BOUNDS[0], (dim, errors))
                self.assertLess(rate, RATE_BOUNDS[1], (dim, errors))

    def test_a_linear_folder_and_a_constant_curve_give_the_same_field(self):
        # Every element on a flat curve at D0: Newton starts at the answer.
        tables, _ = slab_tables(2, 4, points=((0.0, D0), (5.0, D0)))
        curved, done = self.solve(tables)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(newton_norms(done.stderr)), 1, done.stderr)
        del tables["material_curves"], tables["element_curves"]
        plain, done = self.solve(tables)
        self.assertNotIn("Newton", done.stderr)
        np.testing.assert_allclose(np.loadtxt(os.path.join(curved, "solution.txt")),
                                   np.loadtxt(os.path.join(plain, "solution.txt")), rtol=0, atol=1e-14)

    def test_bad_curve_tables_are_refused_with_file_line_and_value(self):
        cases = {
            "D not positive": ([[0, 1.0, 3.0], [0, 3.0, -1.0]], None, "material_curves.txt line 2: D = -1"),
            "u not increasing": ([[0, 3.0, 3.0], [0, 1.0, 5.0]], None,
                                 "material_curves.txt line 2: u = 1 does not increase"),
            "curves out of order": ([[0, 1.0, 3.0], [2, 3.0, 5.0]], None, "material_curves.txt line 2: curve 2"),
            "infinite value": ([[0, 1.0, 3.0], [0, "inf", 5.0]], None, "material_curves.txt: line 2: 'inf'"),
            "no such curve": (None, 1, "element_curves.txt line 1: curve 1"),
            "points without elements": (None, "missing", "element_curves.txt: missing"),
        }
        for name, (points, element_curve, message) in cases.items():
            with self.subTest(name):
                tables, _ = slab_tables(2, 2)
                if points is not None:
                    tables["material_curves"] = points
                if element_curve == "missing":
                    tables["element_curves"] = None
                elif element_curve is not None:
                    tables["element_curves"] = [[element_curve]] * len(tables["connectivity"])
                folder, done = self.solve(tables)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn(message, done.stderr)
                self.assertIn("BAD", done.stdout)
                self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))

    def test_a_field_beyond_the_curves_points_ends_with_status_1(self):
        tables, _ = slab_tables(2, 4, points=((UL, D0), (2.0, 2 * D0)))
        folder, done = self.solve(tables)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertRegex(done.stderr, r"Newton's method: element \d+ .*outside curve 0's points \[1, 2\]")


if __name__ == "__main__":
    unittest.main()
