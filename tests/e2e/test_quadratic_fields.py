"""Quadratic triangles (22) and tetrahedra (24) end to end: the exact
quadratic fields u = 1 + x^2 + 2y^2 (s = -6) and 1 + x^2 + 2y^2 + 3z^2
(s = -12), D = 1, come back at every node of straight-sided quadratic
meshes to 1e-10, with Dirichlet values on some sides and the outward flux
as Neumann values on the others (and convection where u is constant), by
both Dirichlet methods and every solver that suits the system (the others
say so on standard error); results.vtk holds the quadratic cells, the
element report the 6 x 6 or 10 x 10 matrix; bad quadratic tables are
refused naming the table, line and reason; results.h5 holds -D grad u at
each element's centroid."""

import copy
import os
import re
import unittest

from poisson_io import answers, read_vtk
from poisson_run import TempDirTest, run
from quadratic_meshes import quadratic_cube, quadratic_field, quadratic_square

POSITIVE, NEGATIVE = "positive", "negative"  # the sign of the elements' det J, and of the system
# name -> (tables, the sign of its system)
MESHES = {
    "triangles, Dirichlet all round": (quadratic_square(3, 2), POSITIVE),
    "triangles, Neumann right and top": (quadratic_square(3, 2, ("left", "bottom")), POSITIVE),
    "clockwise triangles, Neumann but on the left": (quadratic_square(2, 3, ("left",), reverse=True), NEGATIVE),
    "tetrahedra, Neumann on x=1, y=1, z=1": (quadratic_cube(2, ("x0", "y0", "z0")), NEGATIVE),
    "tetrahedra, Dirichlet all round": (quadratic_cube(2), NEGATIVE),
}

EXACT, EXACT_OR_WARN, WARN = "exact", "exact or a warning", "warning"
LAGRANGE, ROW_SUBSTITUTION = 1, 2
# As for linear elements: row substitution keeps the system of
# counter-clockwise triangles positive definite; clockwise triangles and the
# usual tetrahedra give a negative definite one (LLT cannot), and the
# Lagrange system is indefinite.
EXPECTED = {
    (POSITIVE, ROW_SUBSTITUTION, 1): EXACT, (POSITIVE, ROW_SUBSTITUTION, 2): EXACT,
    (POSITIVE, ROW_SUBSTITUTION, 3): EXACT, (POSITIVE, ROW_SUBSTITUTION, 4): EXACT,
    (POSITIVE, ROW_SUBSTITUTION, 5): EXACT, (POSITIVE, ROW_SUBSTITUTION, 6): EXACT,
    (NEGATIVE, ROW_SUBSTITUTION, 5): EXACT, (NEGATIVE, ROW_SUBSTITUTION, 6): WARN,
}
for sign in (POSITIVE, NEGATIVE):
    for solver in range(1, 7):
        EXPECTED.setdefault((sign, ROW_SUBSTITUTION, solver), EXACT_OR_WARN)
        EXPECTED[(sign, LAGRANGE, solver)] = WARN if solver == 6 else EXACT_OR_WARN
DIRECT = (5, 6)
# The direct solvers land on the field to rounding; the iterative ones stop
# at their own tolerance.
TOLERANCE = {True: 1e-10, False: 1e-6}


def solution(folder):
    with open(os.path.join(folder, "solution.txt")) as f:
        return [float(line) for line in f]


def largest_error(tables, values):
    return max(abs(v - quadratic_field(p)) for v, p in zip(values, tables["coordinates"]))


class QuadraticFieldTest(TempDirTest):

    def test_exact_quadratic_fields_are_reproduced_or_the_failure_is_reported(self):
        for name, (tables, sign) in MESHES.items():
            folder = self.folder(tables)
            for (system, method, solver), expected in EXPECTED.items():
                if system != sign:
                    continue
                with self.subTest(mesh=name, method=method, solver=solver):
                    result = run(answers(folder, method=method, solver=solver))
                    self.assertIn(" TOTAL TIME: ", result.stdout)
                    warnings = result.stderr_lines()
                    self.assertEqual(result.returncode, 1 if warnings else 0, result.stderr)
                    values = solution(folder)
                    self.assertEqual(len(values), len(tables["coordinates"]))
                    error = largest_error(tables, values)
                    tolerance = TOLERANCE[solver in DIRECT]
                    if expected == EXACT:
                        self.assertEqual(warnings, [])
                        self.assertLess(error, tolerance)
                    elif expected == WARN:
                        self.assertEqual(len(warnings), 1, result.stderr)
                    elif not warnings:
                        self.assertLess(error, tolerance, "wrong field and no warning")

    def test_convection_sides_keep_the_field_where_it_is_constant(self):
        # u = 1 + 2y^2 (s = -4) with convection on the top (u = 3, flux 4);
        # u = 1 + 3z^2 (s = -6) with convection on z = 1 (u = 4, flux 6).
        cases = [(quadratic_square(3, 2, ("bottom",), weights=(0, 2), convection_sides=("top",)), (0, 2)),
                 (quadratic_cube(2, ("z0",), weights=(0, 0, 3), convection_sides=("z1",)), (0, 0, 3))]
        for tables, weights in cases:
            for method in (LAGRANGE, ROW_SUBSTITUTION):
                with self.subTest(weights=weights, method=method):
                    folder = self.folder(tables)
                    result = run(answers(folder, method=method, solver=5))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr_lines(), [])
                    values = solution(folder)
                    self.assertLess(max(abs(v - quadratic_field(p, weights))
                                        for v, p in zip(values, tables["coordinates"])), 1e-10)

    def test_results_hold_quadratic_cells_and_the_report_the_whole_element(self):
        for tables, type_code, nodes in [(MESHES["triangles, Neumann right and top"][0], 22, 6),
                                         (MESHES["tetrahedra, Neumann on x=1, y=1, z=1"][0], 24, 10)]:
            with self.subTest(type_code=type_code):
                folder = self.folder(tables)
                result = run(answers(folder, ids=(1, -1)))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("  Type of elements(Paraview):%d\n" % type_code, result.stdout)
                self.assertIn("  Number of elements:%d\n" % len(tables["connectivity"]), result.stdout)
                vtk = read_vtk(os.path.join(folder, "results.vtk"))
                self.assertEqual(set(vtk.types), {type_code})
                self.assertEqual(vtk.cells, [[nodes] + row for row in tables["connectivity"]])
                self.assertLess(max(abs(v - quadratic_field(p)) for v, p in zip(vtk.values, tables["coordinates"])),
                                1e-5 * 6)
                report = result.stdout[result.stdout.index("Element 1 is made of the nodes:"):]
                stiffness = report[report.index("Its stiffness matrix is:"):report.index("and force vector:")]
                force = report[report.index("and force vector:"):report.index("Type element ID")]
                # One boxed line per matrix row between the frame lines.
                rows = lambda text: [line for line in text.splitlines() if line.startswith("\xb3")]
                self.assertEqual(len(rows(stiffness)), nodes)
                self.assertTrue(all(len(line.split()) == nodes for line in
                                    (row.strip("\xb3") for row in rows(stiffness))))
                self.assertEqual(len(rows(force)), nodes)

    def test_flux_file_holds_quadratic_cells_and_the_gradient_at_each_centroid(self):
        import h5py
        import meshio
        import numpy as np
        for name, cell, weights in [("triangles, Neumann right and top", "triangle6", (1, 2)),
                                    ("tetrahedra, Neumann on x=1, y=1, z=1", "tetra10", (1, 2, 3))]:
            with self.subTest(mesh=name):
                tables = MESHES[name][0]
                folder = self.folder(tables)
                result = run(answers(folder))
                self.assertEqual(result.returncode, 0, result.stderr)
                mesh = meshio.read(os.path.join(folder, "results.xdmf"))
                self.assertEqual(mesh.cells_dict[cell].tolist(), tables["connectivity"])
                with h5py.File(os.path.join(folder, "results.h5"), "r") as f:
                    q, magnitude = f["q"][()], f["q_magnitude"][()]
                # The exact field's -D grad u = -2 w x, at each element's centroid (D = 1).
                points = np.array(tables["coordinates"])[np.array(tables["connectivity"])[:, :len(weights) + 1]]
                expected = -2.0 * np.array(weights) * points.mean(axis=1)
                np.testing.assert_allclose(q, expected, rtol=0, atol=1e-9)
                np.testing.assert_allclose(magnitude, np.linalg.norm(expected, axis=1), rtol=0, atol=1e-9)


def folded(tables, element):
    """The tables with the edge node (0,1) of one element moved past its
    vertex 0, to p0 - 0.3 (p1 - p0): det J changes sign inside the element
    (and inside the other elements on that edge). Returns the tables and the
    moved node."""
    bad = copy.deepcopy(tables)
    row = bad["connectivity"][element]
    p0, p1 = bad["coordinates"][row[0]], bad["coordinates"][row[1]]
    node = row[len(p0) + 1]
    bad["coordinates"][node] = [a - 0.3 * (b - a) for a, b in zip(p0, p1)]
    return bad, node


class QuadraticInputTest(TempDirTest):

    def test_bad_quadratic_tables_are_refused_naming_table_line_and_reason(self):
        square = MESHES["triangles, Neumann right and top"][0]
        cube = MESHES["tetrahedra, Neumann on x=1, y=1, z=1"][0]
        three_columns = copy.deepcopy(square)
        three_columns["connectivity"] = [row[:3] for row in square["connectivity"]]
        four_columns = copy.deepcopy(cube)
        four_columns["connectivity"] = [row[:4] for row in cube["connectivity"]]
        two_node_edges = copy.deepcopy(square)
        two_node_edges["line_neumann_bc"] = [[r[0], r[1], r[3]] for r in square["line_neumann_bc"]]
        three_node_faces = copy.deepcopy(cube)
        three_node_faces["surf_neumann_bc"] = [r[:3] + r[6:] for r in cube["surf_neumann_bc"]]
        folded_triangles, triangle_node = folded(square, 3)
        folded_tetrahedra, tetrahedron_node = folded(cube, 5)
        folded_reason = (r"^connectivity\.txt line (\d+): element (\d+) is folded by its edge nodes \(its Jacobian "
                         r"determinant vanishes or changes sign inside it")
        cases = [
            (three_columns, r"^connectivity\.txt line 1: 3 columns, but 6 expected \(node ids of a quadratic triangle\)$"),
            (four_columns, r"^connectivity\.txt line 1: 4 columns, but 10 expected \(node ids of a quadratic tetrahedron\)$"),
            (two_node_edges, r"^line_neumann_bc\.txt line 1: 3 columns, but 4 expected \(3 node ids, vertices then edge "
                             r"nodes, flux\)$"),
            (three_node_faces, r"^surf_neumann_bc\.txt line 1: 4 columns, but 7 expected \(6 node ids, vertices then "
                               r"edge nodes, flux\)$"),
            (folded_triangles, folded_reason),
            (folded_tetrahedra, folded_reason),
        ]
        for tables, reason in cases:
            with self.subTest(reason=reason):
                result = run(answers(self.folder(tables)))
                self.assertEqual(result.returncode, 1)
                self.assertIn("Checking input data consistency: ...    \b\b\b BAD\nPlease check input data..\n"
                              "Exiting execution..\n", result.stdout)
                lines = result.stderr_lines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertRegex(lines[0], reason)
        # The element named is the first one that holds the moved node.
        for tables, node in [(folded_triangles, triangle_node), (folded_tetrahedra, tetrahedron_node)]:
            with self.subTest(node=node):
                result = run(answers(self.folder(tables)))
                line, element = map(int, re.match(folded_reason, result.stderr).groups())
                self.assertEqual(line, element + 1)
                self.assertEqual(element, min(e for e, row in enumerate(tables["connectivity"]) if node in row))


if __name__ == "__main__":
    unittest.main()
