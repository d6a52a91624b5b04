"""A run on a mesh of about 300 000 nodes, generated here: row substitution
with LDLT must finish well inside the time limit and reproduce a linear
field at every node. Work that grows quadratically with the mesh (dense
vectors per condition gone wrong, element-by-element sparse insertion, a
reader that re-scans its file) shows up here as a timeout."""

import os
import time
import unittest

from poisson_io import answers, folder_tables, read_vtk, write_folder
from poisson_run import LinearField, TempDirTest, run, square_boundary_edges

try:
    import numpy as np
except ImportError:  # plain Python is slower but still fits the budget
    np = None

SIDE = 546                      # (546 + 1)^2 = 299 209 nodes, 596 232 triangles
FIELD = LinearField(1.0, (2.0, -3.0))


def write_large_square(folder):
    """Unit square, SIDE x SIDE cells, counter-clockwise triangles; Dirichlet
    on the left and bottom sides, outward-flux Neumann on the others.
    Returns the node coordinates."""
    n1 = SIDE + 1
    if np is not None:
        j, i = np.divmod(np.arange(n1 * n1), n1)
        coords = np.column_stack([i / SIDE, j / SIDE])
        cj, ci = np.divmod(np.arange(SIDE * SIDE), SIDE)
        a = cj * n1 + ci
        b, c, d = a + 1, a + n1 + 1, a + n1
        conn = np.empty((2 * SIDE * SIDE, 3), dtype=np.int64)
        conn[0::2] = np.column_stack([a, b, c])
        conn[1::2] = np.column_stack([a, c, d])
        coords, conn = coords.tolist(), conn.tolist()
    else:
        coords = [[i / SIDE, j / SIDE] for j in range(n1) for i in range(n1)]
        conn = []
        for j in range(SIDE):
            for i in range(SIDE):
                a = j * n1 + i
                conn += [[a, a + 1, a + n1 + 1], [a, a + n1 + 1, a + n1]]
    sides, normals = square_boundary_edges(SIDE, SIDE)
    fixed = sorted({v for s in ("left", "bottom") for e in sides[s] for v in e})
    dirichlet = [[v, FIELD(coords[v])] for v in fixed]
    neumann = [[a, b, FIELD.flux(normals[s])] for s in ("right", "top") for a, b in sides[s]]
    write_folder(folder, folder_tables(coords, conn, dirichlet, line_neumann=neumann, material=1, source=0))
    return coords


class LargeMeshTest(TempDirTest):

    def test_row_substitution_with_ldlt_on_300k_nodes(self):
        folder = os.path.join(self.tmp, "large")
        coords = write_large_square(folder)
        start = time.monotonic()
        result = run(answers(folder, method=2, solver=5), timeout=240)
        elapsed = time.monotonic() - start
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, "")
        self.assertIn(f"  Number of nodes:{(SIDE + 1) ** 2}\n", result.stdout)
        self.assertIn(" TOTAL TIME: ", result.stdout)
        values = read_vtk(os.path.join(folder, "results.vtk")).values
        self.assertEqual(len(values), len(coords))
        worst = max(abs(v - FIELD(p)) for v, p in zip(values, coords))
        # |u| <= 3 on the square; six significant digits in the file.
        self.assertLess(worst, 2e-5)
        print(f"\n300k-node run: {elapsed:.1f} s", flush=True)


if __name__ == "__main__":
    unittest.main()
