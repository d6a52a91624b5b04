"""Quadratic meshes (type codes 22 and 24) made from the structured linear
ones: a node at the midpoint of every edge, numbered after the vertices, in
VTK's order per element ((0,1), (1,2), (2,0), then (0,3), (1,3), (2,3)) and
per boundary record (an edge's ends then its middle; a face's vertices then
(a,b), (b,c), (c,a)). With them the tables of the exact quadratic fields
u = 1 + x^2 + 2y^2 (s = -6) and 1 + x^2 + 2y^2 + 3z^2 (s = -12), D = 1, or
other weights of the squares (a side where u is constant can then carry
convection)."""

from poisson_run import cube_mesh, square_boundary_edges, square_mesh

ELEMENT_EDGES = {2: ((0, 1), (1, 2), (2, 0)), 3: ((0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3))}


class Quadratic:
    """Midpoint nodes over a linear mesh's coordinates."""

    def __init__(self, coordinates):
        self.coordinates = [list(p) for p in coordinates]
        self.midpoint = {}

    def middle(self, a, b):
        key = (min(a, b), max(a, b))
        if key not in self.midpoint:
            self.midpoint[key] = len(self.coordinates)
            pa, pb = self.coordinates[a], self.coordinates[b]
            self.coordinates.append([0.5 * (x + y) for x, y in zip(pa, pb)])
        return self.midpoint[key]

    def element(self, cell):
        return list(cell) + [self.middle(cell[a], cell[b]) for a, b in ELEMENT_EDGES[len(cell) - 1]]

    def facet(self, nodes):
        n = len(nodes)
        if n == 2:
            return list(nodes) + [self.middle(*nodes)]
        return list(nodes) + [self.middle(nodes[k], nodes[(k + 1) % n]) for k in range(n)]


def quadratic_field(point, weights=(1, 2, 3)):
    """1 + sum of weights[k] x_k^2; -div grad u = -2 sum of the weights."""
    return 1.0 + sum(w * x * x for w, x in zip(weights, point))


def outward_flux(point, normal, weights=(1, 2, 3)):
    """D du/dn of the quadratic field (D = 1): constant on each side of the
    unit square or cube, 2 w_k x_k on the side x_k = 1, 0 on x_k = 0."""
    return sum(2.0 * w * x * c for w, x, c in zip(weights, point, normal))


def _tables(mesh, elements, dirichlet_nodes, neumann, dim, weights=(1, 2, 3), convection=()):
    coords = mesh.coordinates
    weights = weights[:dim]
    dirichlet = [[v, quadratic_field(coords[v], weights)] for v in sorted(dirichlet_nodes)]
    records = [[*nodes, outward_flux(coords[nodes[0]], normal, weights)] for nodes, normal in neumann]
    # D du/dn = -h (u - u_inf) on a side where u and its flux are constant:
    # u_inf = u + flux / h.
    h = 2.5
    robin = [[*nodes, h, quadratic_field(coords[nodes[0]], weights) + outward_flux(coords[nodes[0]], normal, weights) / h]
             for nodes, normal in convection]
    general = [22 if dim == 2 else 24, len(coords), len(elements), len(dirichlet), 0,
               len(records) if dim == 2 else 0, len(records) if dim == 3 else 0]
    tables = {
        "general": general,
        "coordinates": coords,
        "connectivity": elements,
        "dirichlet_bc": dirichlet,
        "material": [1.0] * len(elements),
        "source": [-2.0 * sum(weights)] * len(elements),
        "line_neumann_bc": (records if dim == 2 else []) or [0],
        "surf_neumann_bc": (records if dim == 3 else []) or [0],
    }
    if robin:
        tables["general"] += [len(robin) if dim == 2 else 0, len(robin) if dim == 3 else 0]
        tables["line_robin_bc"] = (robin if dim == 2 else []) or [0]
        tables["surf_robin_bc"] = (robin if dim == 3 else []) or [0]
    return tables


def quadratic_square(nx, ny, dirichlet_sides=("left", "bottom", "right", "top"), reverse=False,
                     weights=(1, 2), convection_sides=()):
    """Quadratic triangles on the unit square, Dirichlet from u on
    dirichlet_sides, convection on convection_sides (where u is constant)
    and its outward flux as Neumann values on the others; reverse numbers
    every triangle clockwise."""
    coords, conn = square_mesh(nx, ny)
    if reverse:
        conn = [[a, c, b] for a, b, c in conn]
    sides, normals = square_boundary_edges(nx, ny)
    mesh = Quadratic(coords)
    elements = [mesh.element(cell) for cell in conn]
    dirichlet, neumann, convection = set(), [], []
    for name, edges in sides.items():
        for edge in edges:
            nodes = mesh.facet(edge)
            if name in dirichlet_sides:
                dirichlet.update(nodes)
            elif name in convection_sides:
                convection.append((nodes, normals[name]))
            else:
                neumann.append((nodes, normals[name]))
    return _tables(mesh, elements, dirichlet, neumann, 2, weights, convection)


def quadratic_cube(n, dirichlet_sides=("x0", "y0", "z0", "x1", "y1", "z1"), weights=(1, 2, 3), convection_sides=()):
    """Quadratic tetrahedra on the unit cube, as quadratic_square."""
    coords, conn, faces = cube_mesh(n)
    mesh = Quadratic(coords)
    elements = [mesh.element(cell) for cell in conn]
    dirichlet, neumann, convection = set(), [], []
    for name, (triangles, normal) in faces.items():
        for triangle in triangles:
            nodes = mesh.facet(triangle)
            if name in dirichlet_sides:
                dirichlet.update(nodes)
            elif name in convection_sides:
                convection.append((nodes, normal))
            else:
                neumann.append((nodes, normal))
    return _tables(mesh, elements, dirichlet, neumann, 3, weights, convection)
