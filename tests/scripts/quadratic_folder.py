"""Small solved input folders of quadratic triangles (type 22) and
tetrahedra (24) for the script tests: box_folder's boxes with an edge node
on every edge, straight or bent by a smooth map of the nodes, written as
the tables with a field given at the nodes as solution.txt and results.vtk
(no results.stamp: the file times vouch for them)."""

import json
import os

import numpy as np
import poisson_io
from box_folder import box_mesh

# Edge nodes in VTK's order: (0,1), (1,2), (2,0), then (0,3), (1,3), (2,3).
EDGES = {2: [(0, 1), (1, 2), (2, 0)], 3: [(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)]}


def quadratic_box(lengths, cells, bend=None):
    """(coords, elements, sides) of box_mesh's box with an edge node at the
    middle of every edge; sides' facets as records list them (vertices,
    then the edge nodes of (0,1), (1,2), (2,0)). bend: a map of the points
    (n x dim -> n x dim) applied to every node afterwards, which curves the
    elements where it is not affine."""
    grid, elements, sides = box_mesh(lengths, cells)
    dim, n = len(lengths), len(grid)
    pairs = np.concatenate([np.sort(elements[:, list(e)], axis=1) for e in EDGES[dim]])
    unique, index = np.unique(pairs, axis=0, return_inverse=True)
    coords = np.vstack([grid, 0.5 * (grid[unique[:, 0]] + grid[unique[:, 1]])])
    middle = n + index.reshape(len(EDGES[dim]), len(elements)).T
    lookup = {tuple(p): n + k for k, p in enumerate(unique)}

    def facet(vertices):
        ring = [(0, 1)] if len(vertices) == 2 else [(0, 1), (1, 2), (2, 0)]
        return list(vertices) + [lookup[tuple(sorted((vertices[a], vertices[b])))] for a, b in ring]

    records = {name: np.array([facet(f) for f in facets]) for name, facets in sides.items()}
    if bend is not None:
        coords = bend(coords)
    return coords, np.hstack([elements, middle]), records


def write_vtk(path, coords, elements, values):
    """results.vtk as the solver lays it out, quadratic cells, every digit."""
    n, m, k = len(coords), len(elements), elements.shape[1]
    xyz = np.zeros((n, 3))
    xyz[:, :coords.shape[1]] = coords
    lines = ["# vtk DataFile Version 3.0", "quadratic test", "ASCII", "DATASET UNSTRUCTURED_GRID",
             "POINTS %d double" % n]
    lines += ["%.17g %.17g %.17g" % tuple(p) for p in xyz]
    lines += ["CELLS %d %d" % (m, m * (k + 1))] + ["%d %s" % (k, " ".join(map(str, e))) for e in elements]
    lines += ["CELL_TYPES %d" % m] + [str(22 if k == 6 else 24)] * m
    lines += ["POINT_DATA %d" % n, "SCALARS Ux double 1", "LOOKUP_TABLE default"] + ["%.17g" % v for v in values]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_quadratic_folder(folder, coords, elements, field, source, dirichlet_sides, records, neumann=(),
                           convection=(), groups=None):
    """The tables of a quadratic mesh solved by `field` (a function of the
    points): Dirichlet from it on the nodes of dirichlet_sides (records'
    names), Neumann (side, value) and convection (side, h, u_inf) records,
    diffusivity 1 and `source` everywhere; then solution.txt and
    results.vtk with the field at the nodes, and groups.json when given."""
    dim = coords.shape[1]
    u = field(coords)
    nodes = np.unique(np.concatenate([records[s].ravel() for s in dirichlet_sides])) if dirichlet_sides else []
    rows = lambda items: [[*f, *values] for side, *values in items for f in records[side].tolist()]  # noqa: E731
    neumann_rows, robin_rows = rows(neumann), rows(convection)
    edge = dim == 2
    tables = {
        "general": [22 if dim == 2 else 24, len(coords), len(elements), len(nodes), 0,
                    len(neumann_rows) if edge else 0, 0 if edge else len(neumann_rows),
                    len(robin_rows) if edge else 0, 0 if edge else len(robin_rows)],
        "coordinates": coords.tolist(), "connectivity": elements.tolist(),
        "dirichlet_bc": [[int(k), float(u[k])] for k in nodes] or [0],
        "material": [1.0] * len(elements), "source": [float(source)] * len(elements),
        "line_neumann_bc": (neumann_rows if edge else []) or [0],
        "surf_neumann_bc": ([] if edge else neumann_rows) or [0],
        "line_robin_bc": (robin_rows if edge else []) or [0],
        "surf_robin_bc": ([] if edge else robin_rows) or [0],
    }
    poisson_io.write_folder(folder, tables)
    if groups is not None:
        with open(os.path.join(folder, "groups.json"), "w") as f:
            json.dump({"format": 1, "dimension": dim, "groups": groups}, f)
    # Written after the tables, solution.txt last, as the solvers do: results
    # no older than what they answer.
    write_vtk(os.path.join(folder, "results.vtk"), coords, elements, u)
    with open(os.path.join(folder, "solution.txt"), "w") as f:
        f.write("".join("%.17g\n" % v for v in u))
    return u
