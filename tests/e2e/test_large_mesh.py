"""A run on a mesh of about 300 000 nodes, generated here: row substitution
with LDLT must finish well inside the time limit and reproduce a linear
field at every node. Work that grows quadratically with the mesh (dense
vectors per condition gone wrong, element-by-element sparse insertion, a
reader that re-scans its file) shows up here as a timeout."""

import os
import time
import unittest

from poisson_run import LinearField, TempDirTest, answers, run, square_boundary_edges

try:
    import numpy as np
except ImportError:  # plain Python is slower but still fits the budget
    np = None

SIDE = 546                      # (546 + 1)^2 = 299 209 nodes, 596 232 triangles
FIELD = LinearField(1.0, (2.0, -3.0))


def write_rows(path, rows, integer):
    fmt = "%d" if integer else "%.17g"
    if np is not None:
        np.savetxt(path, rows, fmt=fmt, delimiter=" ")
        return
    with open(path, "w") as f:
        f.writelines(" ".join(fmt % v for v in row) + "\n" for row in rows)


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
    else:
        coords = [(i / SIDE, j / SIDE) for j in range(n1) for i in range(n1)]
        conn = []
        for j in range(SIDE):
            for i in range(SIDE):
                a = j * n1 + i
                conn += [(a, a + 1, a + n1 + 1), (a, a + n1 + 1, a + n1)]
    sides, normals = square_boundary_edges(SIDE, SIDE)
    fixed = sorted({v for s in ("left", "bottom") for e in sides[s] for v in e})
    dirichlet = [(v, FIELD(coords[v])) for v in fixed]
    neumann = [(a, b, FIELD.flux(normals[s])) for s in ("right", "top") for a, b in sides[s]]
    elements = 2 * SIDE * SIDE
    os.makedirs(folder)
    with open(os.path.join(folder, "general.txt"), "w") as f:
        f.write(f"5\n{n1 * n1}\n{elements}\n{len(dirichlet)}\n0\n{len(neumann)}\n0\n")
    write_rows(os.path.join(folder, "coordinates.txt"), coords, False)
    write_rows(os.path.join(folder, "connectivity.txt"), conn, True)
    write_rows(os.path.join(folder, "dirichlet_bc.txt"), dirichlet, False)
    write_rows(os.path.join(folder, "line_neumann_bc.txt"), neumann, False)
    for name in ("material", "source"):
        with open(os.path.join(folder, name + ".txt"), "w") as f:
            f.write(("1\n" if name == "material" else "0\n") * elements)
    with open(os.path.join(folder, "surf_neumann_bc.txt"), "w") as f:
        f.write("0\n")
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
        with open(os.path.join(folder, "results.vtk")) as f:
            text = f.read()
        values = text[text.index("LOOKUP_TABLE default\n") + 21:].split()
        self.assertEqual(len(values), len(coords))
        worst = max(abs(float(v) - FIELD(p)) for v, p in zip(values, coords))
        # |u| <= 3 on the square; six significant digits in the file.
        self.assertLess(worst, 2e-5)
        print(f"\n300k-node run: {elapsed:.1f} s", flush=True)


if __name__ == "__main__":
    unittest.main()
