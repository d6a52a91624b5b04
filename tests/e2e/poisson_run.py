"""Helpers for the end-to-end tests: run the real poisson executable with
typed answers, spell out the console transcript the program must print, and
make small structured meshes whose exact solution is known. Folders, runs
and results.vtk go through poisson_io (tests/support)."""

import os
import re
import shutil
import tempfile
import unittest
from dataclasses import dataclass

import poisson_io
from poisson_io import folder_tables, write_folder


def executable():
    """Path of the program under test (CTest passes it in POISSON_EXE)."""
    exe = os.environ.get("POISSON_EXE")
    if exe:
        return exe
    source = os.environ.get("POISSON_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
    for build in ("build", "build-e2e"):
        candidate = os.path.join(source, build, "poisson")
        if os.path.exists(candidate):
            return candidate
    raise unittest.SkipTest("POISSON_EXE is not set and no built poisson was found")


def source_dir():
    return os.environ.get("POISSON_SOURCE_DIR",
                          os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))


def run(stdin_text, cwd=None, timeout=120, preexec_fn=None):
    """Runs the program with stdin_text as standard input (bytes or str);
    preexec_fn runs in the child before the program starts (limits, signals)."""
    return poisson_io.run(executable(), stdin_text, cwd=cwd, timeout=timeout, preexec_fn=preexec_fn)


# ---------------------------------------------------------------- input folders

@dataclass
class Mesh:
    """A complete input description; tables() gives the eight tables."""
    coordinates: list
    connectivity: list
    dirichlet: list            # [node, value]
    line_neumann: list = ()    # [a, b, value]
    surf_neumann: list = ()    # [a, b, c, value]
    material: float = 1.0
    source: float = 0.0

    @property
    def dim(self):
        return len(self.coordinates[0])

    def tables(self):
        # The conditions split over general.txt's two Dirichlet counts, which the program adds.
        first = len(self.dirichlet) // 2
        return folder_tables(self.coordinates, self.connectivity, self.dirichlet, self.line_neumann,
                             self.surf_neumann, self.material, self.source,
                             dirichlet_counts=(first, len(self.dirichlet) - first))


class TempDirTest(unittest.TestCase):
    """A test case with a fresh temporary directory in self.tmp."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="poisson_e2e_")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def folder(self, tables, name=None):
        """Writes tables into a new folder (named, or case1, case2, ...)."""
        if name is None:
            self._folders = getattr(self, "_folders", 0) + 1
            name = f"case{self._folders}"
        return write_folder(os.path.join(self.tmp, name), tables)


# ------------------------------------------------------------------ transcript

T = "<T>"     # a stage time with three decimals
T4 = "<T4>"   # a stage time with four decimals (after an element report)

BANNER = ("*" * 74 + "\n"
          "This program solves the Poisson problem in 2D or 3D, with source term and\n"
          "Dirichlet and Neuman boundary conditions (constant along the edge/surface)\n"
          + "*" * 74 + "\n\n\n")
FOLDER_PROMPT = "Write the path folder for the input files: "
METHOD_PROMPT = ("\nChoose method for applying the boundary conditions\n"
                 "[1]=Lagrange multipliers method (SPD properties are lost) \n"
                 "[2]=Row substitution method (SPD properties are kept) \n"
                 " \nMethod:")
SOLVER_PROMPT = ("\nChoose the linear solver\n"
                 "[1]=Conjugate Gradient using lower triangle (iterative;large SPD matrix)\n"
                 "[2]=Conjugate Gradient using upper triangle (iterative;large SPD matrix)\n"
                 "[3]=BiCGSTAB (iterative;SPD matrix)\n"
                 "[4]=Least squares conjugate gradient (iterative;SPD matrix)\n"
                 "[5]=Cholesky LDLT (direct)\n"
                 "[6]=Cholesky LLT (direct)\n"
                 " \nLinear solver:")
THREADS_PROMPT = "\nNumber of threads to use:"
DIALOGUE = BANNER + FOLDER_PROMPT + METHOD_PROMPT + SOLVER_PROMPT + THREADS_PROMPT + "\n"
BAD_PATH = BANNER + FOLDER_PROMPT + "Bad path..exiting\n"

BAD_DATA_ENDING = ("Checking input data consistency: ...".ljust(40)
                   + "\b\b\b BAD\nPlease check input data..\nExiting execution..\n\n")
METHOD_NOTICE = "\nConstraint type selection not valid, applying method 1"
SOLVER_NOTICE = "\nsolver type selection not valid, applying method 1"
INSPECT_QUESTION = "Do you whish to print information about an element? \n"
INSPECT_PROMPT = "Type element ID ( -1 to exit):"


def stage(message, notice="", time=T):
    """One stage line: message padded to 40, any notice the work prints, DONE."""
    return message.ljust(40) + notice + "\b\b\b DONE in " + time + " seconds\n"


def summary(nodes, elements, type_code, dirichlet, neumann, convection=0):
    """The import summary; the convection line only when there are records."""
    return (f"  Number of nodes:{nodes}\n  Number of elements:{elements}\n"
            f"  Type of elements(Paraview):{type_code}\n  Number of Dirichlet BC:{dirichlet}\n"
            f"  Number of Neumann BC:{neumann}\n"
            + (f"  Number of convection BC:{convection}\n" if convection > 0 else ""))


def bad_data_transcript(counts):
    """Whole standard output of a run whose tables the check rejects."""
    return DIALOGUE + stage("Importing data: ...") + summary(*counts) + BAD_DATA_ENDING


def solve_stages(method_notice="", solver_notice="", iterations=r"1", error="0.000e+00"):
    """Stages 3 to 14 and the total time of a successful run."""
    return (stage("Checking input data consistency: ...")
            + stage("Creating objects: ...")
            + stage("Populating nodes: ...")
            + stage("Populating Dirichlet BC's: ...")
            + stage("Populating Neumann BC's: ...")
            + stage("Populating elements: ...")
            + stage("Comptuting local K's' and f's: ...")
            + stage("Assembling Global K and f: ...")
            + stage("Applying Neumann BC's: ...")
            + stage("Applying Dirichlet BC's: ...", method_notice)
            + stage("Solving linear system of equations: ...", solver_notice)
            + f"  Number of iterations: {iterations}\n  Estimated error: {error}\n"
            + stage("Transfering solution to nodes: ...")
            + stage("Exporting to results in vtk format: ...") + "\n"
            + " " * 40 + "\b\b\b TOTAL TIME: " + T + " seconds\n\n")


def teardown(time=T):
    return "Deallocating pointers: ...\b\b\b DONE in " + time + " seconds\n\n"


_TIME = re.compile(r"(DONE in |TOTAL TIME: )(\d+\.\d+)( seconds)")


def mask_times(stdout):
    """Replaces each stage time by <T> (3 decimals) or <T4> (4 decimals);
    a time in any other format is left as it is, so the comparison fails."""
    def repl(m):
        decimals = len(m.group(2).split(".")[1])
        tag = {3: T, 4: T4}.get(decimals, m.group(2))
        return m.group(1) + tag + m.group(3)
    return _TIME.sub(repl, stdout)


def mask_summary(stdout):
    """Replaces the five summary numbers by <N> (for tables whose counts are garbage)."""
    return re.sub(r"^(  Number of [^:\n]*:|  Type of elements\(Paraview\):)-?\d+$",
                  r"\1<N>", stdout, flags=re.M)


MASKED_SUMMARY = summary(*["<N>"] * 5)


# ------------------------------------------------- the small 2D fixture

# Unit square, two counter-clockwise triangles, u = (x + y) / 2: u fixed at
# nodes 0 and 2, outward flux -0.5 / +0.5 on the four edges. Dirichlet
# entries 1 + 1 make the count 2.
SQUARE = Mesh(coordinates=[[0, 0], [1, 0], [1, 1], [0, 1]],
              connectivity=[[0, 1, 2], [0, 2, 3]],
              dirichlet=[[0, 0], [2, 1]],
              line_neumann=[[0, 1, -0.5], [1, 2, 0.5], [2, 3, 0.5], [3, 0, -0.5]])

SQUARE_TRANSCRIPT = (DIALOGUE + stage("Importing data: ...") + summary(4, 2, 5, 2, 4)
                     + solve_stages() + INSPECT_QUESTION + INSPECT_PROMPT + teardown())

# The result of that run, byte for byte: row text, " 0.0000" in 2D, the
# trailing blank of the type line, six significant digits.
SQUARE_VTK = ("# vtk DataFile Version 1.0\nQUILLAVER\nASCII\n\nDATASET UNSTRUCTURED_GRID\n"
              "POINTS 4 float\n0 0 0.0000\n1 0 0.0000\n1 1 0.0000\n0 1 0.0000\n\n"
              "CELLS 2 8\n3 0 1 2\n3 0 2 3\nCELL_TYPES 2\n5 5 \nPOINT_DATA 4\n"
              "SCALARS Ux float\nLOOKUP_TABLE default\n0\n0.5\n1\n0.5\n")


# ------------------------------------------------------- meshes with known fields

def square_mesh(nx, ny, lx=1.0, ly=1.0):
    """Structured rectangle [0,lx]x[0,ly] with nx x ny cells, two
    counter-clockwise triangles per cell. Returns (coordinates, connectivity)."""
    coords = [[lx * i / nx, ly * j / ny] for j in range(ny + 1) for i in range(nx + 1)]
    conn = []
    for j in range(ny):
        for i in range(nx):
            a = j * (nx + 1) + i
            b, c, d = a + 1, a + nx + 2, a + nx + 1
            conn += [[a, b, c], [a, c, d]]
    return coords, conn


def square_boundary_edges(nx, ny, lx=1.0, ly=1.0):
    """Boundary edges by side: {'left'|'right'|'bottom'|'top': [(a, b)]} and
    the outward normal of each side."""
    node = lambda i, j: j * (nx + 1) + i
    sides = {
        "bottom": [(node(i, 0), node(i + 1, 0)) for i in range(nx)],
        "right": [(node(nx, j), node(nx, j + 1)) for j in range(ny)],
        "top": [(node(i + 1, ny), node(i, ny)) for i in range(nx)],
        "left": [(node(0, j + 1), node(0, j)) for j in range(ny)],
    }
    normals = {"bottom": (0, -1), "right": (1, 0), "top": (0, 1), "left": (-1, 0)}
    return sides, normals


def _orient_tet(coords, tet):
    """Orders a tetrahedron so (p1-p0).((p2-p0)x(p3-p0)) > 0."""
    p = [coords[k] for k in tet]
    u = [p[1][i] - p[0][i] for i in range(3)]
    v = [p[2][i] - p[0][i] for i in range(3)]
    w = [p[3][i] - p[0][i] for i in range(3)]
    det = (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0])
           + u[2] * (v[0] * w[1] - v[1] * w[0]))
    return list(tet) if det > 0 else [tet[0], tet[2], tet[1], tet[3]]


def cube_mesh(n, size=1.0):
    """Structured cube [0,size]^3 with n^3 cells, six positively oriented
    tetrahedra per cell. Returns (coordinates, connectivity, faces) where
    faces maps each side ('x0', 'x1', 'y0', ...) to its boundary triangles
    and its outward normal."""
    node = lambda i, j, k: (k * (n + 1) + j) * (n + 1) + i
    coords = [[size * i / n, size * j / n, size * k / n]
              for k in range(n + 1) for j in range(n + 1) for i in range(n + 1)]
    conn = []
    # Kuhn split of each cube along its main diagonal: conforming across cells.
    paths = [(0, 1, 2), (0, 2, 1), (1, 0, 2), (1, 2, 0), (2, 0, 1), (2, 1, 0)]
    for k in range(n):
        for j in range(n):
            for i in range(n):
                for path in paths:
                    c = [i, j, k]
                    tet = [node(*c)]
                    for axis in path:
                        c[axis] += 1
                        tet.append(node(*c))
                    conn.append(_orient_tet(coords, tet))
    faces = {}
    for axis, name in enumerate("xyz"):
        for side, fixed in (("0", 0), ("1", n)):
            tris = []
            for a in range(n):
                for b in range(n):
                    def at(da, db):
                        c = [0, 0, 0]
                        free = [ax for ax in range(3) if ax != axis]
                        c[axis] = fixed
                        c[free[0]] = a + da
                        c[free[1]] = b + db
                        return node(*c)
                    # The Kuhn diagonal of a boundary square joins its (0,0) and (1,1) corners.
                    tris += [[at(0, 0), at(1, 0), at(1, 1)], [at(0, 0), at(1, 1), at(0, 1)]]
            normal = [0, 0, 0]
            normal[axis] = -1 if side == "0" else 1
            faces[name + side] = (tris, normal)
    return coords, conn, faces


class LinearField:
    """u = a + b.x with constant diffusivity D: the Neumann value on a side
    with outward normal nrm is D * b.nrm."""

    def __init__(self, a, grad, diffusivity=1.0):
        self.a, self.grad, self.D = a, grad, diffusivity

    def __call__(self, point):
        return self.a + sum(g * x for g, x in zip(self.grad, point))

    def flux(self, normal):
        return self.D * sum(g * c for g, c in zip(self.grad, normal))


def linear_square(nx, ny, field, dirichlet_sides=("left", "bottom")):
    """A 2D mesh reproducing field: Dirichlet values on dirichlet_sides,
    outward-flux Neumann values on the other sides."""
    coords, conn = square_mesh(nx, ny)
    sides, normals = square_boundary_edges(nx, ny)
    fixed = sorted({v for s in dirichlet_sides for e in sides[s] for v in e})
    dirichlet = [[v, field(coords[v])] for v in fixed]
    neumann = [[a, b, field.flux(normals[s])] for s in sides if s not in dirichlet_sides
               for a, b in sides[s]]
    return Mesh(coords, conn, dirichlet, line_neumann=neumann, material=field.D, source=0.0)


def linear_cube(n, field, dirichlet_sides=("x0", "y0")):
    """A 3D mesh reproducing field: Dirichlet on dirichlet_sides, outward-flux
    surface Neumann values on the other faces of the cube."""
    coords, conn, faces = cube_mesh(n)
    fixed = sorted({v for s in dirichlet_sides for t in faces[s][0] for v in t})
    dirichlet = [[v, field(coords[v])] for v in fixed]
    neumann = [[*t, field.flux(faces[s][1])] for s in faces if s not in dirichlet_sides
               for t in faces[s][0]]
    return Mesh(coords, conn, dirichlet, surf_neumann=neumann, material=field.D, source=0.0)
