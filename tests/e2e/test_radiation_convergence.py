"""A ring (triangles) and a thick-walled cylinder (tetrahedra, insulated
ends) held at T1 on the inner circle and radiating from the outer one into
surroundings at T_inf: u = A + B ln r with A + B ln R1 = T1 and
-D B / R2 = eps sigma (u(R2)^4 - T_inf^4). The L2 error of the Newton
solution must fall at second order over three refinements, in at most
eight steps each: a loss at the wrong place on a curved boundary, or
scaled by the wrong measure, leaves an error that does not fall."""

import math
import os
import re
import unittest

import numpy as np

from poisson_io import answers, folder_tables
from poisson_run import TempDirTest, run
from test_convection_convergence import (DIFFUSIVITY, R1, R2, RATE_BOUNDS, circle_facets, cylinder_mesh, l2_error,
                                         ring_mesh)

SIGMA = 5.670374419e-8
T1, EPS, T_INF = 600.0, 0.9, 300.0


def radial_solution():
    """(A, B) by bisection on u(R2), between T_INF and T1."""
    lo, hi = T_INF, T1
    for _ in range(200):
        t = 0.5 * (lo + hi)
        b = (t - T1) / math.log(R2 / R1)
        # Heat conducted out at R2 less the heat radiated: positive while t is too low.
        excess = -DIFFUSIVITY * b / R2 - EPS * SIGMA * (t ** 4 - T_INF ** 4)
        lo, hi = (t, hi) if excess > 0 else (lo, t)
    b = (0.5 * (lo + hi) - T1) / math.log(R2 / R1)
    return T1 - b * math.log(R1), b


def tables(coords, conn):
    circles = circle_facets(coords, conn)
    dirichlet = [[v, T1] for v in sorted({v for f in circles["inner"] for v in f})]
    t = folder_tables(coords, conn, dirichlet, material=DIFFUSIVITY, source=0.0)
    dim = len(coords[0])
    t["general"] += [0, 0] + ([len(circles["outer"]), 0] if dim == 2 else [0, len(circles["outer"])])
    t["line_radiation_bc" if dim == 2 else "surf_radiation_bc"] = [f + [EPS, T_INF] for f in circles["outer"]]
    t["temperature_unit"] = [[0]]
    return t


class RadiationConvergence(TempDirTest):
    def test_l2_error_falls_at_second_order(self):
        a, b = radial_solution()
        exact = lambda p: a + b * np.log(np.hypot(p[..., 0], p[..., 1]))
        for mesh, sizes in ((ring_mesh, [(4, 24), (8, 48), (16, 96)]),
                            (cylinder_mesh, [(2, 12, 1), (4, 24, 2), (8, 48, 4)])):
            errors = []
            for size in sizes:
                coords, conn = mesh(*size)
                folder = self.folder(tables(coords, conn))
                done = run(answers(folder))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertLessEqual(int(re.findall(r"^Newton step (\d+)", done.stderr, re.M)[-1]), 8, done.stderr)
                errors.append(l2_error(coords, conn, np.loadtxt(os.path.join(folder, "solution.txt")), exact))
            rates = [math.log2(coarse / fine) for coarse, fine in zip(errors, errors[1:])]
            for rate in rates:
                self.assertTrue(RATE_BOUNDS[0] <= rate <= RATE_BOUNDS[1], f"L2 errors {errors}, rates {rates}")


if __name__ == "__main__":
    unittest.main()
