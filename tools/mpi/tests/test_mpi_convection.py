"""poisson-mpi with convection (Robin) boundaries, D du/dn = -h (u - u_inf):
the console program's solution at 1 and 2 ranks in 2D and 3D, with a
Dirichlet side or convection alone, an exact linear field, and the console
program's refusals of bad convection tables and of a part anchored by
nothing."""
import os
import unittest

from poisson_io import run_folder, solve, write_folder
from test_mpi import EXE, cube_tables, dumped_values, mpi_case, reversed_copy, run_mpi, square_tables, unit_square

N2, N3 = 9, 5  # nodes along a side of the square and of the cube


def square_side(n, side):
    """The boundary edges of unit_square(n) on one side, as node pairs."""
    node = {"x0": lambda j: n * j, "x1": lambda j: n - 1 + n * j,
            "y0": lambda i: i, "y1": lambda i: n * (n - 1) + i}[side]
    return [[node(t), node(t + 1)] for t in range(n - 1)]


def cube_side(n, side):
    """The boundary triangles of cube_tables(n) on x = 0 or x = 1: the faces
    of its tetrahedra there (each cell's diagonal through corners 0-6 on
    x = 0, 1-7 on x = 1)."""
    idx = lambda i, j, k: i + n * j + n * n * k
    faces = []
    for k in range(n - 1):
        for j in range(n - 1):
            if side == "x0":
                a, b, c, d = idx(0, j, k), idx(0, j + 1, k), idx(0, j, k + 1), idx(0, j + 1, k + 1)
            else:
                a, b, c, d = idx(n - 1, j, k), idx(n - 1, j + 1, k), idx(n - 1, j, k + 1), idx(n - 1, j + 1, k + 1)
            faces += [[a, b, d], [a, c, d]]
    return faces


def with_convection(tables, records, pure=False):
    """tables with `records` ([nodes..., h, u_inf]) as the convection table
    of their dimension; pure: without the Dirichlet conditions."""
    dim = 2 if tables["general"][0] == 5 else 3
    tables["general"] += [len(records), 0] if dim == 2 else [0, len(records)]
    tables["line_robin_bc" if dim == 2 else "surf_robin_bc"] = records
    if pure:
        tables["general"][3:5] = [0, 0]
        tables["dirichlet_bc"] = [0]
    return tables


def film(r):
    """A film coefficient and an ambient value varying along the records."""
    return [0.5 + 0.25 * (r % 5), 1.0 - 0.3 * (r % 3)]


def square_convection(pure=False, off_elements=False):
    """The square of square_tables with convection on x = 1 (and, when pure,
    on x = 0 instead of its Dirichlet values and on y = 0, one edge with h = 0);
    off_elements adds a record joining two nodes that share no element."""
    sides = ["x0", "x1", "y0"] if pure else ["x1"]
    edges = [e for side in sides for e in square_side(N2, side)]
    records = [e + film(r) for r, e in enumerate(edges)]
    if pure:
        records[2][2] = 0.0
    if off_elements:
        records.append([0, N2 * N2 - 1, 1.5, 2.0])
    return with_convection(square_tables(N2), records, pure)


def cube_convection(pure=False):
    """The cube of cube_tables with convection on x = 1 (and, when pure, on
    x = 0, in place of its Dirichlet values)."""
    faces = [f for side in (["x0", "x1"] if pure else ["x1"]) for f in cube_side(N3, side)]
    return with_convection(cube_tables(N3), [f + film(r) for r, f in enumerate(faces)], pure)


def linear_field(dim, pure):
    """u = A + B x with D constant and no source: u = A on x = 0 (or
    convection there when pure), convection on x = 1 with the ambient value
    that makes D du/dn = -h (u - u_inf) hold; the other sides insulated."""
    a, b, d, h = 0.75, -2.5, 1.5, 4.0
    if dim == 2:
        xy, tris = unit_square(N2)
        tables = {"general": [5, len(xy), len(tris), N2, 0, 0, 0], "coordinates": xy, "connectivity": tris,
                  "dirichlet_bc": [[n, a] for n in range(0, N2 * N2, N2)],
                  "material": [d] * len(tris), "source": [0.0] * len(tris), "line_neumann_bc": [0],
                  "surf_neumann_bc": [0]}
        side = lambda s: square_side(N2, s)
    else:
        tables = cube_tables(N3)
        tables["general"][3:7] = [N3 * N3, 0, 0, 0]
        tables["dirichlet_bc"] = [[n, a] for n, p in enumerate(tables["coordinates"]) if p[0] == 0.0]
        tables["material"] = [d] * len(tables["material"])
        tables["source"] = [0.0] * len(tables["source"])
        tables["surf_neumann_bc"] = [0]
        side = lambda s: cube_side(N3, s)
    records = [r + [h, a + b + d * b / h] for r in side("x1")]
    if pure:
        records += [r + [h, a - d * b / h] for r in side("x0")]
    return with_convection(tables, records, pure), lambda p: a + b * p[0]


def solution_of(folder):
    return dumped_values(os.path.join(folder, "solution.txt"))


class convection(mpi_case):
    def test_solution_matches_the_console_program(self):
        cases = [("square", lambda: square_convection()),
                 ("square_pure", lambda: square_convection(pure=True)),
                 ("square_off_elements", lambda: square_convection(off_elements=True)),
                 ("cube", lambda: cube_convection()),
                 ("cube_pure", lambda: cube_convection(pure=True))]
        for name, tables in cases:
            usual = self.folder(name, lambda p: write_folder(p, tables()))
            turned = self.folder(name + "_reversed", reversed_copy(lambda p: write_folder(p, tables())))
            for folder in (usual, turned):
                console = run_folder(EXE, folder, timeout=120)
                self.assertEqual(console.returncode, 0, console.stderr)
                # Records off the boundary are warned by both programs alike.
                warned = [line for line in console.stderr_lines() if "_bc.txt line" in line]
                expected = solution_of(folder)
                scale = max(map(abs, expected))
                self.assertGreater(scale, 0.0, name)
                for ranks in (1, 2):
                    with self.subTest(case=os.path.basename(folder), ranks=ranks):
                        os.remove(os.path.join(folder, "solution.txt"))
                        result = run_mpi(folder, ranks)
                        self.assertEqual((result.returncode, result.stderr.splitlines()), (0, warned))
                        got = solution_of(folder)
                        self.assertEqual(len(got), len(expected))
                        self.assertLessEqual(max(abs(g - e) for g, e in zip(got, expected)), 1e-8 * scale)

    def test_a_linear_field_is_reproduced(self):
        for dim in (2, 3):
            for pure in (False, True):
                tables, field = linear_field(dim, pure)
                folder = self.folder("linear_%dd%s" % (dim, "_pure" if pure else ""),
                                     lambda p: write_folder(p, tables))
                for ranks in (1, 2):
                    with self.subTest(dim=dim, pure=pure, ranks=ranks):
                        result = run_mpi(folder, ranks, ["-ksp_rtol", "1e-14"])
                        self.assertEqual((result.returncode, result.stderr), (0, ""))
                        got = solution_of(folder)
                        exact = [field(p) for p in tables["coordinates"]]
                        self.assertEqual(len(got), len(exact))
                        worst = max(abs(g - e) for g, e in zip(got, exact))
                        self.assertLessEqual(worst, 1e-10 * max(map(abs, exact)))

    def test_a_weak_film_alone_passes_when_the_answer_is_right(self):
        # Convection alone on x = 1 with h |e| / D near 1e-7, no source: u = 3
        # everywhere. f is tiny beside the terms of K u, so rounding alone
        # leaves a residual above 1e-8 of f; the answer is still right.
        for dim in (2, 3):
            tables = square_tables(N2) if dim == 2 else cube_tables(N3)
            tables["source"] = [0.0] * len(tables["source"])
            tables["material"] = [1.0] * len(tables["material"])
            tables["general"][5:7] = [0, 0]
            tables["line_neumann_bc"] = tables["surf_neumann_bc"] = [0]
            side = square_side(N2, "x1") if dim == 2 else cube_side(N3, "x1")
            tables = with_convection(tables, [r + [1e-6, 3.0] for r in side], pure=True)
            folder = self.folder("weak_film_%dd" % dim, lambda p: write_folder(p, tables))
            for ranks in (1, 2):
                with self.subTest(dim=dim, ranks=ranks):
                    result = run_mpi(folder, ranks)
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    self.assertLess(max(abs(v - 3.0) for v in solution_of(folder)), 1e-7)


def spoiled(row, column, value, dim=2):
    """square_convection (cube_convection) with one value of its convection
    table replaced."""
    def make(path):
        tables = square_convection() if dim == 2 else cube_convection()
        tables["line_robin_bc" if dim == 2 else "surf_robin_bc"][row][column] = value
        write_folder(path, tables)
    return make


class bad_convection(mpi_case):
    def test_refused_with_the_console_reason_on_every_rank(self):
        last = N2 - 2  # the last record: read by the last rank
        for name, make, reason in [
            ("negative_h", spoiled(last, 2, -1.0), "line_robin_bc.txt line %d: film coefficient h -1 is negative"
             % (last + 1)),
            ("not_a_number", spoiled(last, 3, "warm"), "line_robin_bc.txt: line %d: 'warm' is not a number"
             % (last + 1)),
            ("negative_h_on_a_face", spoiled(2 * (N3 - 1) ** 2 - 1, 3, -0.5, dim=3),
             "surf_robin_bc.txt line %d: film coefficient h -0.5 is negative" % (2 * (N3 - 1) ** 2)),
            ("node_out_of_range", spoiled(last, 1, N2 * N2), "line_robin_bc.txt line %d" % (last + 1)),
            # convection alone, but without any h > 0: nothing anchors the square
            ("no_film", lambda p: write_folder(p, with_convection(
                square_tables(N2), [e + [0.0, 1.0] for e in square_side(N2, "x1")], pure=True)),
             "has no Dirichlet node"),
        ]:
            folder = self.folder(name, make)
            console = run_folder(EXE, folder, timeout=60)
            self.assertEqual(console.returncode, 1, name)
            self.assertIn(reason, console.stderr)
            reason_line = console.stderr.strip()
            for ranks in (1, 3):
                with self.subTest(case=name, ranks=ranks):
                    result = run_mpi(folder, ranks)
                    self.assertEqual(result.returncode, 1)
                    self.assertTrue(result.stderr.startswith(reason_line + "\n"), result.stderr)
                    self.assertEqual(result.stderr.count(reason_line), 1)
                    self.assertIn("Please check input data..", result.stdout)
                    self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))


if __name__ == "__main__":
    unittest.main()
