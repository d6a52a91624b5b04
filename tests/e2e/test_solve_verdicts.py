"""What the program says about a solve beyond its residual check: a
diffusivity contrast past what the chosen solver answers accurately is
warned on standard error (the transcript and the exit status unchanged),
so is a film coefficient past what an iterative solver answers accurately,
loads near the top of double's range and a weak film alone pass the check
when the answer is right, and a failed LLT on a 3D mesh of the usual orientation is put down to
the orientation."""

import os
import unittest

from poisson_io import answers, check_contrast_warning, folder_tables
from poisson_run import (SQUARE, LinearField, Mesh, TempDirTest, cube_mesh, linear_cube, run,
                         square_boundary_edges, square_mesh)


def layered_square(n, contrast):
    """n x n cells; bands of two cell rows alternate D = 1 and D = contrast;
    u = 0 on the left and bottom sides, source 1."""
    coords, conn = square_mesh(n, n)
    sides, _ = square_boundary_edges(n, n)
    fixed = sorted({v for s in ("left", "bottom") for e in sides[s] for v in e})
    material = [contrast if (e // (2 * n)) // 2 % 2 else 1.0 for e in range(len(conn))]
    return Mesh(coords, conn, [[v, 0.0] for v in fixed], material=material, source=1.0)


class ContrastWarningTest(TempDirTest):

    def test_warned_above_the_solvers_limit_only(self):
        # Limits: 1e9 for CG, BiCGSTAB and LDLT, 1e8 for LLT, 1e7 for LSCG.
        # Above LDLT's own limit no solver is advised. The solve itself may
        # be refused up there; the warning comes either way.
        ldlt, none = "use Cholesky LDLT (5)", "no solver is accurate at this contrast"
        cases = [  # solver, contrast, advice ("" for no warning)
            (1, 1e8, ""), (1, 1e10, none), (2, 1e10, none), (3, 1e8, ""), (3, 1e10, none),
            (4, 1e6, ""), (4, 1e8, ldlt), (5, 1e8, ""), (5, 1e10, none), (6, 1e7, ""), (6, 1e9, ldlt),
        ]
        for solver, contrast, advice in cases:
            with self.subTest(solver=solver, contrast=contrast):
                folder = self.folder(layered_square(4, contrast).tables())
                result = run(answers(folder, solver=solver))
                check_contrast_warning(self, result.stdout, result.stderr, result.returncode, contrast, advice)


class FilmContrastWarningTest(TempDirTest):

    def test_a_film_past_an_iterative_solvers_limit_is_warned_naming_its_record(self):
        # 2 x 1 plate, D = 3, source 5, u = 10 on the left, convection to
        # u_inf = 1 on the right. With h = 1e20 CG's answer inside is off by
        # whole units (u_inf h dominates the right-hand side, so the residual
        # check passes); the factorisation stays right and needs no word.
        coords, conn = square_mesh(8, 4, lx=2.0)
        sides, _ = square_boundary_edges(8, 4, lx=2.0)
        fixed = sorted({v for e in sides["left"] for v in e})
        cases = [  # solver, h, warned
            (1, 4.0, False), (1, 1e20, True), (3, 1e20, True), (4, 1e12, True), (5, 1e20, False), (6, 1e20, False),
        ]
        for solver, film, warned in cases:
            with self.subTest(solver=solver, film=film):
                tables = folder_tables(coords, conn, [[v, 10.0] for v in fixed], material=3.0, source=5.0,
                                       line_robin=[[a, b, film, 1.0] for a, b in sides["right"]])
                result = run(answers(self.folder(tables), solver=solver))
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stderr_lines()
                if not warned:
                    self.assertEqual(lines, [])
                    continue
                self.assertEqual(len(lines), 1, result.stderr)
                head = "warning: line_robin_bc.txt line 1: film coefficient h = %g " % film
                self.assertTrue(lines[0].startswith(head), lines[0])
                self.assertIn("use Cholesky LDLT (5)", lines[0])


class WeakFilmVerdictTest(TempDirTest):

    def test_a_weak_film_alone_passes_when_the_answer_is_right(self):
        # No source and no Dirichlet condition: a film with h |e| / D near
        # 1e-7 on one side anchors u to u_inf = 3 everywhere. f is then tiny
        # beside the terms of K u, whose rounding alone leaves a residual
        # near 1e-8 of f, yet every value is right to 1e-8.
        coords2, conn2 = square_mesh(8, 8)
        sides2, _ = square_boundary_edges(8, 8)
        coords3, conn3, faces3 = cube_mesh(4)
        square = dict(line_robin=[[a, b, 1e-6, 3.0] for a, b in sides2["right"]])
        cube = dict(surf_robin=[[*t, 1e-6, 3.0] for t in faces3["x1"][0]])
        for dim, (coords, conn, robin) in ((2, (coords2, conn2, square)), (3, (coords3, conn3, cube))):
            for method, solver in ((2, 5), (2, 1), (1, 5), (2, 3)):
                with self.subTest(dim=dim, method=method, solver=solver):
                    folder = self.folder(folder_tables(coords, conn, [], material=1.0, source=0.0, **robin))
                    result = run(answers(folder, method=method, solver=solver))
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    with open(os.path.join(folder, "solution.txt")) as f:
                        worst = max(abs(float(v) - 3.0) for v in f.read().split())
                    self.assertLess(worst, 1e-7)


class OverflowSafeVerdictTest(TempDirTest):

    def test_loads_near_1e154_pass_when_the_solution_is_right(self):
        # SQUARE scaled by 2e154: the square of a prescribed value overflows double.
        scale = 2e154
        huge = Mesh(SQUARE.coordinates, SQUARE.connectivity, [[n, v * scale] for n, v in SQUARE.dirichlet],
                    line_neumann=[[a, b, v * scale] for a, b, v in SQUARE.line_neumann])
        folder = self.folder(huge.tables())
        # LDLT: Eigen's iterative solvers square the loads themselves.
        result = run(answers(folder, solver=5))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        with open(os.path.join(folder, "results.vtk")) as f:
            values = [float(v) for v in f.read().split("LOOKUP_TABLE default\n")[1].split()]
        for got, want in zip(values, [0, 0.5, 1, 0.5]):
            self.assertAlmostEqual(got / scale, want, places=5)


class FailedSolveAdviceTest(TempDirTest):

    def test_llt_on_the_usual_3d_orientation_gets_the_llt_advice(self):
        folder = self.folder(linear_cube(1, LinearField(1.0, (1.0, 2.0, 3.0))).tables())
        result = run(answers(folder, solver=6))
        self.assertEqual(result.returncode, 1)
        lines = result.stderr_lines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn("Cholesky LLT (6) needs a positive definite matrix", lines[0])
        self.assertIn("use Cholesky LDLT (5)", lines[0])


if __name__ == "__main__":
    unittest.main()
