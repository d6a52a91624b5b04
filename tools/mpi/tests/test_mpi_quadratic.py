"""poisson-mpi on quadratic triangles (22) and tetrahedra (24): the exact
quadratic fields u = 1 + x^2 + 2y^2 (s = -6) and 1 + x^2 + 2y^2 + 3z^2
(s = -12) at 1 and 3 ranks, with Neumann and convection sides; the console
program's LDLT solution on straight and curved meshes (poisson-prep --order 2
and edge nodes moved off their chords); results.vtk, solution.txt and
results.h5 as the console program writes them; and bad quadratic input
refused at every rank count with the console program's line."""
import copy
import math
import os
import sys
import unittest

from poisson_io import read_table, read_vtk, run_folder, run_prep, write_folder
from test_mpi import EXE, SOURCE, mpi_case, run_mpi

sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
from quadratic_meshes import quadratic_cube, quadratic_field, quadratic_square  # noqa: E402
from test_quadratic_fields import folded  # noqa: E402

PREP = os.path.join(os.path.dirname(EXE), "poisson-prep")
MODELS = os.path.join(SOURCE, "tests", "scripts", "data", "converge")
# CG's default stop (1e-10 of the residual) leaves a few 1e-10 on these
# fields; a tighter one shows what the assembled system holds.
TIGHT = ["-ksp_rtol", "1e-13"]

# name -> (tables, weights of the exact field)
FIELDS = {
    "triangles, Neumann right and top": (quadratic_square(3, 2, ("left", "bottom")), (1, 2)),
    "clockwise triangles, Neumann but on the left": (quadratic_square(2, 3, ("left",), reverse=True), (1, 2)),
    "triangles, convection on top": (quadratic_square(3, 2, ("bottom",), weights=(0, 2), convection_sides=("top",)),
                                     (0, 2)),
    "tetrahedra, Neumann on x=1, y=1, z=1": (quadratic_cube(2, ("x0", "y0", "z0")), (1, 2, 3)),
    "tetrahedra, Dirichlet all round": (quadratic_cube(2), (1, 2, 3)),
    "tetrahedra, convection on z=1": (quadratic_cube(2, ("z0",), weights=(0, 0, 3), convection_sides=("z1",)),
                                      (0, 0, 3)),
}


def solution(folder):
    with open(os.path.join(folder, "solution.txt")) as f:
        return [float(line) for line in f]


def console_solution(test, folder):
    """The console program's row-substitution LDLT solution of folder."""
    done = run_folder(EXE, folder, timeout=120)
    test.assertEqual(done.returncode, 0, done.stderr)
    return solution(folder)


def bent(tables, amount=0.08):
    """tables with every edge node moved off its chord's midpoint by
    `amount` of the chord's length, across it, in a direction that turns
    from node to node: curved elements that stay unfolded. Neumann and
    convection records on moved nodes bend with them."""
    bent_tables = copy.deepcopy(tables)
    coords = bent_tables["coordinates"]
    dim = len(coords[0])
    vertices = dim + 1
    moved = set()
    for row in bent_tables["connectivity"]:
        ends = [(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)][:len(row) - vertices]
        for (a, b), node in zip(ends, row[vertices:]):
            if node in moved:
                continue
            moved.add(node)
            p, q = coords[row[a]], coords[row[b]]
            chord = [y - x for x, y in zip(p, q)]
            length = math.sqrt(sum(c * c for c in chord))
            turn = 0.7 * node
            # A unit vector across the chord: the chord crossed with a turning direction.
            d = [math.cos(turn), math.sin(turn), 0.5][:dim]
            if dim == 2:
                across = [-chord[1], chord[0]]
            else:
                across = [chord[1] * d[2] - chord[2] * d[1], chord[2] * d[0] - chord[0] * d[2],
                          chord[0] * d[1] - chord[1] * d[0]]
            size = math.sqrt(sum(c * c for c in across)) or 1.0
            sign = 1.0 if node % 2 else -1.0
            coords[node] = [x + sign * amount * length * c / size for x, c in zip(coords[node], across)]
    return bent_tables


class quadratic_fields(mpi_case):
    def test_exact_fields_and_the_console_solution_at_every_rank_count(self):
        for name, (tables, weights) in FIELDS.items():
            folder = self.folder(name.replace(" ", "_").replace(",", ""), lambda p: write_folder(p, tables))
            expected = console_solution(self, folder)
            type_code = tables["general"][0]
            for ranks in (1, 3):
                with self.subTest(mesh=name, ranks=ranks):
                    result = run_mpi(folder, ranks, TIGHT)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr.strip(), "")
                    got = solution(folder)
                    self.assertEqual(len(got), len(tables["coordinates"]))
                    exact = max(abs(v - quadratic_field(p, weights)) for v, p in zip(got, tables["coordinates"]))
                    self.assertLess(exact, 1e-10)
                    self.assertLess(max(abs(a - b) for a, b in zip(got, expected)), 1e-8)
                    vtk = read_vtk(os.path.join(folder, "results.vtk"))
                    self.assertEqual(set(vtk.types), {type_code})
                    self.assertEqual(vtk.cells, [[len(row)] + row for row in tables["connectivity"]])

    def test_curved_meshes_agree_with_the_console_program(self):
        cases = [
            ("bent triangles", lambda p: write_folder(p, bent(FIELDS["triangles, Neumann right and top"][0]))),
            ("bent tetrahedra, convection",
             lambda p: write_folder(p, bent(FIELDS["tetrahedra, convection on z=1"][0]))),
            ("2D pipe from --order 2", lambda p: self.prepared(p, "pipe_2d.geo", 0.2)),
            ("3D pipe from --order 2", lambda p: self.prepared(p, "pipe_3d.geo", 0.5)),
        ]
        for name, make in cases:
            folder = self.folder(name.replace(" ", "_").replace(",", ""), make)
            expected = console_solution(self, folder)
            scale = max(abs(v) for v in expected)
            for ranks in (1, 3):
                with self.subTest(mesh=name, ranks=ranks):
                    result = run_mpi(folder, ranks, TIGHT)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    got = solution(folder)
                    self.assertLess(max(abs(a - b) for a, b in zip(got, expected)), 1e-8 * scale)

    def prepared(self, path, model, size):
        """A curved quadratic folder of one of the pipes: Dirichlet inside,
        convection outside."""
        done = run_prep(PREP, os.path.join(MODELS, model), path, "--order", "2", "--size", str(size),
                        "--diffusivity", "wall=1.5", "--dirichlet", "inner=10", "--convection", "outer=2,1")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(int(read_table(os.path.join(path, "general.txt"))[0][0]) in (22, 24), True)


def prescribed_everywhere(tables, weights):
    """tables with every node held at the exact field."""
    held = copy.deepcopy(tables)
    held["dirichlet_bc"] = [[v, quadratic_field(p, weights)] for v, p in enumerate(held["coordinates"])]
    held["general"][3:5] = [len(held["dirichlet_bc"]), 0]
    return held


class quadratic_results(mpi_case):
    def test_result_files_are_the_console_programs_when_every_node_is_prescribed(self):
        for name in ("triangles, Neumann right and top", "tetrahedra, Neumann on x=1, y=1, z=1"):
            tables, weights = FIELDS[name]
            folder = self.folder(name.split(",")[0], lambda p: write_folder(p, prescribed_everywhere(tables, weights)))
            self.assertEqual(run_folder(EXE, folder, timeout=60).returncode, 0)
            expected = {}
            for result_file in ("results.vtk", "solution.txt"):
                with open(os.path.join(folder, result_file), "rb") as f:
                    expected[result_file] = f.read()
            for ranks in (1, 3):
                with self.subTest(mesh=name, ranks=ranks):
                    for result_file in expected:
                        os.remove(os.path.join(folder, result_file))
                    result = run_mpi(folder, ranks)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    for result_file, content in expected.items():
                        with open(os.path.join(folder, result_file), "rb") as f:
                            self.assertEqual(f.read(), content, result_file)

    def test_xdmf_holds_quadratic_cells_and_the_console_programs_element_fluxes(self):
        import h5py
        import meshio
        import numpy as np

        def element_fields(folder):
            with h5py.File(os.path.join(folder, "results.h5"), "r") as f:
                return f["q"][()], f["q_magnitude"][()], f["group"][()]
        for name, cell in [("triangles, Neumann right and top", "triangle6"),
                           ("tetrahedra, Neumann on x=1, y=1, z=1", "tetra10")]:
            tables, weights = FIELDS[name]
            folder = self.folder(cell, lambda p: write_folder(p, tables))
            console = run_folder(EXE, folder, timeout=60)
            self.assertEqual(console.returncode, 0, console.stderr)
            q, magnitude, group = element_fields(folder)
            # q = -D grad u of the exact field at each element's centroid.
            coords = np.array(tables["coordinates"])
            centroids = coords[np.array(tables["connectivity"])[:, :len(weights) + 1]].mean(axis=1)
            np.testing.assert_allclose(q, -2.0 * np.array(weights) * centroids, rtol=0, atol=1e-9)
            for ranks in (1, 3):
                with self.subTest(mesh=name, ranks=ranks):
                    result = run_mpi(folder, ranks, ["-poisson_xdmf"] + TIGHT)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    mesh = meshio.read(os.path.join(folder, "results.xdmf"))
                    self.assertEqual(mesh.cells_dict[cell].tolist(), tables["connectivity"])
                    q_mpi, magnitude_mpi, group_mpi = element_fields(folder)
                    np.testing.assert_allclose(q_mpi, q, rtol=0, atol=1e-8)
                    np.testing.assert_allclose(magnitude_mpi, magnitude, rtol=0, atol=1e-8)
                    self.assertEqual(group_mpi.tolist(), group.tolist())


def quadratic_refusals():
    """name -> tables the console program refuses at its input check."""
    square = FIELDS["triangles, Neumann right and top"][0]
    cube = FIELDS["tetrahedra, Neumann on x=1, y=1, z=1"][0]
    convection = FIELDS["triangles, convection on top"][0]
    cases = {}
    cases["three columns of a quadratic triangle"] = copy.deepcopy(square)
    cases["three columns of a quadratic triangle"]["connectivity"] = [r[:3] for r in square["connectivity"]]
    cases["four columns of a quadratic tetrahedron"] = copy.deepcopy(cube)
    cases["four columns of a quadratic tetrahedron"]["connectivity"] = [r[:4] for r in cube["connectivity"]]
    cases["two-node Neumann edges"] = copy.deepcopy(square)
    cases["two-node Neumann edges"]["line_neumann_bc"] = [[r[0], r[1], r[3]] for r in square["line_neumann_bc"]]
    cases["three-node Neumann faces"] = copy.deepcopy(cube)
    cases["three-node Neumann faces"]["surf_neumann_bc"] = [r[:3] + r[6:] for r in cube["surf_neumann_bc"]]
    cases["two-node convection edges"] = copy.deepcopy(convection)
    cases["two-node convection edges"]["line_robin_bc"] = [[r[0], r[1]] + r[3:] for r in convection["line_robin_bc"]]
    # The last elements, which the last rank holds.
    cases["folded triangle"] = folded(square, len(square["connectivity"]) - 1)[0]
    cases["folded tetrahedron"] = folded(cube, len(cube["connectivity"]) - 2)[0]
    # A quadratic triangle apart from the square, which no Dirichlet node anchors.
    apart = copy.deepcopy(square)
    first = len(apart["coordinates"])
    apart["coordinates"] += [[2.0, 0.0], [3.0, 0.0], [2.0, 1.0], [2.5, 0.0], [2.5, 0.5], [2.0, 0.5]]
    apart["connectivity"].append(list(range(first, first + 6)))
    for table in ("material", "source"):
        apart[table].append(apart[table][0])
    apart["general"][1:3] = [len(apart["coordinates"]), len(apart["connectivity"])]
    cases["a triangle apart"] = apart
    # A film so strong that h u_inf times the edge's integrals overflows.
    overflow = copy.deepcopy(convection)
    overflow["line_robin_bc"][-1][-2:] = [1e308, 10.0]
    cases["convection terms beyond double"] = overflow
    cases["D(u) curves"] = copy.deepcopy(square)
    cases["D(u) curves"]["material_curves"] = [[0, 0.0, 1.0], [0, 10.0, 2.0]]
    cases["D(u) curves"]["element_curves"] = [[0]] * len(square["connectivity"])
    radiation = copy.deepcopy(square)
    radiation["general"] += [0, 0, len(square["line_neumann_bc"]), 0]
    radiation["line_radiation_bc"] = [[r[0], r[1], 0.8, 300.0] for r in square["line_neumann_bc"]]
    radiation["temperature_unit"] = [[273.15]]
    cases["radiation"] = radiation
    return cases


class bad_quadratic_input(mpi_case):
    def test_every_rank_count_refuses_with_the_console_line(self):
        for name, tables in quadratic_refusals().items():
            folder = self.folder(name.replace(" ", "_").replace("(", "").replace(")", ""),
                                 lambda p: write_folder(p, tables))
            console = run_folder(EXE, folder, timeout=60)
            self.assertEqual(console.returncode, 1, name)
            lines = console.stderr.strip().splitlines()
            self.assertEqual(len(lines), 1, console.stderr)
            for ranks in (1, 3):
                with self.subTest(case=name, ranks=ranks):
                    result = run_mpi(folder, ranks)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    # The reason comes once, from rank 0, first (mpirun's own note may follow).
                    self.assertTrue(result.stderr.startswith(lines[0] + "\n"), result.stderr)
                    self.assertEqual(result.stderr.count(lines[0]), 1)
                    self.assertIn("Please check input data..", result.stdout)
                    self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))


if __name__ == "__main__":
    unittest.main()
