"""solution.txt, written beside results.vtk in the export stage: every nodal
value with 17 significant digits ("%.17g"), one a line in node order, so
that heat flows keep the digits results.vtk rounds away. It must agree with
results.vtk, reproduce a linear field to rounding, and be replaced the way
results.vtk is: whole or not at all, never before results.vtk, and a
failure is one line on standard error and status 1 while standard output
stays that of a good run."""

import os
import re
import unittest

from poisson_io import answers, read_vtk
from poisson_run import (SQUARE, SQUARE_TRANSCRIPT, LinearField, TempDirTest, linear_cube, linear_square,
                         mask_times, run)
from test_export_failure import OLD_RESULT, small_file_limit

INPUT_FILES = {name + ".txt" for name in SQUARE.tables()}
OLD_SOLUTION = "1\n2\n3\n"

# (name, mesh, field): row substitution with LDLT reproduces these exactly.
FIELD_2D = LinearField(1.5, (2.0, -3.0), diffusivity=2.5)
FIELD_3D = LinearField(-0.5, (1.0, 2.0, -1.5), diffusivity=0.5)
LINEAR = [("2D", linear_square(6, 5, FIELD_2D), FIELD_2D),
          ("3D", linear_cube(3, FIELD_3D), FIELD_3D)]


def read_solution(folder):
    with open(os.path.join(folder, "solution.txt")) as f:
        return f.read()


def temporaries(folder):
    return [n for n in os.listdir(folder) if n.startswith(".")]


class SolutionTextTest(TempDirTest):

    def test_linear_fields_with_17_digits(self):
        for name, mesh, field in LINEAR:
            with self.subTest(mesh=name):
                folder = self.folder(mesh.tables())
                result = run(answers(folder, method=2, solver=5))
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                lines = read_solution(folder).split("\n")
                self.assertEqual(lines.pop(), "", "the last line has no line end")
                self.assertEqual(len(lines), len(mesh.coordinates))
                values = [float(line) for line in lines]
                # Each line is exactly what "%.17g" makes of its value.
                self.assertEqual(lines, ["%.17g" % v for v in values])
                vtk = read_vtk(os.path.join(folder, "results.vtk")).values
                for i, (v, rounded) in enumerate(zip(values, vtk)):
                    self.assertEqual(float("%.6g" % v), rounded, "node %d" % i)
                scale = max(abs(field(p)) for p in mesh.coordinates)
                wrong = [(i, v, field(p)) for i, (p, v) in enumerate(zip(mesh.coordinates, values))
                         if not abs(v - field(p)) <= 1e-12 * scale]
                self.assertEqual(wrong, [])
                # Not older than results.vtk, so poisson-fluxes and poisson-probe take it.
                self.assertGreaterEqual(os.stat(os.path.join(folder, "solution.txt")).st_mtime_ns,
                                        os.stat(os.path.join(folder, "results.vtk")).st_mtime_ns)
                self.assertEqual(temporaries(folder), [])

    def test_a_good_run_replaces_a_longer_old_file(self):
        folder = self.folder(SQUARE.tables())
        with open(os.path.join(folder, "solution.txt"), "w") as f:
            f.write(OLD_SOLUTION * 100)
        result = run(answers(folder))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(len(read_solution(folder).splitlines()), len(SQUARE.coordinates))
        self.assertEqual(set(os.listdir(folder)),
                         INPUT_FILES | {"results.vtk", "solution.txt", "results.h5", "results.xdmf", "results.stamp"})

    def test_failed_results_vtk_leaves_the_old_pair(self):
        # A 100-byte file limit stops results.vtk, before solution.txt is begun.
        folder = self.folder(SQUARE.tables())
        for name, text in [("results.vtk", OLD_RESULT), ("solution.txt", OLD_SOLUTION)]:
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)
        result = run(answers(folder), preexec_fn=small_file_limit)
        self.assertEqual(mask_times(result.stdout), SQUARE_TRANSCRIPT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(len(result.stderr_lines()), 1, result.stderr)
        self.assertIn("results.vtk", result.stderr)
        self.assertEqual(read_solution(folder), OLD_SOLUTION)
        self.assertEqual(temporaries(folder), [])

    def test_solution_path_in_the_way(self):
        # A directory named solution.txt cannot be replaced: results.vtk is
        # still written, the directory stays, one line names the path.
        folder = self.folder(SQUARE.tables())
        in_the_way = os.path.join(folder, "solution.txt")
        os.makedirs(os.path.join(in_the_way, "sub"))
        result = run(answers(folder))
        self.assertEqual(mask_times(result.stdout), SQUARE_TRANSCRIPT)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr_lines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertRegex(lines[0], r"^cannot write %s: " % re.escape(in_the_way))
        self.assertTrue(os.path.isdir(os.path.join(in_the_way, "sub")))
        self.assertTrue(os.path.isfile(os.path.join(folder, "results.vtk")))
        self.assertEqual(temporaries(folder), [])


if __name__ == "__main__":
    unittest.main()
