"""poisson-prep on small Gmsh models, one feature per case.

usage: check_prep_models.py POISSON_PREP DATA_DIR WORK_DIR
Checks the written tables against the geometry of the model (which nodes lie
on which side, which elements lie in which material) rather than against
numbers copied from an earlier run.
"""

import math
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from poisson_folder import Folder, run_prep  # noqa: E402

PREP, DATA, WORK = sys.argv[1:4]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def signed_measure(points, cell):
    p = [points[n] for n in cell]
    e = [[p[k][j] - p[0][j] for j in range(len(p[0]))] for k in range(1, len(p))]
    if len(e) == 2:
        return e[0][0] * e[1][1] - e[0][1] * e[1][0]
    return (e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1])
            - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0])
            + e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]))


def centroid(f, cell):
    return [sum(f.coordinates[n][j] for n in cell) / len(cell) for j in range(f.dim)]


def prep_ok(case, model, *args):
    out = os.path.join(WORK, case)
    shutil.rmtree(out, ignore_errors=True)
    run = run_prep(PREP, os.path.join(DATA, model), out, *args)
    if not check(run.returncode == 0, "%s: poisson-prep failed: %s" % (case, run.stderr)):
        return None, run
    f = Folder(out)
    check(f.counts_consistent(), "%s: general.txt does not match the tables" % case)
    used = {n for cell in f.connectivity for n in cell}
    check(used == set(range(len(f.coordinates))), "%s: a node row is used by no element" % case)
    check(all(signed_measure(f.coordinates, c) > 0 for c in f.connectivity),
          "%s: an element is not positively oriented" % case)
    return f, run


# --- 2D: groups, materials, Neumann edges, stray point, clockwise loop -----
f, run = prep_ok("two_materials", "two_materials.geo", "--dirichlet", "left=0",
                 "--neumann", "right=2", "--diffusivity", "soft=1", "--diffusivity", "hard=50",
                 "--source", "soft=3")
if f:
    on_left = {i for i, p in enumerate(f.coordinates) if p[0] == 0.0}
    check({n for n, _ in f.dirichlet} == on_left and all(v == 0 for _, v in f.dirichlet),
          "two_materials: Dirichlet nodes are not exactly the nodes on x = 0")
    edges = f.line_neumann
    check(all(f.coordinates[n][0] == 2.0 for nodes, _ in edges for n in nodes)
          and all(v == 2 for _, v in edges), "two_materials: a Neumann edge is not on x = 2")
    length = sum(math.dist(f.coordinates[a], f.coordinates[b]) for (a, b), _ in edges)
    check(abs(length - 1.0) < 1e-12, "two_materials: Neumann edges cover %g, not 1" % length)
    check(f.surf_neumann == [] and f.raw["surf_neumann_bc"] == [[0.0]],
          "two_materials: a 2D folder must hold no surface records")
    for cell, d, s in zip(f.connectivity, f.material, f.source):
        left = centroid(f, cell)[0] < 1.0
        if not check((d, s) == ((1.0, 3.0) if left else (50.0, 0.0)),
                     "two_materials: element at x = %g has D = %g, s = %g"
                     % (centroid(f, cell)[0], d, s)):
            break
    check("1 unused model nodes dropped" in run.stdout, "two_materials: stray point not reported")
    check("reoriented" in run.stdout, "two_materials: clockwise loop not reported as reoriented")
    check("printf '%s\\n2\\n5\\n1\\n-1\\n'" in run.stdout, "two_materials: no solve command shown")

# --- 3D: tetrahedra positive, surface records on the Neumann face ----------
f, run = prep_ok("cube", "cube.geo", "--dirichlet", "bottom=0", "--neumann", "top=1.5")
if f:
    check(f.general[5] == 0 and f.raw["line_neumann_bc"] == [[0.0]],
          "cube: a 3D folder must hold no line records")
    check({n for n, _ in f.dirichlet} == {i for i, p in enumerate(f.coordinates) if p[2] == 0.0},
          "cube: Dirichlet nodes are not exactly the nodes on z = 0")
    faces = f.surf_neumann
    check(faces and all(f.coordinates[n][2] == 1.0 for nodes, _ in faces for n in nodes)
          and all(v == 1.5 for _, v in faces), "cube: a Neumann face is not on z = 1")
    area = sum(abs(signed_measure([p[:2] for p in f.coordinates], nodes)) / 2 for nodes, _ in faces)
    check(abs(area - 1.0) < 1e-12, "cube: Neumann faces cover %g, not 1" % area)

# --- --size wins over the size the model sets (cube.geo asks for 0.5) -----
for size in (0.25, 0.125):
    out = os.path.join(WORK, "cube_size")
    shutil.rmtree(out, ignore_errors=True)
    run = run_prep(PREP, os.path.join(DATA, "cube.geo"), out, "--size", str(size),
                   "--dirichlet", "bottom=0")
    if check(run.returncode == 0, "--size %g: poisson-prep failed: %s" % (size, run.stderr)):
        g = Folder(out)
        edges = [math.dist(g.coordinates[c[a]], g.coordinates[c[b]])
                 for c in g.connectivity for a in range(4) for b in range(a + 1, 4)]
        mean = sum(edges) / len(edges)
        check(0.7 * size < mean < 1.3 * size, "--size %g: mean edge length %g" % (size, mean))

# --- .msh input in the two formats gives the mesh the .geo gives -----------
gmsh = shutil.which("gmsh")
if gmsh:
    reference = Folder(os.path.join(WORK, "two_materials"))
    for fmt, binary in (("msh22", "0"), ("msh41", "1")):
        mesh = os.path.join(WORK, "two_materials_%s.msh" % fmt)
        subprocess.run([gmsh, "-2", os.path.join(DATA, "two_materials.geo"), "-format", fmt,
                        "-bin", binary, "-o", mesh], capture_output=True, check=True)
        out = os.path.join(WORK, "from_" + fmt)
        run = run_prep(PREP, mesh, out, "--dirichlet", "left=0", "--neumann", "right=2",
                       "--diffusivity", "hard=50")
        if check(run.returncode == 0, "%s: poisson-prep failed: %s" % (fmt, run.stderr)):
            g = Folder(out)
            check((len(g.connectivity), len(g.dirichlet), len(g.line_neumann), sorted(g.material))
                  == (len(reference.connectivity), len(reference.dirichlet),
                      len(reference.line_neumann), sorted(reference.material)),
                  "%s: the mesh read back differs from the meshed .geo" % fmt)
else:
    print("gmsh command not found: .msh cases skipped")

# --- refusals: exit status 1, a message naming the cause, no folder --------
refusals = [
    ("unknown group", "two_materials.geo", ["--dirichlet", "hole=0"],
     ["hole", "'left' (dim 1)", "'soft' (dim 2)"]),
    ("conflicting Dirichlet", "two_materials.geo", ["--dirichlet", "left=0", "--dirichlet", "bottom=1"],
     ["(0, 0)", "'left'", "'bottom'"]),
    ("no Dirichlet", "two_materials.geo", ["--neumann", "right=1"], ["no Dirichlet node"]),
    ("2D model off z = 0", "lifted.geo", ["--dirichlet", "edge=0"], ["z = 0"]),
    ("missing model", "absent.geo", ["--dirichlet", "left=0"], ["no such file"]),
    ("nothing to mesh in 2D or 3D", "curve_only.geo", ["--dirichlet", "wire=0"],
     ["no surface or volume"]),
]
for case, model, args, fragments in refusals:
    out = os.path.join(WORK, "refused")
    shutil.rmtree(out, ignore_errors=True)
    run = run_prep(PREP, os.path.join(DATA, model), out, *args)
    check(run.returncode == 1, "%s: exit status %d, expected 1" % (case, run.returncode))
    check(not os.path.exists(out), "%s: a folder was written" % case)
    for frag in fragments:
        check(frag in run.stderr, "%s: message %r lacks %r" % (case, run.stderr.strip(), frag))

for message in failures:
    print("FAIL:", message)
print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
