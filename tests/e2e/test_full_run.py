"""Complete runs in 2D and 3D: the transcript of every stage, a sane result
file, the menu fallbacks, the solver report lines, and the element
inspection loop with its boxed report."""

import math
import os
import re
import shutil
import unittest

from poisson_io import answers, read_vtk
from poisson_run import (DIALOGUE, INSPECT_PROMPT, INSPECT_QUESTION, METHOD_NOTICE, SOLVER_NOTICE,
                         SQUARE, T4, LinearField, Mesh, TempDirTest, linear_cube, linear_square,
                         mask_times, run, solve_stages, source_dir, stage, summary, teardown)

SQUARE_4X3 = linear_square(4, 3, LinearField(2.0, (1.0, -0.5)))
CUBE_2 = linear_cube(2, LinearField(1.0, (0.5, -1.0, 2.0)))
NO_NEUMANN = Mesh(SQUARE.coordinates, SQUARE.connectivity,
                  dirichlet=[[0, 0], [1, 0.5], [2, 1], [3, 0.5]])

ERROR = r"\d\.\d{3}e[+-]\d{2,3}"


def counts(mesh):
    g = mesh.tables()["general"]
    return g[1], g[2], g[0], g[3] + g[4], g[5] + g[6]


def full_transcript(mesh, **solve):
    return (DIALOGUE + stage("Importing data: ...") + summary(*counts(mesh)) + solve_stages(**solve)
            + INSPECT_QUESTION + INSPECT_PROMPT + teardown())


class FullRunTest(TempDirTest):

    def test_meshes_run_to_the_end_with_a_sane_result_file(self):
        cases = [
            # name, mesh, cell type, nodes per cell
            ("2D with line Neumann edges", SQUARE_4X3, 5, 3),
            ("2D without Neumann records", NO_NEUMANN, 5, 3),
            ("3D with surface Neumann faces", CUBE_2, 10, 4),
        ]
        for name, mesh, cell_type, per_cell in cases:
            with self.subTest(name):
                folder = self.folder(mesh.tables())
                result = run(answers(folder, method=2, solver=5))
                self.assertEqual(mask_times(result.stdout), full_transcript(mesh))
                self.assertEqual(result.stderr, "")
                self.assertEqual(result.returncode, 0)
                vtk = read_vtk(os.path.join(folder, "results.vtk"))
                dim = mesh.dim
                # Six significant digits, as the file writes them.
                expected_points = [[float(f"{x:g}") for x in p] + [0.0] * (3 - dim) for p in mesh.coordinates]
                self.assertEqual(vtk.points, expected_points)
                self.assertEqual(vtk.cells, [[per_cell, *c] for c in mesh.connectivity])
                self.assertEqual(vtk.types, [cell_type] * len(mesh.connectivity))
                self.assertTrue(all(math.isfinite(v) for v in vtk.values))
                # Dirichlet nodes carry their prescribed values.
                for node, value in mesh.dirichlet:
                    self.assertAlmostEqual(vtk.values[node], value, places=5)
                if dim == 2:
                    self.assertTrue(all(line.endswith(" 0.0000") for line in
                                        vtk.text.split("\n")[6:6 + len(mesh.coordinates)]))

    def test_shipped_examples_solve_without_a_warning(self):
        # The README's first commands run these folders: every record must be
        # a boundary side of its mesh.
        for name in ("square_2d", "cube_3d"):
            with self.subTest(name):
                folder = os.path.join(self.tmp, name)
                shutil.copytree(os.path.join(source_dir(), "examples", name), folder)
                result = run(answers(folder))
                self.assertEqual((result.returncode, result.stderr), (0, ""))

    def test_thread_counts_do_not_change_the_result(self):
        folder = self.folder(SQUARE_4X3.tables())
        reference = None
        for threads in (1, 0, -1, 2):
            with self.subTest(threads=threads):
                result = run(answers(folder, threads=threads))
                self.assertEqual(mask_times(result.stdout), full_transcript(SQUARE_4X3))
                with open(os.path.join(folder, "results.vtk")) as f:
                    text = f.read()
                reference = reference or text
                self.assertEqual(text, reference)


class MenuChoiceTest(TempDirTest):
    """Numbers outside the menus print a notice and behave as choice 1."""

    def run_choice(self, folder, method, solver):
        result = run(answers(folder, method=method, solver=solver))
        with open(os.path.join(folder, "results.vtk")) as f:
            return result, f.read()

    def test_invalid_solver_choices_behave_as_choice_1(self):
        folder = self.folder(SQUARE_4X3.tables())
        reference, reference_vtk = self.run_choice(folder, 2, 1)
        solving = stage("Solving linear system of equations: ...")
        self.assertIn(solving, mask_times(reference.stdout))
        for choice in (0, 7, -1):
            with self.subTest(solver=choice):
                result, vtk = self.run_choice(folder, 2, choice)
                expected = mask_times(reference.stdout).replace(
                    solving, stage("Solving linear system of equations: ...", SOLVER_NOTICE))
                # Same iteration count and error as choice 1, notice inside the stage line.
                self.assertEqual(mask_times(result.stdout), expected)
                self.assertEqual(vtk, reference_vtk)
                self.assertEqual(result.stderr, reference.stderr)

    def test_invalid_method_choices_behave_as_method_1(self):
        folder = self.folder(SQUARE_4X3.tables())
        reference, reference_vtk = self.run_choice(folder, 1, 5)
        applying = stage("Applying Dirichlet BC's: ...")
        for choice in (3, 0, -1):
            with self.subTest(method=choice):
                result, vtk = self.run_choice(folder, choice, 5)
                expected = mask_times(reference.stdout).replace(
                    applying, stage("Applying Dirichlet BC's: ...", METHOD_NOTICE))
                self.assertEqual(mask_times(result.stdout), expected)
                self.assertEqual(vtk, reference_vtk)
                self.assertEqual(result.stderr, reference.stderr)

    def test_solver_report_lines(self):
        folder = self.folder(SQUARE_4X3.tables())
        n = len(SQUARE_4X3.coordinates)
        cases = [
            # solver, iterations pattern, error pattern
            (1, r"\d+", ERROR), (2, r"\d+", ERROR), (3, r"\d+", ERROR), (4, r"\d+", ERROR),
            (5, "1", re.escape("0.000e+00")), (6, "1", re.escape("0.000e+00")),
        ]
        for solver, iterations, error in cases:
            with self.subTest(solver=solver):
                result = run(answers(folder, method=2, solver=solver))
                match = re.search(r"DONE in \d+\.\d{3} seconds\n  Number of iterations: (\S+)\n"
                                  r"  Estimated error: (\S+)\nTransfering", result.stdout)
                self.assertIsNotNone(match, result.stdout)
                self.assertRegex(match.group(1), "^" + iterations + "$")
                self.assertRegex(match.group(2), "^" + error + "$")
                # The iterative methods stop within their limit of 2n iterations.
                self.assertLessEqual(int(match.group(1)), 2 * n)


def frame(text):
    """Box drawing characters written in the test as the bytes the program writes."""
    return text.translate(str.maketrans("┌┐│└┘", "\xda\xbf\xb3\xc0\xd9"))


# One triangle, diffusivity 300 and source 1: entries of 100 and more widen
# their rows; f = s * area / 3.
TRIANGLE = Mesh([[0, 0], [1, 0], [0, 1]], [[0, 1, 2]], dirichlet=[[0, 0]], material=300.0, source=1.0)
TRIANGLE_REPORT = frame(
    "Element 0 is made of the nodes:\n"
    "┌                         ┐\n"
    "│ 0.0000   1.0000   2.0000│\n"
    "└                         ┘\n"
    "with coordinates:\n"
    "┌                ┐\n"
    "│ 0.0000   0.0000│\n"
    "│ 1.0000   0.0000│\n"
    "│ 0.0000   1.0000│\n"
    "└                ┘\n"
    "Its stiffness matrix is:\n"
    "┌                         ┐\n"
    "│300.0000  -150.0000  -150.0000│\n"
    "│-150.0000  150.0000   0.0000│\n"
    "│-150.0000   0.0000  150.0000│\n"
    "└                         ┘\n"
    "and force vector:\n"
    "┌       ┐\n"
    "│ 0.1667│\n"
    "│ 0.1667│\n"
    "│ 0.1667│\n"
    "└       ┘\n")

# One tetrahedron at the corner of the unit cube, numbered so that its
# Jacobian is the identity: K = [[1,0,0,-1],[0,1,0,-1],[0,0,1,-1],[-1,-1,-1,3]] / 6.
TETRAHEDRON = Mesh([[1, 0, 0], [0, 1, 0], [0, 0, 1], [0, 0, 0]], [[0, 1, 2, 3]],
                   dirichlet=[[3, 0]], material=1.0, source=1.0)
TETRAHEDRON_REPORT = frame(
    "Element 0 is made of the nodes:\n"
    "┌                                  ┐\n"
    "│ 0.0000   1.0000   2.0000   3.0000│\n"
    "└                                  ┘\n"
    "with coordinates:\n"
    "┌                         ┐\n"
    "│ 1.0000   0.0000   0.0000│\n"
    "│ 0.0000   1.0000   0.0000│\n"
    "│ 0.0000   0.0000   1.0000│\n"
    "│ 0.0000   0.0000   0.0000│\n"
    "└                         ┘\n"
    "Its stiffness matrix is:\n"
    "┌                                  ┐\n"
    "│ 0.1667   0.0000   0.0000  -0.1667│\n"
    "│ 0.0000   0.1667   0.0000  -0.1667│\n"
    "│ 0.0000   0.0000   0.1667  -0.1667│\n"
    "│-0.1667  -0.1667  -0.1667   0.5000│\n"
    "└                                  ┘\n"
    "and force vector:\n"
    "┌       ┐\n"
    "│ 0.0417│\n"
    "│ 0.0417│\n"
    "│ 0.0417│\n"
    "│ 0.0417│\n"
    "└       ┘\n")


class InspectionLoopTest(TempDirTest):

    def loop_output(self, result):
        """Standard output after the total time line."""
        marker = " TOTAL TIME: "
        self.assertIn(marker, result.stdout)
        return mask_times(result.stdout.split(marker, 1)[1].split("\n", 2)[2])

    def test_element_reports(self):
        cases = [
            ("triangle, widened rows", TRIANGLE, TRIANGLE_REPORT),
            ("tetrahedron", TETRAHEDRON, TETRAHEDRON_REPORT),
        ]
        for name, mesh, report in cases:
            with self.subTest(name):
                folder = self.folder(mesh.tables())
                result = run(answers(folder, ids=(0, -1)))
                self.assertEqual(self.loop_output(result),
                                 INSPECT_QUESTION + INSPECT_PROMPT + report + "\n" + INSPECT_PROMPT
                                 + teardown(T4))
                self.assertEqual(result.returncode, 0)

    def test_id_sequences(self):
        folder = self.folder(SQUARE.tables())
        report0 = "Element 0 is made of the nodes:\n"
        report1 = "Element 1 is made of the nodes:\n"
        cases = [
            # name, stdin after the four answers, reports in order, teardown time,
            # prompts written, stderr lines (None: not checked)
            ("-1 at once", "-1\n", [], "<T>", 1, 0),
            ("same id twice, ids on one line", "0 1 0 -1\n", [report0, report1, report0], T4, 4, 0),
            ("id = element count", "2\n-1\n", [], "<T>", 2, 1),
            ("negative id other than -1", "-2\n1\n-1\n", [report1], T4, 3, 1),
            ("huge id", "1000000\n-1\n", [], "<T>", 2, 1),
            ("end of input after a report", "1\n", [report1], T4, 2, None),
            ("end of input at once", "", [], "<T>", 1, None),
            ("word instead of an id", "0\nquit\n1\n-1\n", [report0], T4, 2, None),
        ]
        for name, ids, reports, time, prompts, stderr_lines in cases:
            with self.subTest(name):
                result = run(f"{folder}\n2\n5\n1\n" + ids)
                out = self.loop_output(result)
                self.assertTrue(out.startswith(INSPECT_QUESTION + INSPECT_PROMPT), out)
                self.assertTrue(out.endswith(INSPECT_PROMPT + teardown(time)), out)
                heads = re.findall(r"Element \d+ is made of the nodes:\n", out)
                self.assertEqual(heads, reports)
                self.assertEqual(out.count(INSPECT_PROMPT), prompts)
                if stderr_lines is not None:
                    self.assertEqual(len(result.stderr_lines()), stderr_lines, result.stderr)
                if stderr_lines:
                    self.assertRegex(result.stderr, r"-?\d+")
                self.assertEqual(result.returncode, 0)
                self.assertTrue(os.path.exists(os.path.join(folder, "results.vtk")))


if __name__ == "__main__":
    unittest.main()
