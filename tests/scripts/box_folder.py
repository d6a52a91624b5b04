"""Small structured input folders for the script tests: a box cut into
squares of two triangles (2D) or cubes of six tetrahedra (3D), written as
the eight tables, and a run of the console solver on them."""

import itertools
import os
import subprocess

import numpy as np


def box_mesh(lengths, cells):
    """Nodes, positively oriented elements and the boundary facets of each
    side ("x0", "x1", "y0", ...) of the box [0, lengths] cut into `cells`."""
    dim = len(lengths)
    axes = [np.linspace(0, l, c + 1) for l, c in zip(lengths, cells)]
    grid = np.stack(np.meshgrid(*axes, indexing="ij"), axis=-1).reshape(-1, dim)
    index = np.arange(len(grid)).reshape([c + 1 for c in cells])
    elements = []
    for corner in itertools.product(*[range(c) for c in cells]):
        node = lambda offset: index[tuple(np.add(corner, offset))]  # noqa: E731
        # Every path from the cell's low corner to its high corner along the
        # axes gives one simplex; the same split in every cell keeps faces matched.
        for order in itertools.permutations(range(dim)):
            step = np.zeros(dim, int)
            simplex = [node(step)]
            for axis in order:
                step[axis] = 1
                simplex.append(node(step))
            elements.append(simplex)
    elements = np.array(elements)
    edges = grid[elements[:, 1:]] - grid[elements[:, :1]]
    negative = np.linalg.det(edges) < 0
    elements[negative, 0], elements[negative, 1] = elements[negative, 1], elements[negative, 0].copy()

    # Boundary facets: faces of one element only, sorted into the box's sides.
    local = [[0, 1], [1, 2], [2, 0]] if dim == 2 else [[0, 1, 2], [0, 1, 3], [0, 2, 3], [1, 2, 3]]
    facets = np.concatenate([elements[:, c] for c in local])
    _, first, counts = np.unique(np.sort(facets, axis=1), axis=0, return_index=True, return_counts=True)
    sides = {}
    for facet in facets[first[counts == 1]]:
        p = grid[facet]
        for axis in range(dim):
            for end, value in (("0", 0.0), ("1", lengths[axis])):
                if np.allclose(p[:, axis], value):
                    sides.setdefault("xyz"[axis] + end, []).append(facet)
    return grid, elements, {k: np.array(v) for k, v in sides.items()}


def write_folder(path, coords, elements, material, source, dirichlet, line_neumann=(), surf_neumann=()):
    """The eight tables; dirichlet: (node, value) pairs; Neumann: (nodes, value)."""
    os.makedirs(path, exist_ok=True)
    for name in ("results.vtk", "solution.txt", "groups.json"):
        if os.path.exists(os.path.join(path, name)):
            os.remove(os.path.join(path, name))
    dim = coords.shape[1]
    general = [5 if dim == 2 else 10, len(coords), len(elements), len(dirichlet), 0,
               len(line_neumann), len(surf_neumann)]

    def put(name, rows):
        with open(os.path.join(path, name + ".txt"), "w") as f:
            f.write("".join(" ".join("%.17g" % v for v in row) + "\n" for row in rows) or "0\n")

    put("general", [[v] for v in general])
    put("coordinates", coords)
    put("connectivity", elements)
    put("material", [[v] for v in np.broadcast_to(material, len(elements))])
    put("source", [[v] for v in np.broadcast_to(source, len(elements))])
    put("dirichlet_bc", dirichlet)
    put("line_neumann_bc", [list(nodes) + [v] for nodes, v in line_neumann])
    put("surf_neumann_bc", [list(nodes) + [v] for nodes, v in surf_neumann])


def solve(solver, path):
    """Runs the console solver (row substitution, LDLT) on the folder."""
    run = subprocess.run([solver], input="%s\n2\n5\n1\n-1\n" % path, capture_output=True,
                         text=True, timeout=60)
    if run.returncode != 0 or not os.path.exists(os.path.join(path, "results.vtk")):
        raise RuntimeError("poisson failed on %s: %s" % (path, run.stderr.strip()))
