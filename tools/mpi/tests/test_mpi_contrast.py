"""poisson-mpi warns, on standard error and once, when the diffusivity
contrast, or a convection record's film contrast, is beyond what the solve
it set up answers accurately: multigrid's limit is far below that of a
direct solve, which a film's scale does not disturb at all."""
import unittest

from poisson_io import check_contrast_warning, write_folder
from test_mpi import mpi_case, run_mpi, square_tables
from test_mpi_convection import N2, square_side, with_convection

DIRECT = ["-ksp_type", "preonly", "-pc_type", "lu", "-pc_factor_mat_solver_type", "mumps"]


class contrast_warning(mpi_case):
    def test_warned_above_the_limit_of_the_solve_set_up(self):
        def layered(contrast):
            def make(path):
                tables = square_tables(9)
                tables["material"] = [contrast if e // 16 % 2 else 1.0 for e in range(len(tables["material"]))]
                write_folder(path, tables)
            return make
        # contrast, options, advice ("" for no warning): limits 1e6 iterative, 1e9 direct.
        cases = [(1e5, [], ""), (1e7, [], "use a direct solve"), (1e7, DIRECT, ""),
                 (1e10, DIRECT, "no solver is accurate at this contrast")]
        for contrast, options, advice in cases:
            with self.subTest(contrast=contrast, direct=bool(options)):
                folder = self.folder("c%g%s" % (contrast, "d" if options else ""), layered(contrast))
                result = run_mpi(folder, 2, options)
                check_contrast_warning(self, result.stdout, result.stderr, result.returncode, contrast, advice)


class film_contrast_warning(mpi_case):
    def test_a_strong_film_is_warned_with_its_record_unless_the_solve_is_direct(self):
        # The square's x = 1 side under convection, D = 3, one record (line
        # 6, read by the second rank at 2 ranks) with film `h`: CG + GAMG
        # passes its residual check 1e-3 off at h = 1e10, as h u_inf swamps
        # the right-hand side.
        def strong(h):
            def make(path):
                records = [e + [h if r == 5 else 1.0, 2.0] for r, e in enumerate(square_side(N2, "x1"))]
                tables = with_convection(square_tables(N2), records)
                tables["material"] = [3.0] * len(tables["material"])
                write_folder(path, tables)
            return make
        # h, options, warned; the edge is 1/8 long: a contrast of 1e12 / 8 / 3.
        cases = [(1e12, [], True), (4.0, [], False), (1e12, DIRECT, False)]
        for h, options, warned in cases:
            folder = self.folder("h%g%s" % (h, "d" if options else ""), strong(h))
            for ranks in (1, 2):
                with self.subTest(h=h, direct=bool(options), ranks=ranks):
                    result = run_mpi(folder, ranks, options)
                    lines = [line for line in result.stderr.splitlines() if "film" in line]
                    expected = ["warning: line_robin_bc.txt line 6: film coefficient h = 1e+12 on a record of size "
                                "0.125, against a smallest diffusivity of 3, makes a contrast of 4.2e+10 (above 1e+06)"]
                    self.assertEqual([line.split(", where")[0] for line in lines], expected if warned else [],
                                     result.stderr)
                    if warned:
                        self.assertIn("use a direct solve", lines[0])
                    self.assertNotIn("film", result.stdout)
                    # As in the console program, the warning leaves the exit status to the residual check.
                    self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
