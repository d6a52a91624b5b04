"""Small structured input folders for the script tests: a box cut into
squares of two triangles (2D) or cubes of six tetrahedra (3D), written as
the eight tables."""

import itertools

import numpy as np
import poisson_io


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


def write_folder(path, coords, elements, material, source, dirichlet, line_neumann=(), surf_neumann=(),
                 convection=()):
    """The box's tables; dirichlet: (node, value) pairs; Neumann: (nodes,
    value) pairs; convection: (nodes, h, u_inf) triples, edges in 2D and
    faces in 3D; material and source: a number or one per element."""
    def rows(records):
        return [[*nodes, *values] for nodes, *values in records]

    robin = {"line_robin" if coords.shape[1] == 2 else "surf_robin": rows(convection)}
    poisson_io.write_folder(path, poisson_io.folder_tables(
        coords.tolist(), elements.tolist(), [list(d) for d in dirichlet], rows(line_neumann),
        rows(surf_neumann), material, source, **robin))
