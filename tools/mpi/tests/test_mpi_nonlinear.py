"""poisson-mpi on the nonlinear folders, through SNES: the radiation slab
(linear field, far face at the quartic's root) and the slab with
D(u) = D0 (1 + beta u) (exact through the Kirchhoff variable), in 2D and 3D,
at 1 and 3 ranks, against the console program's Newton solution to 1e-8
and each Newton step on standard error; then the refusals of bad curve and
radiation tables and a problem whose steps run out."""
import os
import re
import sys
import unittest

import numpy as np

from poisson_io import run_folder, write_folder
from test_mpi import EXE, SOURCE, mpi_case, run_mpi

sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
from test_conductivity_curves import slab_tables  # noqa: E402
from test_radiation import root, slab  # noqa: E402


def write_nonlinear(path, tables):
    """write_folder, and the nonlinear tables it does not know by name."""
    extra = {k: tables.pop(k) for k in ("material_curves", "element_curves", "line_radiation_bc",
                                        "surf_radiation_bc", "temperature_unit") if k in tables}
    write_folder(path, tables)
    for name, rows in extra.items():
        with open(os.path.join(path, name + ".txt"), "w") as f:
            f.write("".join(" ".join(repr(float(v)) if not float(v).is_integer() else str(int(v)) for v in row)
                            + "\n" for row in rows))


def solution(folder):
    return np.loadtxt(os.path.join(folder, "solution.txt"))


def stamped_tables(folder):
    with open(os.path.join(folder, "results.stamp")) as f:
        return [line for line in f.read().splitlines() if line.startswith("table ")]


def newton_norms(stderr):
    return [float(m) for m in re.findall(r"^Newton step \d+: \|F\| = ([0-9.e+-]+)", stderr, re.M)]


class agreement(mpi_case):
    def cases(self):
        for dim, n in ((2, 6), (3, 3)):
            for offset in (0.0, 273.15):
                tables, far = slab(dim, n, offset)
                yield "radiation%dd_%g" % (dim, offset), tables, (far, root() - offset)
            tables, _ = slab_tables(dim, n)
            yield "curve%dd" % dim, tables, None

    def test_the_console_programs_newton_solution_at_1_and_3_ranks(self):
        for name, tables, far in self.cases():
            folder = self.folder(name, lambda p: write_nonlinear(p, tables))
            console = run_folder(EXE, folder, timeout=120)
            self.assertEqual(console.returncode, 0, console.stderr)
            expected, tables_read = solution(folder), stamped_tables(folder)
            if far:
                self.assertLess(np.abs(expected[far[0]] - far[1]).max(), 1e-10)
            for ranks in (1, 3):
                with self.subTest(case=name, ranks=ranks):
                    os.remove(os.path.join(folder, "solution.txt"))
                    result = run_mpi(folder, ranks)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    norms = newton_norms(result.stderr)
                    self.assertTrue(2 <= len(norms) <= 9, result.stderr)
                    self.assertLessEqual(norms[-1], 1e-10 * norms[0] + 1e-12, result.stderr)
                    self.assertIn("Newton steps:%d" % (len(norms) - 1), result.stdout)
                    self.assertLess(np.abs(solution(folder) - expected).max(), 1e-8, result.stderr)
                    # The curve and radiation tables (and the unit) are stamped as the console stamps them.
                    self.assertEqual(stamped_tables(folder), tables_read)


class refusals(mpi_case):
    def test_bad_tables_and_unconverged_steps_end_with_status_1_and_the_reason(self):
        def radiation(spoil):
            tables, _ = slab(2, 4, 0.0)
            spoil(tables)
            return tables

        def curves(spoil):
            tables, _ = slab_tables(2, 4)
            spoil(tables)
            return tables

        def emissivity(t):
            t["line_radiation_bc"][2][2] = 1.5

        def no_unit(t):
            del t["temperature_unit"]

        def below_absolute_zero(t):
            t["line_radiation_bc"][-1][3] = -1.0

        def not_a_number(t):
            t["line_radiation_bc"][1][2] = float("nan")

        def faces_on_triangles(t):
            t["surf_radiation_bc"] = [[0, 1, 2, 0.5, 20.0]]

        def falling_u(t):
            t["material_curves"] = [[0, 2.0, 1.0], [0, 1.0, 2.0]]

        def curve_number(t):
            t["element_curves"][20] = [3]

        def one_step(t):
            pass

        def sink(t):
            # 1 K on x = 0 and a heat sink: the linear start already lies
            # below absolute zero across the slab.
            t["dirichlet_bc"] = [[v, 1.0] for v, _ in t["dirichlet_bc"]]
            t["source"] = [-1e4] * len(t["source"])
            t["line_radiation_bc"] = [r[:3] + [0.0] for r in t["line_radiation_bc"]]

        cases = [
            ("emissivity", radiation(emissivity), (), "line_radiation_bc.txt line 3: emissivity 1.5 is not between 0 and 1"),
            ("unit", radiation(no_unit), (), "temperature_unit.txt: missing; radiation needs the temperature unit"),
            ("absolute_zero", radiation(below_absolute_zero), (),
             "line_radiation_bc.txt line 4: u_inf -1 is below absolute zero (-1 K)"),
            ("nan", radiation(not_a_number), (), "line_radiation_bc.txt: line 2: 'nan' is not a number"),
            ("other_kind", radiation(faces_on_triangles), (),
             "surf_radiation_bc.txt has 1 row of records, but general.txt line 11 announces none"),
            ("falling", curves(falling_u), (), "material_curves.txt line 2: u = 1 does not increase along curve 0"),
            ("curve_number", curves(curve_number), (), "element_curves.txt line 21: curve 3 is not -1 or one of the 1"),
            ("steps", radiation(one_step), ("-snes_max_it", "1"),
             "Newton's method: no convergence in 1 Newton steps: |F| = "),
            # The steps' own solver options, apart from the linear solve's.
            ("step_solve", radiation(one_step), ("-newton_ksp_max_it", "1", "-newton_pc_type", "jacobi"),
             "Newton's method: the linear solve of Newton step 1 failed"),
            ("below_zero", radiation(sink), (),
             "Newton's method: an absolute temperature became negative: node "),
        ]
        for name, tables, options, message in cases:
            folder = self.folder(name, lambda p: write_nonlinear(p, tables))
            for ranks in (1, 3):
                with self.subTest(case=name, ranks=ranks):
                    result = run_mpi(folder, ranks, list(options))
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
