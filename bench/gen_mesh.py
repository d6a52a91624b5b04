#!/usr/bin/python3
"""Benchmark input generator: a structured unit square (counter-clockwise
triangles) or unit cube (six positively oriented tetrahedra per cell) written
as the eight input tables, with Dirichlet values on every boundary node, a
varying diffusivity and a source, and no Neumann records.

Usage: gen_mesh.py DIM NODES FOLDER
The side count is chosen so that the node count is about NODES.
"""
import os
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import poisson_io  # noqa: E402

# Kuhn subdivision of a cube: each tetrahedron follows one monotone path from
# corner 0 to corner 7 (corner bits: x=1, y=2, z=4). Every cell uses the same
# diagonal, so neighbouring cells share their face triangulation.
KUHN_PATHS = [
    (0, 1, 3, 7), (0, 1, 5, 7), (0, 2, 3, 7),
    (0, 2, 6, 7), (0, 4, 5, 7), (0, 4, 6, 7),
]


def side_count(dim, nodes):
    return max(2, int(round(nodes ** (1.0 / dim))))


def grid_coordinates(dim, n):
    t = np.linspace(0.0, 1.0, n)
    axes = np.meshgrid(*([t] * dim), indexing="ij")
    # node id = i + n*j (+ n*n*k): x varies fastest
    return np.column_stack([a.transpose().ravel() for a in axes])


def triangles(n):
    i, j = np.meshgrid(np.arange(n - 1), np.arange(n - 1), indexing="ij")
    a = (i + n * j).ravel()
    b, c, d = a + 1, a + 1 + n, a + n
    # the two triangles of a cell stay neighbours in the element list
    return np.stack([np.column_stack([a, b, c]),
                     np.column_stack([a, c, d])], axis=1).reshape(-1, 3)


def tetrahedra(n, xyz, first=0, last=None):
    """The tetrahedra of the cells whose first index lies in [first, last):
    consecutive ranges give consecutive runs of the whole list."""
    last = n - 1 if last is None else last
    i, j, k = np.meshgrid(np.arange(first, last), np.arange(n - 1), np.arange(n - 1), indexing="ij")
    base = (i + n * j + n * n * k).ravel()
    corner = [base + (c & 1) + n * ((c >> 1) & 1) + n * n * ((c >> 2) & 1)
              for c in range(8)]
    tets = np.stack([np.column_stack([corner[c] for c in path])
                     for path in KUHN_PATHS], axis=1).reshape(-1, 4)
    p = xyz[tets]
    det = np.einsum("ij,ij->i", p[:, 1] - p[:, 0],
                    np.cross(p[:, 2] - p[:, 0], p[:, 3] - p[:, 0]))
    flip = det < 0
    tets[flip, 2], tets[flip, 3] = tets[flip, 3].copy(), tets[flip, 2].copy()
    return tets


def boundary_nodes(xyz):
    return np.nonzero(np.any((xyz == 0.0) | (xyz == 1.0), axis=1))[0]


def element_data(xyz, elems):
    """Diffusivity between 1 and 2, source between 1 and 3: smooth but not
    constant, so a wrong element lookup changes the answer."""
    centroid = xyz[elems].mean(axis=1)
    return 1.0 + centroid[:, 0], 1.0 + centroid[:, 1] + np.sin(3.0 * centroid[:, 0])


def boundary_values(xyz):
    bnd = boundary_nodes(xyz)
    g = xyz[bnd, 0] + xyz[bnd, 1] ** 2
    if xyz.shape[1] == 3:
        g = g - 0.5 * xyz[bnd, 2]
    return bnd, g


# Above this many nodes the tables are written slab by slab with numpy's
# formatting (17 significant digits: the same doubles), so that a cube of
# 1e7 nodes needs a few GB rather than Python lists of every value.
STREAM_NODES = 5e6


def write_large_cube(n, folder):
    xyz = grid_coordinates(3, n)
    bnd, g = boundary_values(xyz)
    elements = 6 * (n - 1) ** 3
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name + ".txt")
    with open(path("general"), "w") as f:
        f.write("".join(poisson_io.table_lines([10, len(xyz), elements, len(bnd), 0, 0, 0])))
    np.savetxt(path("coordinates"), xyz, fmt="%.17g")
    with open(path("dirichlet_bc"), "w") as f:
        for start in range(0, len(bnd), 1 << 20):
            np.savetxt(f, np.column_stack([bnd[start:start + (1 << 20)], g[start:start + (1 << 20)]]),
                       fmt=["%d", "%.17g"])
    slab = max(1, (1 << 22) // (6 * (n - 1) ** 2))
    with open(path("connectivity"), "w") as conn, open(path("material"), "w") as mat, \
            open(path("source"), "w") as src:
        for first in range(0, n - 1, slab):
            tets = tetrahedra(n, xyz, first, min(n - 1, first + slab))
            material, source = element_data(xyz, tets)
            np.savetxt(conn, tets, fmt="%d")
            np.savetxt(mat, material, fmt="%.17g")
            np.savetxt(src, source, fmt="%.17g")
    for name in ("line_neumann_bc", "surf_neumann_bc"):
        with open(path(name), "w") as f:
            f.write("0\n")
    return len(xyz), elements


def write_folder(dim, nodes, folder):
    n = side_count(dim, nodes)
    if dim == 3 and nodes > STREAM_NODES:
        return write_large_cube(n, folder)
    xyz = grid_coordinates(dim, n)
    elems = triangles(n) if dim == 2 else tetrahedra(n, xyz)
    material, source = element_data(xyz, elems)
    bnd, g = boundary_values(xyz)

    tables = poisson_io.folder_tables(xyz.tolist(), elems.tolist(), list(zip(bnd.tolist(), g.tolist())),
                                      material=material.tolist(), source=source.tolist())
    poisson_io.write_folder(folder, tables)
    return len(xyz), len(elems)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    dim, nodes, folder = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
    if dim not in (2, 3):
        sys.exit("DIM must be 2 or 3")
    nv, ne = write_folder(dim, int(nodes), folder)
    print(f"{folder}: {nv} nodes, {ne} elements")


if __name__ == "__main__":
    main()
