"""Radiation boundaries (line_radiation_bc.txt / surf_radiation_bc.txt with
temperature_unit.txt), solved by Newton's method from the linearised problem.

A slab held at T_b on x = 0 radiating from x = 1 (the other sides
insulated) has a linear field whose far face solves the quartic
k (T_b - T_t) = eps sigma (T_t^4 - T_inf^4) (+ h (T_t - T_h) with convection
on the same face): linear elements and the nodal rule hold it exactly, so
the root must come back to 1e-10 K on any mesh, in kelvin and in degrees
Celsius, on triangles and tetrahedra (whose boundary terms take the opposite
sign). A wrong sign, a missing 273.15 or a T^3 for T^4 each miss by kelvins.
Then the refusals, each with its file and value."""

import os
import re
import unittest

import numpy as np

from poisson_io import answers, folder_tables
from poisson_run import TempDirTest, cube_mesh, run, square_boundary_edges, square_mesh

SIGMA = 5.670374419e-8
K, T_B, T_INF, EPS = 0.5, 400.0, 300.0, 0.8


def root(h=0.0, t_h=0.0):
    """T_t of the slab by bisection, in kelvin."""
    def balance(t):
        return K * (T_B - t) - EPS * SIGMA * (t ** 4 - T_INF ** 4) - h * (t - t_h)
    lo, hi = min(T_INF, t_h) if h else T_INF, T_B
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if balance(mid) > 0 else (lo, mid)
    return 0.5 * (lo + hi)


def slab(dim, n, offset, film=None):
    """Tables of the unit square or cube, T_b on x = 0 and radiation on x = 1
    (u = T - offset), with a convection record (h, T_h) on each radiating
    facet when film is given."""
    if dim == 2:
        coords, conn = square_mesh(n, n)
        edges, _ = square_boundary_edges(n, n)
        fixed, hot = {v for e in edges["left"] for v in e}, [list(e) for e in edges["right"]]
    else:
        coords, conn, faces = cube_mesh(n)
        fixed, hot = {v for t in faces["x0"][0] for v in t}, [list(t) for t in faces["x1"][0]]
    dirichlet = [[v, T_B - offset] for v in sorted(fixed)]
    robin = [f + [film[0], film[1] - offset] for f in hot] if film else ()
    tables = folder_tables(coords, conn, dirichlet, material=K,
                           **({"line_robin": robin} if dim == 2 else {"surf_robin": robin}))
    if not film:
        tables["general"] += [0, 0]
    tables["general"] += [len(hot), 0] if dim == 2 else [0, len(hot)]
    tables["line_radiation_bc" if dim == 2 else "surf_radiation_bc"] = [f + [EPS, T_INF - offset] for f in hot]
    tables["temperature_unit"] = [[offset]]
    far = [i for i, p in enumerate(coords) if p[0] == 1.0]
    return tables, far


class Radiation(TempDirTest):
    def solve(self, tables):
        folder = self.folder(tables)
        return folder, run(answers(folder))

    def test_slab_reproduces_the_quartic_root_in_kelvin_and_celsius(self):
        for dim, sizes in ((2, (1, 4)), (3, (1, 3))):
            for offset in (0.0, 273.15):
                for film in (None, (2.0, 350.0)):
                    expected = root(*film) if film else root()
                    for n in sizes:
                        with self.subTest(dim=dim, n=n, offset=offset, film=film):
                            tables, far = slab(dim, n, offset, film)
                            folder, done = self.solve(tables)
                            self.assertEqual(done.returncode, 0, done.stderr)
                            steps = re.findall(r"^Newton step (\d+)", done.stderr, re.M)
                            self.assertLessEqual(int(steps[-1]), 8, done.stderr)
                            u = np.loadtxt(os.path.join(folder, "solution.txt"))
                            self.assertLess(np.abs(u[far] + offset - expected).max(), 1e-10, done.stderr)

    def test_a_radiation_record_listed_twice_is_warned_as_convection_records_are(self):
        tables, _ = slab(2, 2, 0.0)
        tables["line_radiation_bc"].append(list(tables["line_radiation_bc"][0]))
        tables["general"][9] += 1
        folder, done = self.solve(tables)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertRegex(done.stderr, r"warning: line_radiation_bc.txt line \d+: .*radiation")

    def test_bad_radiation_input_is_refused_with_its_file_and_value(self):
        def without_unit(t):
            t["temperature_unit"] = None
        cases = {
            "no temperature unit": (without_unit, "temperature_unit.txt: missing; radiation needs"),
            "unit neither K nor C": (lambda t: t.update(temperature_unit=[[100.0]]),
                                     "temperature_unit.txt: expected the single value 0"),
            "emissivity above 1": (lambda t: t["line_radiation_bc"][1].__setitem__(2, 1.5),
                                   "line_radiation_bc.txt line 2: emissivity 1.5 is not between 0 and 1"),
            "surroundings below absolute zero": (lambda t: t["line_radiation_bc"][0].__setitem__(3, -300.0),
                                                 "line_radiation_bc.txt line 1: u_inf -300 is below absolute zero"),
            "emissivity not a number": (lambda t: t["line_radiation_bc"][0].__setitem__(2, float("nan")),
                                        "line_radiation_bc.txt: line 1: 'nan' is not a number"),
            "surroundings not finite": (lambda t: t["line_radiation_bc"][1].__setitem__(3, float("inf")),
                                        "line_radiation_bc.txt: line 2: 'inf' is not a number"),
            "node beyond the mesh": (lambda t: t["line_radiation_bc"][0].__setitem__(0, 999),
                                     "line_radiation_bc.txt line 1: node id 999 (column 1) is outside 0..8"),
            "faces on a triangle mesh": (lambda t: t.update(surf_radiation_bc=[[0, 1, 2, 0.5, 20.0]]),
                                         "surf_radiation_bc.txt has 1 row of records, but general.txt line 11 "
                                         "announces none"),
            "faces announced on a triangle mesh": (
                lambda t: (t.update(surf_radiation_bc=[[0, 1, 2, 0.5, 20.0]]), t["general"].__setitem__(10, 1)),
                "general.txt line 11: 1 radiation faces, but a triangle mesh has no faces"),
            "fractional count": (lambda t: t["general"].__setitem__(9, 1.5),
                                 "general.txt line 10: radiation edge count 1.5 is not a whole number"),
            "count short of the rows": (lambda t: t["general"].__setitem__(9, 1),
                                        "line_radiation_bc.txt has 2 rows, but general.txt line 10 announces 1 "
                                        "records"),
            "radiation without an anchor": (
                lambda t: (t.update(dirichlet_bc=[[0]]), t["general"].__setitem__(3, 0)),
                "so at least one node must be prescribed (radiation alone does not fix it: give a Dirichlet value "
                "or convection)"),
            "a value past the columns": (lambda t: [row.append(1.0) for row in t["line_radiation_bc"]],
                                         "line_radiation_bc.txt line 1: 5 columns, but 4 expected"),
        }
        for name, (spoil, message) in cases.items():
            with self.subTest(name):
                tables, _ = slab(2, 2, 273.15)
                spoil(tables)
                folder, done = self.solve(tables)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn(message, done.stderr)
                self.assertIn("BAD", done.stdout)
                self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))


if __name__ == "__main__":
    unittest.main()
