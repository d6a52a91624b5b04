"""results.stamp, written after results.vtk and solution.txt: the size and
CRC-32 of every table as the solve read it, whether the solve passed its
checks, and the size and CRC-32 of each result file, so that the scripts
can tell by content which tables a result answers and whether it was
trusted. A failed solve is marked with its warning; a result file that
could not be written is left out; overlapping runs on one folder leave a
stamp that describes the results in the folder."""

import os
import subprocess
import threading
import unittest
import zlib

from poisson_io import answers, folder_tables
from poisson_run import SQUARE, TempDirTest, executable, run, square_mesh


def stamp_lines(folder):
    with open(os.path.join(folder, "results.stamp")) as f:
        return f.read().splitlines()


def digest(path):
    with open(path, "rb") as f:
        data = f.read()
    return "%d %08x" % (len(data), zlib.crc32(data))


def lagrange_square():
    """A square held on its whole boundary, where Lagrange multipliers with
    LDLT leave a relative residual near 2e-2: a solve that fails its checks."""
    coords, conn = square_mesh(6, 4, lx=2.0)
    boundary = [k for k, (x, y) in enumerate(coords) if x in (0.0, 2.0) or y in (0.0, 1.0)]
    return folder_tables(coords, conn, [[k, 1 / 3 + 0.123456789 * coords[k][0] - 0.987654321 * coords[k][1]]
                                        for k in boundary])


class ResultStampTest(TempDirTest):

    def test_a_good_run_stamps_every_table_and_result_it_wrote(self):
        folder = self.folder(SQUARE.tables())
        result = run(answers(folder))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        lines = stamp_lines(folder)
        self.assertEqual(lines[:2], ["poisson results stamp 1", "solve passed"])
        tables = sorted(name + ".txt" for name in SQUARE.tables())
        expected = ["table %s %s" % (name, digest(os.path.join(folder, name))) for name in tables]
        # The convection and radiation tables SQUARE lacks are absent, not zero.
        expected += ["table %s absent" % name for name in sorted(
            ["line_robin_bc.txt", "surf_robin_bc.txt", "line_radiation_bc.txt", "surf_radiation_bc.txt"])]
        expected += ["result %s %s" % (name, digest(os.path.join(folder, name)))
                     for name in ("results.vtk", "solution.txt", "results.h5", "results.xdmf")]
        self.assertEqual(lines[2:], expected)

    def test_a_failed_solve_is_marked_with_its_warning(self):
        folder = self.folder(lagrange_square())
        result = run(answers(folder, method=1, solver=5))
        self.assertEqual(result.returncode, 1)
        warning = result.stderr_lines()[0]
        self.assertTrue(warning.startswith("warning: solver 5 gave a solution with relative residual"), warning)
        self.assertEqual(stamp_lines(folder)[1], "solve failed " + warning)

    def test_a_result_that_could_not_be_written_is_left_out(self):
        folder = self.folder(SQUARE.tables())
        os.makedirs(os.path.join(folder, "solution.txt", "sub"))
        result = run(answers(folder))
        self.assertEqual(result.returncode, 1)
        results = [line.split()[1] for line in stamp_lines(folder) if line.startswith("result ")]
        self.assertEqual(results, ["results.vtk"])

    def test_overlapping_runs_leave_a_stamp_of_the_results_in_place(self):
        # LDLT and CG write different last digits: an interleaving of their
        # writes leaves a stamp that describes neither pair. Unlocked, about
        # 6 in 100 of these pairs interleave.
        coords, conn = square_mesh(20, 20)
        folder = self.folder(folder_tables(coords, conn, [[k, float(k % 7)] for k in range(21)], source=1.0))
        for attempt in range(200):
            runs = [threading.Thread(target=subprocess.run, args=([executable()],),
                                     kwargs=dict(input=answers(folder, solver=solver), capture_output=True,
                                                 text=True, timeout=120)) for solver in (5, 1)]
            for r in runs:
                r.start()
            for r in runs:
                r.join()
            lines = stamp_lines(folder)
            for name in ("results.vtk", "solution.txt"):
                self.assertIn("result %s %s" % (name, digest(os.path.join(folder, name))), lines,
                              "attempt %d" % attempt)


if __name__ == "__main__":
    unittest.main()
