"""Linear elements reproduce a linear field exactly: with s = 0 and constant
D, u = a + b.x given as Dirichlet values on some sides and as outward-flux
Neumann values on the others must come back at every node. This pins the
signs of K, f and both kinds of Neumann loads in both dimensions. Where a
solver does not suit the system, the program must say so on standard error
rather than hand back a wrong field silently."""

import os
import unittest

import copy

from poisson_io import answers, folder_tables, read_vtk
from poisson_run import (LinearField, TempDirTest, cube_mesh, linear_cube, linear_square, mask_times, run,
                         square_boundary_edges, square_mesh)

FIELD_2D = LinearField(1.5, (2.0, -3.0), diffusivity=2.5)
FIELD_3D = LinearField(-0.5, (1.0, 2.0, -1.5), diffusivity=0.5)

MESHES = {
    "2D, Dirichlet left and bottom": linear_square(6, 5, FIELD_2D),
    "2D, Dirichlet on the left side only": linear_square(6, 5, FIELD_2D, dirichlet_sides=("left",)),
    "3D, Dirichlet on x=0 and y=0": linear_cube(3, FIELD_3D),
    "3D, Dirichlet on z=1 only": linear_cube(3, FIELD_3D, dirichlet_sides=("z1",)),
}
FIELDS = {2: FIELD_2D, 3: FIELD_3D}

EXACT, EXACT_OR_WARN, WARN = "exact", "exact or a warning", "warning"
LAGRANGE, ROW_SUBSTITUTION = 1, 2

# (dimension, method, solver) -> what the run must give. Row substitution
# keeps the 2D system positive definite, so every solver must get there; in
# 3D the element matrices are negated (positively oriented tetrahedra), so
# the system is indefinite: LDLT works, LLT cannot. The Lagrange system is
# indefinite in both dimensions.
EXPECTED = {
    (2, ROW_SUBSTITUTION, 1): EXACT,
    (2, ROW_SUBSTITUTION, 2): EXACT,
    (2, ROW_SUBSTITUTION, 3): EXACT,
    (2, ROW_SUBSTITUTION, 4): EXACT,
    (2, ROW_SUBSTITUTION, 5): EXACT,
    (2, ROW_SUBSTITUTION, 6): EXACT,
    (2, LAGRANGE, 1): EXACT_OR_WARN,
    (2, LAGRANGE, 3): EXACT_OR_WARN,
    (2, LAGRANGE, 4): EXACT_OR_WARN,
    (2, LAGRANGE, 5): EXACT_OR_WARN,
    (2, LAGRANGE, 6): WARN,
    (3, ROW_SUBSTITUTION, 1): EXACT_OR_WARN,
    (3, ROW_SUBSTITUTION, 3): EXACT_OR_WARN,
    (3, ROW_SUBSTITUTION, 4): EXACT_OR_WARN,
    (3, ROW_SUBSTITUTION, 5): EXACT,
    (3, ROW_SUBSTITUTION, 6): WARN,
    (3, LAGRANGE, 3): EXACT_OR_WARN,
    (3, LAGRANGE, 5): EXACT_OR_WARN,
    (3, LAGRANGE, 6): WARN,
}


def mismatches(mesh, field, values):
    """Nodes whose value differs from the field beyond 6 significant digits
    (a value that is not a number counts as differing)."""
    scale = max(abs(field(p)) for p in mesh.coordinates)
    return [(i, v, field(p)) for i, (p, v) in enumerate(zip(mesh.coordinates, values))
            if not abs(v - field(p)) <= 1e-5 * max(abs(field(p)), 0.1 * scale)]


class LinearFieldTest(TempDirTest):

    def test_linear_fields_are_reproduced_or_the_failure_is_reported(self):
        folders = {name: self.folder(mesh.tables()) for name, mesh in MESHES.items()}
        for name, mesh in MESHES.items():
            for (dim, method, solver), expected in EXPECTED.items():
                if dim != mesh.dim:
                    continue
                with self.subTest(mesh=name, method=method, solver=solver, expected=expected):
                    folder = folders[name]
                    result = run(answers(folder, method=method, solver=solver))
                    self.assertIn(" TOTAL TIME: ", result.stdout)
                    values = read_vtk(os.path.join(folder, "results.vtk")).values
                    wrong = mismatches(mesh, FIELDS[dim], values)
                    warnings = result.stderr_lines()
                    # A solve the program does not trust is not a success.
                    self.assertEqual(result.returncode, 1 if warnings else 0)
                    if warnings and method == LAGRANGE and solver != 3:
                        self.assertIn("Lagrange", warnings[0])
                    if warnings and method == ROW_SUBSTITUTION:
                        self.assertNotIn("Lagrange", warnings[0], "names a method that was not used")
                    if expected == EXACT:
                        self.assertEqual(wrong, [])
                        self.assertEqual(warnings, [])
                    elif expected == WARN:
                        self.assertEqual(len(warnings), 1, result.stderr)
                    elif not warnings:
                        self.assertEqual(wrong, [], "wrong field and no warning")
                    else:
                        self.assertEqual(len(warnings), 1, result.stderr)


class DirichletTableTest(TempDirTest):
    """Dirichlet tables that list a node twice, or a node outside every
    element: one condition per node, the last listing's value holding."""

    def solve(self, mesh, method, solver):
        folder = self.folder(mesh.tables())
        result = run(answers(folder, method=method, solver=solver))
        self.assertEqual(result.returncode, 0)
        return result, read_vtk(os.path.join(folder, "results.vtk")).values

    def test_node_listed_twice_with_the_same_value(self):
        for dim, mesh, method, solver in [(2, MESHES["2D, Dirichlet left and bottom"], ROW_SUBSTITUTION, 5),
                                          (2, MESHES["2D, Dirichlet left and bottom"], LAGRANGE, 3),
                                          (3, MESHES["3D, Dirichlet on x=0 and y=0"], ROW_SUBSTITUTION, 5)]:
            with self.subTest(dim=dim, method=method, solver=solver):
                doubled = copy.deepcopy(mesh)
                # The corner shared by two sides, listed again, and a second node
                # listed three times.
                doubled.dirichlet = doubled.dirichlet + [doubled.dirichlet[0], doubled.dirichlet[3],
                                                         doubled.dirichlet[3]]
                result, values = self.solve(doubled, method, solver)
                self.assertEqual(mismatches(mesh, FIELDS[dim], values), [])
                self.assertEqual(result.stderr_lines(), [])

    def test_node_listed_twice_with_different_values(self):
        mesh = copy.deepcopy(MESHES["2D, Dirichlet left and bottom"])
        node, value = mesh.dirichlet[2]
        mesh.dirichlet = mesh.dirichlet[:2] + [[node, value + 100.0]] + mesh.dirichlet[2:]
        for method, solver in [(ROW_SUBSTITUTION, 5), (LAGRANGE, 3)]:
            with self.subTest(method=method, solver=solver):
                result, values = self.solve(mesh, method, solver)
                # The later listing (the field's own value) holds.
                self.assertEqual(mismatches(MESHES["2D, Dirichlet left and bottom"], FIELD_2D, values), [])
                lines = result.stderr_lines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertRegex(lines[0], rf"\b{node}\b")

    def test_constrained_node_outside_every_element(self):
        mesh = copy.deepcopy(MESHES["2D, Dirichlet left and bottom"])
        isolated = len(mesh.coordinates)
        mesh.coordinates = mesh.coordinates + [[5.0, 5.0]]
        mesh.dirichlet = mesh.dirichlet + [[isolated, 7.25]]
        result, values = self.solve(mesh, ROW_SUBSTITUTION, 5)
        self.assertEqual(values[isolated], 7.25)
        self.assertEqual(mismatches(MESHES["2D, Dirichlet left and bottom"], FIELD_2D, values[:isolated]), [])
        self.assertEqual(result.stderr_lines(), [])


def reversed_copy(mesh):
    """The mesh with the last two nodes of every element swapped: clockwise
    triangles, tetrahedra of the other orientation; the same problem."""
    other = copy.deepcopy(mesh)
    other.connectivity = [element[:-2] + [element[-1], element[-2]] for element in mesh.connectivity]
    return other


class ReversedMeshTest(TempDirTest):
    """A Neumann value is the outward flux whichever way the elements run:
    a reversed mesh gives the values of the same mesh in the usual order. The
    meshes are small (4 triangles, 6 tetrahedra) with the Dirichlet values on
    one side only, so the Neumann records decide most of the field."""

    CASES = {
        "2D": (linear_square(2, 1, FIELD_2D, dirichlet_sides=("left",)), FIELD_2D),
        "3D": (linear_cube(1, FIELD_3D, dirichlet_sides=("z1",)), FIELD_3D),
    }

    def solve(self, mesh):
        folder = self.folder(mesh.tables())
        result = run(answers(folder, method=ROW_SUBSTITUTION, solver=5))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return mask_times(result.stdout), read_vtk(os.path.join(folder, "results.vtk")).values

    def test_reversed_mesh_gives_the_same_values(self):
        for name, (usual, field) in self.CASES.items():
            for source in (0.0, 4.0):
                with self.subTest(mesh=name, source=source):
                    usual = copy.deepcopy(usual)
                    usual.source = source
                    transcript, values = self.solve(usual)
                    reversed_transcript, reversed_values = self.solve(reversed_copy(usual))
                    if source == 0.0:
                        self.assertEqual(mismatches(usual, field, values), [])
                    self.assertEqual(reversed_transcript, transcript)
                    # results.vtk holds 6 significant digits: equal but for the last one.
                    for node, (a, b) in enumerate(zip(values, reversed_values)):
                        self.assertLessEqual(abs(a - b), 1e-5 * max(abs(a), abs(b)), f"node {node}: {a} against {b}")


class SingularSystemTest(TempDirTest):
    """Zero diffusivity leaves the stiffness matrix empty: the program warns
    about the input before solving, the direct solvers cannot factorise it and
    must say so, naming the diffusivity as the cause, and the run fails."""

    def test_zero_diffusivity_is_reported_by_the_direct_solvers(self):
        mesh = copy.deepcopy(MESHES["2D, Dirichlet left and bottom"])
        mesh.material = 0.0
        folder = self.folder(mesh.tables())
        for method, solver in [(ROW_SUBSTITUTION, 5), (ROW_SUBSTITUTION, 6), (LAGRANGE, 5)]:
            with self.subTest(method=method, solver=solver):
                result = run(answers(folder, method=method, solver=solver))
                self.assertIn(" TOTAL TIME: ", result.stdout)
                lines = result.stderr_lines()
                self.assertEqual(len(lines), 2, result.stderr)
                self.assertRegex(lines[0], r"^warning: material\.txt line 1: element 0 has diffusivity 0\b")
                self.assertRegex(lines[1], r"^warning: solver %d .*diffusivity 0" % solver)
                self.assertNotIn("Lagrange", lines[1])
                self.assertEqual(result.returncode, 1)


if __name__ == "__main__":
    unittest.main()


# u = 1 + 2x with D = 2.5: zero flux on the sides y, z = const, so only the
# sides x = 0 and x = 1 need a condition.
FIELD_X = LinearField(1.0, (2.0, 0.0, 0.0), diffusivity=2.5)
FILM = 4.0


def convection_folder_tables(dim, pure, film=FILM, reverse=False):
    """Dirichlet on x = 0 (or, when pure, convection there too) and
    convection on x = 1, with the ambient value that makes
    D du/dn = -h (u - u_inf) hold for FIELD_X. reverse: every element with
    its last two nodes swapped (the other orientation)."""
    if dim == 2:
        coords, conn = square_mesh(4, 3)
        sides, _ = square_boundary_edges(4, 3)
        facets = {"x0": sides["left"], "x1": sides["right"]}
    else:
        coords, conn, faces = cube_mesh(2)
        facets = {"x0": faces["x0"][0], "x1": faces["x1"][0]}
    if reverse:
        conn = [c[:-2] + [c[-1], c[-2]] for c in conn]
    # Outward normal -x on x = 0, +x on x = 1 (any ambient value does for h = 0).
    rate = FIELD_X.D * FIELD_X.grad[0] / (film or 1.0)
    ambient = {"x0": FIELD_X((0, 0, 0)) - rate,
               "x1": FIELD_X((1, 0, 0)) + rate}
    dirichlet = [] if pure else [[v, FIELD_X(coords[v])] for v in range(len(coords)) if coords[v][0] == 0.0]
    records = [[*f, film, ambient[side]] for side in (("x0", "x1") if pure else ("x1",)) for f in facets[side]]
    tables = folder_tables(coords, conn, dirichlet, material=FIELD_X.D, source=0.0)
    if pure:
        tables["dirichlet_bc"] = [0]
    table = "line_robin_bc" if dim == 2 else "surf_robin_bc"
    tables["general"] += [len(records), 0] if dim == 2 else [0, len(records)]
    tables[table] = records
    return tables, coords


class ConvectionTest(TempDirTest):
    """Convection on x = 1 (and on x = 0 in place of the Dirichlet side)
    gives back the linear field, whichever way the elements run."""

    def test_linear_field_with_convection_is_reproduced(self):
        for dim in (2, 3):
            for pure in (False, True):
                for reverse in (False, True):
                    tables, coords = convection_folder_tables(dim, pure, reverse=reverse)
                    folder = self.folder(tables)
                    for method, solver in [(ROW_SUBSTITUTION, 5), (LAGRANGE, 5), (ROW_SUBSTITUTION, 1)]:
                        with self.subTest(dim=dim, pure=pure, reverse=reverse, method=method, solver=solver):
                            result = run(answers(folder, method=method, solver=solver))
                            self.assertEqual(result.returncode, 0, result.stderr)
                            self.assertEqual(result.stderr_lines(), [])
                            values = read_vtk(os.path.join(folder, "results.vtk")).values
                            for p, v in zip(coords, values):
                                self.assertAlmostEqual(v, FIELD_X(p), delta=1e-5 * abs(FIELD_X(p)))

    def test_without_film_coefficient_the_pure_problem_is_refused_as_singular(self):
        for dim in (2, 3):
            with self.subTest(dim=dim):
                folder = self.folder(convection_folder_tables(dim, True, film=0.0)[0])
                result = run(answers(folder))
                self.assertEqual(result.returncode, 1)
                self.assertRegex(result.stderr, r"dirichlet_bc\.txt: .* has no Dirichlet node")
                self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))
