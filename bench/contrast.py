#!/usr/bin/python3
"""How far each solver's answer drifts from the exact factorisation as the
diffusivity contrast grows, while every solve still passes its residual check.

A layered square (bands of two cell rows or columns, D = 1 and D = C in
turn, see layered_square) is solved at contrasts C = 1e2 .. 1e16 by each
console solver with both Dirichlet methods, and by
poisson-mpi (CG with multigrid, CG with Jacobi, MUMPS's LU) when it is built. The
error of a solve is max|u - u*| / max|u*| against the discrete system's
solution u* computed to 60 digits (exact_solution): at high contrasts the
factorisations are off too, so LDLT is no reference. The console solves go through
bench/solution_dump (the console program's pipeline, 17 digits a value:
results.vtk keeps 6, too few for the 1e-6 this measures against).

usage: /usr/bin/python3 bench/contrast.py [--build build] [--ranks 2]
       [--cells 16] [--work bench/work/contrast]
Prints a Markdown table per case; bench/CONTRAST.md holds one run.
"""

import argparse
import decimal
import math
import os
import shutil
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from poisson_io import folder_tables, write_folder  # noqa: E402
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
from poisson_run import square_boundary_edges, square_mesh  # noqa: E402

EXPONENTS = range(2, 17)
SOLVERS = {1: "CG lower", 2: "CG upper", 3: "BiCGSTAB", 4: "LSCG", 5: "LDLT", 6: "LLT"}
MPI_SOLVERS = {"CG + GAMG": ["-pc_type", "gamg"], "CG + Jacobi": ["-pc_type", "jacobi"],
               "MUMPS LU": ["-ksp_type", "preonly", "-pc_type", "lu", "-pc_factor_mat_solver_type", "mumps"]}
ACCURATE = 1e-6


def layered_square(n, contrast, across):
    """n x n cells on the unit square, source 1, in bands of two cell rows
    (along) or columns (across) alternating D = 1 and D = contrast. Along:
    u = 0 on the left side, 1 on the right, so every band carries flux end
    to end. Across: the first band has D = contrast and holds u = 1 on the
    left side, the only prescribed side; the heat of the bands behind it
    flows out through it. There the solution's error in the low bands
    barely shows in the residual, which the high band's loads dominate."""
    coords, conn = square_mesh(n, n)
    sides, _ = square_boundary_edges(n, n)
    nodes = lambda side: sorted({v for e in sides[side] for v in e})
    # Two triangles per cell, cells row by row: element e lies in cell row
    # e // (2 n) and cell column (e % (2 n)) // 2.
    band = lambda e: ((e % (2 * n)) // 2 if across else e // (2 * n)) // 2
    if across:
        material = [1.0 if band(e) % 2 else contrast for e in range(len(conn))]
        dirichlet = [[v, 1.0] for v in nodes("left")]
    else:
        material = [contrast if band(e) % 2 else 1.0 for e in range(len(conn))]
        dirichlet = [[v, 0.0] for v in nodes("left")] + [[v, 1.0] for v in nodes("right")]
    return folder_tables(coords, conn, dirichlet, material=material, source=1.0)


def exact_solution(tables):
    """The discrete system's own solution to far more digits than double
    holds: the triangles' matrices and loads in 60-digit decimals (the mesh
    is dyadic, so they are the program's to the last bit but the loads' 1/3),
    the prescribed nodes eliminated, then banded Gaussian elimination. The
    factorisations are not exact here either (see CONTRAST.md)."""
    decimal.getcontext().prec = 60
    dec = lambda v: decimal.Decimal(float(v))
    xy = [[dec(a), dec(b)] for a, b in tables["coordinates"]]
    prescribed = {int(n): dec(v) for n, v in tables["dirichlet_bc"]}
    free = [i for i in range(len(xy)) if i not in prescribed]
    row_of = {node: r for r, node in enumerate(free)}
    size = len(free)
    K = [dict() for _ in range(size)]
    f = [decimal.Decimal(0)] * size
    for nodes, D, source in zip(tables["connectivity"], tables["material"], tables["source"]):
        p = [xy[int(n)] for n in nodes]
        b = [p[(i + 1) % 3][1] - p[(i + 2) % 3][1] for i in range(3)]
        c = [p[(i + 2) % 3][0] - p[(i + 1) % 3][0] for i in range(3)]
        area = (b[0] * c[1] - b[1] * c[0]) / 2
        for i in range(3):
            r = row_of.get(int(nodes[i]))
            if r is None:
                continue
            f[r] += dec(source) * area / 3
            for j in range(3):
                k = dec(D) * (b[i] * b[j] + c[i] * c[j]) / (4 * area)
                col = int(nodes[j])
                if col in prescribed:
                    f[r] -= k * prescribed[col]
                else:
                    K[r][row_of[col]] = K[r].get(row_of[col], 0) + k
    band = max(abs(r - col) for r in range(size) for col in K[r])
    for r in range(size):  # symmetric positive definite: no pivoting
        for below in range(r + 1, min(size, r + band + 1)):
            factor = K[below].get(r, 0) / K[r][r]
            if factor:
                for col, value in K[r].items():
                    if col >= r:
                        K[below][col] = K[below].get(col, 0) - factor * value
                f[below] -= factor * f[r]
    u = [decimal.Decimal(0)] * size
    for r in reversed(range(size)):
        u[r] = (f[r] - sum(value * u[col] for col, value in K[r].items() if col > r)) / K[r][r]
    values = [float(prescribed[i]) if i in prescribed else 0.0 for i in range(len(xy))]
    for r, node in enumerate(free):
        values[node] = float(u[r])
    return values


def dumped_solution(dump, folder, method, solver):
    """Nodal values and whether the solve passed the program's own check
    (None when the pipeline refused the input)."""
    done = subprocess.run([dump, folder, str(method), str(solver)], capture_output=True, text=True)
    values = [float(v) for v in done.stdout.split()]
    return (values or None), done.returncode == 0, done.stderr.strip().splitlines()


def mpi_solution(mpi, ranks, folder, options):
    path = os.path.join(folder, "mpi_solution.txt")
    env = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
    done = subprocess.run(["mpirun", "--oversubscribe", "-np", str(ranks), mpi, folder, "-poisson_dump_solution",
                           path, *options], capture_output=True, text=True, env=env)
    if not os.path.exists(path):
        return None, False
    with open(path) as f:
        return [float(v) for v in f.read().split()], done.returncode == 0


def relative_error(values, reference):
    if values is None or len(values) != len(reference) or not all(map(math.isfinite, values)):
        return math.inf
    return max(abs(a - b) for a, b in zip(values, reference)) / max(abs(b) for b in reference)


def cell(error, passed):
    text = "inf" if math.isinf(error) else "%.1e" % error
    return text if passed else text + " (refused)"


def first_inaccurate(errors):
    """The exponent of the first contrast at which a solve passed its check
    but is off by more than ACCURATE, or None."""
    return next((k for k in EXPONENTS if errors[k][1] and errors[k][0] > ACCURATE), None)


def measure(args, layout, across, columns, mpi_columns, dump, mpi):
    """column -> exponent -> (error, passed) for one layout."""
    errors = {}
    for k in EXPONENTS:
        tables = layered_square(args.cells, 10.0 ** k, across)
        folder = write_folder(os.path.join(args.work, "%s_%d" % (layout, k)), tables)
        reference = exact_solution(tables)
        for method, solver in columns:
            values, passed, _ = dumped_solution(dump, folder, method, solver)
            errors.setdefault((method, solver), {})[k] = (relative_error(values, reference), passed)
        for name in mpi_columns:
            values, passed = mpi_solution(mpi, args.ranks, folder, MPI_SOLVERS[name])
            errors.setdefault(name, {})[k] = (relative_error(values, reference), passed)
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(REPO, "build"))
    parser.add_argument("--ranks", type=int, default=2)
    parser.add_argument("--cells", type=int, default=16)
    parser.add_argument("--work", default=os.path.join(REPO, "bench", "work", "contrast"))
    args = parser.parse_args()
    dump = os.path.join(args.build, "bench", "solution_dump")
    mpi = os.path.join(args.build, "poisson-mpi")
    columns = [(m, s) for m in (2, 1) for s in SOLVERS]
    mpi_columns = list(MPI_SOLVERS) if os.path.exists(mpi) else []
    every = columns + mpi_columns
    shutil.rmtree(args.work, ignore_errors=True)

    def title(c):
        if isinstance(c, tuple):
            return "%s, %s" % (SOLVERS[c[1]], "rows" if c[0] == 2 else "Lagrange")
        return "%s, %d ranks" % (c, args.ranks)

    first = {}
    for layout, across in (("along", False), ("across", True)):
        errors = measure(args, layout, across, columns, mpi_columns, dump, mpi)
        print("### Bands %s the flow, %d x %d cells\n" % (layout, args.cells, args.cells))
        print("| contrast | " + " | ".join(title(c) for c in every) + " |")
        print("|---" * (len(every) + 1) + "|")
        for k in EXPONENTS:
            print("| 1e%d | " % k + " | ".join(cell(*errors[c][k]) for c in every) + " |")
        print()
        for c in every:
            k = first_inaccurate(errors[c])
            if k is not None:
                first[c] = min(first.get(c, k), k)
    print("First contrast at which a solve passed its check off by more than %.0e (either layout):\n" % ACCURATE)
    for c in every:
        print("- %s: %s" % (title(c), "1e%d" % first[c] if c in first else "none up to 1e%d" % EXPONENTS[-1]))


if __name__ == "__main__":
    main()
