#!/usr/bin/python3
"""Verified convergence of the solver on a manufactured smooth problem.

On the unit square (2D) and the unit cube (3D), meshed by Gmsh through
poisson-prep at a sequence of element sizes, the exact solution

    2D: u = exp(0.8 x) sin(1.7 y + 0.3) + x y
    3D: u = exp(0.8 x) sin(1.7 y + 0.3) cos(0.9 z + 0.2) + x y z

with diffusivity D = 2 fixes the data: Dirichlet values u at the nodes of the
faces x = 0, y = 0 (and z = 0), outward flux D grad(u).n at the midpoint of
every edge or face on x = 1, y = 1 (and z = 1), and the source -D lap(u) at
every element centroid. The solver's nodal values are compared with u:
max-norm and lumped L2 errors, rates between successive meshes and the
least-squares slope of log(L2 error) against log(h), h being the mean edge
length. Linear elements give slope 2; the run fails below 1.9.

usage: /usr/bin/python3 bench/convergence.py [--quick] [--dims 2,3]
       [--prep build/poisson-prep] [--solver build/poisson] [--work bench/work]
--quick solves one coarse pair per dimension and only asks for a rate of at
least 1.5 there: enough to catch a sign or scaling fault, fast enough for CI.
"""

import argparse
import math
import os
import shutil
import sys

import numpy as np

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from poisson_io import Folder, run_prep, solve  # noqa: E402

D = 2.0
SIZES = {2: [0.2, 0.1, 0.05, 0.025, 0.0125], 3: [0.2, 0.14, 0.1, 0.07, 0.05]}
QUICK_SIZES = {2: [0.2, 0.1], 3: [0.4, 0.2]}
FULL_SLOPE, QUICK_RATE = 1.9, 1.5

# Unit square and cube; "fixed" carries the Dirichlet faces, "flux" the rest.
MODELS = {
    2: """Point(1) = {0, 0, 0}; Point(2) = {1, 0, 0}; Point(3) = {1, 1, 0}; Point(4) = {0, 1, 0};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};
Physical Curve("fixed") = {1, 4};
Physical Curve("flux") = {2, 3};
Physical Surface("domain") = {1};
""",
    3: """SetFactory("OpenCASCADE");
Box(1) = {0, 0, 0, 1, 1, 1};
Physical Surface("fixed") = {1, 3, 5};
Physical Surface("flux") = {2, 4, 6};
Physical Volume("domain") = {1};
""",
}


def exact(p):
    """u, grad u and laplacian of u at the points p (n x dim)."""
    x, y = p[:, 0], p[:, 1]
    e, s, c = np.exp(0.8 * x), np.sin(1.7 * y + 0.3), np.cos(1.7 * y + 0.3)
    if p.shape[1] == 2:
        u = e * s + x * y
        grad = np.stack([0.8 * e * s + y, 1.7 * e * c + x], axis=1)
        lap = (0.64 - 2.89) * e * s
        return u, grad, lap
    z = p[:, 2]
    cz, sz = np.cos(0.9 * z + 0.2), np.sin(0.9 * z + 0.2)
    u = e * s * cz + x * y * z
    grad = np.stack([0.8 * e * s * cz + y * z, 1.7 * e * c * cz + x * z,
                     -0.9 * e * s * sz + x * y], axis=1)
    lap = (0.64 - 2.89 - 0.81) * e * s * cz
    return u, grad, lap


def outward_normals(points, cells, facets):
    """Unit normals of boundary facets, pointing away from the cell that
    holds each facet (found by the facet's sorted node ids)."""
    dim = points.shape[1]
    owner = {}
    for cell in cells:
        for skip in range(dim + 1):
            owner[tuple(sorted(np.delete(cell, skip)))] = cell
    normals = []
    for f in facets:
        cell = owner[tuple(sorted(f))]
        a = points[f]
        if dim == 2:
            t = a[1] - a[0]
            n = np.array([t[1], -t[0]])
        else:
            n = np.cross(a[1] - a[0], a[2] - a[0])
        inside = points[[v for v in cell if v not in f][0]]
        if np.dot(inside - a[0], n) > 0:
            n = -n
        normals.append(n / np.linalg.norm(n))
    return np.array(normals)


def cell_measures(points, cells):
    dim = points.shape[1]
    edges = points[cells[:, 1:]] - points[cells[:, :1]]
    return np.abs(np.linalg.det(edges)) / math.factorial(dim)


def mean_edge_length(points, cells):
    k = cells.shape[1]
    lengths = [np.linalg.norm(points[cells[:, a]] - points[cells[:, b]], axis=1)
               for a in range(k) for b in range(a + 1, k)]
    return float(np.mean(lengths))


def run_case(args, dim, size):
    """Prepares, solves and measures one mesh; returns a row of the table."""
    folder = os.path.join(args.work, "%dd_h%g" % (dim, size))
    model = os.path.join(args.work, "unit_%dd.geo" % dim)
    with open(model, "w") as f:
        f.write(MODELS[dim])
    shutil.rmtree(folder, ignore_errors=True)
    run = run_prep(args.prep, model, folder, "--size", repr(size), "--dirichlet", "fixed=0",
                   "--neumann", "flux=0", "--default-diffusivity", repr(D))
    if run.returncode != 0:
        sys.exit("poisson-prep failed on %s:\n%s" % (model, run.stderr))
    t = Folder(folder)
    points = np.array(t.coordinates)
    cells = np.array(t.connectivity)

    # Replace the placeholder values by the exact data.
    fixed_nodes = np.array([n for n, _ in t.dirichlet])
    records = t.line_neumann if dim == 2 else t.surf_neumann
    facets = np.array([nodes for nodes, _ in records])
    midpoints = points[facets].mean(axis=1)
    flux = D * np.einsum("ij,ij->i", exact(midpoints)[1], outward_normals(points, cells, facets))
    source = -D * exact(points[cells].mean(axis=1))[2]
    values = {"line_neumann" if dim == 2 else "surf_neumann": list(map(float, flux))}
    t.write_values(dirichlet=list(map(float, exact(points[fixed_nodes])[0])),
                   source=list(map(float, source)), **values)

    uh = np.array(solve(args.solver, folder).values)
    err = uh - exact(points)[0]
    lumped = np.zeros(len(points))
    np.add.at(lumped, cells.ravel(), np.repeat(cell_measures(points, cells) / (dim + 1), dim + 1))
    return {"dim": dim, "size": size, "nodes": len(points), "elements": len(cells),
            "h": mean_edge_length(points, cells), "max": float(np.abs(err).max()),
            "l2": float(math.sqrt(np.sum(lumped * err * err)))}


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--quick", action="store_true", help="one coarse pair per dimension (CI)")
    p.add_argument("--dims", default="2,3", help="dimensions to run, e.g. 2 or 2,3")
    p.add_argument("--prep", default=os.path.join(REPO, "build", "poisson-prep"))
    p.add_argument("--solver", default=os.path.join(REPO, "build", "poisson"))
    p.add_argument("--work", default=os.path.join(REPO, "bench", "work"))
    args = p.parse_args()
    os.makedirs(args.work, exist_ok=True)
    args.work = os.path.abspath(args.work)
    sizes = QUICK_SIZES if args.quick else SIZES

    failed = False
    print("| dim | size | nodes | elements | h (mean edge) | max error | L2 error "
          "| rate max | rate L2 |")
    print("|---|---|---|---|---|---|---|---|---|")
    slopes = {}
    for dim in (int(d) for d in args.dims.split(",")):
        rows = [run_case(args, dim, s) for s in sizes[dim]]
        for k, r in enumerate(rows):
            rates = ["", ""]
            if k:
                q = math.log(rows[k - 1]["h"] / r["h"])
                rates = ["%.2f" % (math.log(rows[k - 1][e] / r[e]) / q) for e in ("max", "l2")]
            print("| %dD | %g | %d | %d | %.4f | %.3e | %.3e | %s | %s |"
                  % (dim, r["size"], r["nodes"], r["elements"], r["h"], r["max"], r["l2"], *rates))
        slope = float(np.polyfit(np.log([r["h"] for r in rows]), np.log([r["l2"] for r in rows]), 1)[0])
        slopes[dim] = slope
        failed |= slope < (QUICK_RATE if args.quick else FULL_SLOPE)
    print()
    for dim, slope in slopes.items():
        need = QUICK_RATE if args.quick else FULL_SLOPE
        print("%dD: least-squares slope of log(L2 error) vs log(h) = %.3f (required >= %.1f) %s"
              % (dim, slope, need, "ok" if slope >= need else "FAILED"))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
