"""Curved quadratic elements from poisson-prep --order 2 converge at their
rates: Gmsh's models of a quarter pipe (2D, and 3D with insulated ends,
u = A + B ln r) and an eighth of a spherical shell (u = A + B / r), 1 <= r <= 2,
each solved on three mesh sizes by the console program.

usage: check_quadratic_convergence.py POISSON_PREP POISSON WORK_DIR

Over the three sizes the L2 error (solution.txt, integrated over the curved
elements) must fall at order 2.8 or more and the heat out of each circle
(poisson-fluxes against the exact one) at order 3 or more, with h =
(volume / elements)^(1/dim). Edge nodes left on the chords (straight
boundary facets) cost the geometry error of order 2 and fail the L2 bound;
edge nodes in Gmsh's tetrahedron order (the last two swapped) or not
following a reoriented cell give an error that does not fall at all.

On the finest 3D meshes the linear elements of the same node count (their
error interpolated in the node count between sizes h and h / 2) must have a
heat-flow error at least 20 times the quadratic one."""

import csv
import io
import math
import os
import shutil
import subprocess
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from poisson_io import run_folder, run_prep  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import poisson_results  # noqa: E402

MODELS = os.path.join(ROOT, "tests", "scripts", "data", "converge")
FLUXES = os.path.join(ROOT, "scripts", "fluxes.py")
D = 1.5
L2_ORDER, HEAT_ORDER, LINEAR_FACTOR = 2.8, 3.0, 20.0


def radial(inner, outer, basis, slope):
    """(u, heat out per circle) of u = A + B basis(r) with u = inner at r = 1
    and, outside, a value or convection (h, u_inf): D du/dn = -h (u - u_inf).
    slope(r) is basis'(r); a circle's heat out is -D du/dn times its measure."""
    rows, rhs = [[1.0, basis(1.0)]], [inner]
    if isinstance(outer, tuple):
        h, ambient = outer
        rows.append([h, h * basis(2.0) + D * slope(2.0)])
        rhs.append(h * ambient)
    else:
        rows.append([1.0, basis(2.0)])
        rhs.append(outer)
    return np.linalg.solve(np.array(rows), np.array(rhs))


def pipe(inner, outer, length):
    a, b = radial(inner, outer, math.log, lambda r: 1.0 / r)
    heat = D * b * math.pi / 2 * length  # -D (-B / r) over a quarter circle of radius r
    return (lambda p: a + b * np.log(np.hypot(p[..., 0], p[..., 1]))), {"inner": heat, "outer": -heat}


def shell(inner, outer):
    a, b = radial(inner, outer, lambda r: 1.0 / r, lambda r: -1.0 / r ** 2)
    heat = -D * b * math.pi / 2  # -D (B / r^2) over an eighth of a sphere of radius r
    return (lambda p: a + b / np.linalg.norm(p, axis=-1)), {"inner": heat, "outer": -heat}


def conditions(outer):
    c = ["--dirichlet", "inner=10"]
    return c + (["--convection", "outer=%g,%g" % outer] if isinstance(outer, tuple) else ["--dirichlet", "outer=%g" % outer])


OUTSIDE = (2.0, 1.0)
CASES = [
    ("2D pipe, Dirichlet inside, convection outside", "pipe_2d.geo", (0.2, 0.1, 0.05), OUTSIDE,
     pipe(10.0, OUTSIDE, 1.0)),
    ("2D pipe, Dirichlet on both circles", "pipe_2d.geo", (0.2, 0.1, 0.05), 2.0, pipe(10.0, 2.0, 1.0)),
    ("3D pipe, Dirichlet inside, convection outside", "pipe_3d.geo", (0.5, 0.25, 0.125), OUTSIDE,
     pipe(10.0, OUTSIDE, 0.5)),
    ("shell, Dirichlet on both spheres", "shell.geo", (0.6, 0.3, 0.15), 2.0, shell(10.0, 2.0)),
]


def l2_error(tables, values, exact):
    """sqrt of the integral of (u_h - u)^2 over the elements as the solver
    maps them, by the degree-5 rule (order 2) or the vertices' one (order 1)."""
    lam, w = poisson_results.P2_RULES[(tables.dim, True)]
    points = tables.coords[tables.elements]
    if tables.kind.order == 2:
        shape = poisson_results.p2_shape(lam)
        jac = np.einsum("gin,mnk->mgik", poisson_results.p2_derivatives(lam), points)
        det = np.abs(np.linalg.det(jac))
    else:
        shape = lam
        det = (poisson_results.element_volumes(tables.coords, tables.elements) * math.factorial(tables.dim))[:, None]
    x = np.einsum("gn,mnk->mgk", shape, points)
    squared = (values[tables.elements] @ shape.T - exact(x)) ** 2
    return math.sqrt(np.sum(det * squared @ w))


def level(programs, name, model, size, order, outer, exact, heat):
    """(h, nodes, L2 error, largest heat-flow error) of one mesh; programs:
    (poisson-prep, poisson, work folder)."""
    PREP, SOLVER, WORK = programs
    out = os.path.join(WORK, "%s_%g_p%d" % (os.path.splitext(model)[0], size, order))
    shutil.rmtree(out, ignore_errors=True)
    run = run_prep(PREP, os.path.join(MODELS, model), out, "--order", str(order), "--size", str(size),
                   "--diffusivity", "wall=%g" % D, *conditions(outer))
    if run.returncode != 0:
        raise RuntimeError("%s: poisson-prep --size %g: %s" % (name, size, run.stderr.strip()))
    solved = run_folder(SOLVER, out)
    if solved.returncode != 0:
        raise RuntimeError("%s: the solve of %s failed: %s" % (name, out, solved.stderr.strip()))
    tables = poisson_results.Tables(out, mesh_only=True)
    values = np.loadtxt(os.path.join(out, "solution.txt"))
    flows = subprocess.run([sys.executable, FLUXES, out, "--csv"], capture_output=True, text=True)
    rows = {r["group"]: float(r["heat_out"]) for r in csv.DictReader(io.StringIO(flows.stdout)) if r["group"] in heat}
    if not set(heat) <= set(rows):
        raise RuntimeError("%s: poisson-fluxes gave no heat out of %s: %s" % (name, sorted(heat), flows.stderr))
    volume = np.sum(poisson_results.element_volumes(tables.coords, tables.elements))
    h = (volume / tables.element_count) ** (1.0 / tables.dim)
    return h, tables.node_count, l2_error(tables, values, exact), max(abs(rows[g] - heat[g]) for g in heat)


def fitted_order(h, errors):
    """The slope of log error against log h, least squares."""
    return np.polyfit(np.log(h), np.log(errors), 1)[0]


def linear_heat_error(programs, case, size, nodes):
    """The heat-flow error of linear elements at `nodes` nodes, on the line in
    log-log through meshes of sizes `size` and size / 2 (which have about
    the node count of quadratic elements of size `size`), and those two
    (h, nodes, L2 error, heat-flow error)."""
    name, model, _, outer, (exact, heat) = case
    linear = [level(programs, name, model, s, 1, outer, exact, heat) for s in (size, size / 2)]
    (_, n1, _, e1), (_, n2, _, e2) = linear
    slope = (math.log(e2) - math.log(e1)) / (math.log(n2) - math.log(n1))
    return e2 * (nodes / n2) ** slope, linear


def main(argv):
    programs = tuple(argv[1:4])
    failures = 0
    for name, model, sizes, outer, (exact, heat) in CASES:
        try:
            levels = [level(programs, name, model, s, 2, outer, exact, heat) for s in sizes]
        except RuntimeError as e:
            print("FAIL %s" % e)
            failures += 1
            continue
        h, nodes, l2, flow = (list(c) for c in zip(*levels))
        p_l2, p_heat = fitted_order(h, l2), fitted_order(h, flow)
        ok = p_l2 >= L2_ORDER and p_heat >= HEAT_ORDER
        print("%s %s: nodes %s, L2 errors %s (order %.2f), heat-flow errors %s (order %.2f)"
              % ("ok  " if ok else "FAIL", name, nodes, ["%.2e" % e for e in l2], p_l2, ["%.2e" % e for e in flow],
                 p_heat))
        failures += not ok
        if not model.endswith("_2d.geo"):
            try:
                case = (name, model, sizes, outer, (exact, heat))
                at_equal_nodes = linear_heat_error(programs, case, sizes[-1], nodes[-1])[0]
            except RuntimeError as e:
                print("FAIL %s" % e)
                failures += 1
                continue
            ratio = flow[-1] / at_equal_nodes
            ok = ratio <= 1.0 / LINEAR_FACTOR
            print("%s %s: at %d nodes the quadratic heat-flow error is 1/%.0f of the linear one (%.2e against %.2e)"
                  % ("ok  " if ok else "FAIL", name, nodes[-1], 1.0 / ratio, flow[-1], at_equal_nodes))
            failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
