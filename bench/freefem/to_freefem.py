#!/usr/bin/python3
"""Converts an input folder (the eight tables) into FreeFem++ input: the mesh
in its 2D .msh or 3D medit .mesh format, plus the diffusivity and source per
element and the Dirichlet value per node as FreeFem++ array files.

Node i of the tables is vertex i+1 of the mesh file (the formats count from 1)
and element e is element e+1, so FreeFem++'s P1 and P0 numbering equals ours.
Boundary facets (faces used by one element only) get label 1 when all their
nodes carry a Dirichlet value, which is how FreeFem++'s on(1, u=g) finds them.

Usage: to_freefem.py FOLDER OUTDIR
"""
import os
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
from poisson_io import read_table  # noqa: E402

# facets of a triangle and of a positively oriented tetrahedron, each listed
# so that its normal points out of the element
TRI_FACETS = [(0, 1), (1, 2), (2, 0)]
TET_FACETS = [(1, 3, 2), (0, 2, 3), (0, 3, 1), (0, 1, 2)]


def load(folder, name):
    return np.array(read_table(os.path.join(folder, name)))


def boundary_facets(elems, n):
    facets = TRI_FACETS if elems.shape[1] == 3 else TET_FACETS
    all_f = np.vstack([elems[:, list(f)] for f in facets])
    s = np.sort(all_f, axis=1).astype(np.int64)
    key = s[:, 0]
    for c in range(1, s.shape[1]):
        key = key * n + s[:, c]
    _, first, count = np.unique(key, return_index=True, return_counts=True)
    return all_f[first[count == 1]]


def write_array(path, values):
    # FreeFem++ reads an array as its length followed by the values
    with open(path, "w") as f:
        f.write(f"{len(values)}\n")
        np.savetxt(f, values, fmt="%.17g")


def convert(folder, out):
    general = load(folder, "general.txt")[:, 0]
    dim = 2 if int(general[0]) == 5 else 3
    xyz = load(folder, "coordinates.txt")
    elems = load(folder, "connectivity.txt").astype(np.int64)
    dirichlet = load(folder, "dirichlet_bc.txt")
    material = load(folder, "material.txt")[:, 0]
    source = load(folder, "source.txt")[:, 0]
    n = len(xyz)

    is_dir = np.zeros(n, dtype=bool)
    is_dir[dirichlet[:, 0].astype(np.int64)] = True
    g = np.zeros(n)
    g[dirichlet[:, 0].astype(np.int64)] = dirichlet[:, 1]
    facets = boundary_facets(elems, n)
    facets = facets[np.all(is_dir[facets], axis=1)]
    vlabel = is_dir.astype(int)

    os.makedirs(out, exist_ok=True)
    if dim == 2:
        with open(os.path.join(out, "mesh.msh"), "w") as f:
            f.write(f"{n} {len(elems)} {len(facets)}\n")
            np.savetxt(f, np.column_stack([xyz, vlabel]),
                       fmt=["%.17g", "%.17g", "%d"])
            np.savetxt(f, np.column_stack([elems + 1, np.zeros(len(elems))]),
                       fmt="%d")
            np.savetxt(f, np.column_stack([facets + 1, np.ones(len(facets))]),
                       fmt="%d")
    else:
        with open(os.path.join(out, "mesh.mesh"), "w") as f:
            f.write("MeshVersionFormatted 2\nDimension 3\n")
            f.write(f"Vertices\n{n}\n")
            np.savetxt(f, np.column_stack([xyz, vlabel]),
                       fmt=["%.17g"] * 3 + ["%d"])
            f.write(f"Tetrahedra\n{len(elems)}\n")
            np.savetxt(f, np.column_stack([elems + 1, np.zeros(len(elems))]),
                       fmt="%d")
            f.write(f"Triangles\n{len(facets)}\n")
            np.savetxt(f, np.column_stack([facets + 1, np.ones(len(facets))]),
                       fmt="%d")
            f.write("End\n")
    write_array(os.path.join(out, "material.txt"), material)
    write_array(os.path.join(out, "source.txt"), source)
    write_array(os.path.join(out, "dirichlet.txt"), g)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    convert(sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
