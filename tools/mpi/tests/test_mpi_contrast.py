"""poisson-mpi warns, on standard error and once, when the diffusivity
contrast is beyond what the solve it set up answers accurately: multigrid's
limit is far below that of a direct solve."""
import unittest

from poisson_io import check_contrast_warning, write_folder
from test_mpi import mpi_case, run_mpi, square_tables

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


if __name__ == "__main__":
    unittest.main()
