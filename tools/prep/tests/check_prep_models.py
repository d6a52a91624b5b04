"""poisson-prep on small Gmsh models, one feature per case.

usage: check_prep_models.py POISSON_PREP DATA_DIR WORK_DIR
Checks the written tables against the geometry of the model (which nodes lie
on which side, which elements lie in which material) rather than against
numbers copied from an earlier run.
"""

import json
import math
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from poisson_io import Failures, Folder, read_table, run_prep  # noqa: E402

PREP, DATA, WORK = sys.argv[1:4]
failures = Failures()
check = failures.check


def signed_measure(points, cell):
    p = [points[n] for n in cell[:len(points[0]) + 1]]  # the vertices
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
        # HXT spaces the inner nodes of so small a mesh a little wider than asked (1.32 h at 0.125).
        check(0.7 * size < mean < 1.4 * size, "--size %g: mean edge length %g" % (size, mean))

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

# --- groups.json names what each mapping became in the tables -------------
f, run = prep_ok("groups", "two_materials.geo", "--source", "soft=3", "--dirichlet", "left=0",
                 "--neumann", "right=2", "--diffusivity", "hard=50", "--dirichlet", "bottom=0")
if f:
    with open(os.path.join(WORK, "groups", "groups.json")) as fh:
        doc = json.load(fh)
    check((doc["format"], doc["dimension"]) == (1, 2), "groups.json: format or dimension wrong")
    groups = {g["name"]: g for g in doc["groups"]}
    # The mappings in command-line order, then "top", a boundary group given
    # no condition: insulated, listed by its nodes.
    check([g["name"] for g in doc["groups"]] == ["soft", "left", "right", "hard", "bottom", "top"],
          "groups.json: groups not in command-line order, or the insulated 'top' not after them")
    check(groups["top"]["kind"] == "insulated" and groups["top"]["value"] == 0
          and set(groups["top"]["nodes"]) == {i for i, p in enumerate(f.coordinates) if p[1] == 1.0},
          "groups.json: the insulated 'top' does not list the nodes of the top side")
    fixed = dict(f.dirichlet)
    for name, side in (("left", lambda p: p[0] == 0.0), ("bottom", lambda p: p[1] == 0.0)):
        g = groups[name]
        check(g["kind"] == "dirichlet"
              and set(g["nodes"]) == {i for i, p in enumerate(f.coordinates) if side(p)}
              and all(fixed[n] == g["value"] for n in g["nodes"]),
              "groups.json: %s nodes differ from the nodes dirichlet_bc.txt fixes on that side" % name)
    g = groups["right"]
    check(g["kind"] == "neumann" and g["table"] == "line_neumann_bc.txt"
          and sorted(g["records"]) == list(range(len(f.line_neumann)))
          and all(f.line_neumann[r][1] == g["value"] for r in g["records"]),
          "groups.json: right's records are not the rows of line_neumann_bc.txt")
    for name, column, side in (("soft", f.source, lambda x: x < 1.0), ("hard", f.material, lambda x: x > 1.0)):
        g = groups[name]
        inside = {e for e, c in enumerate(f.connectivity) if side(centroid(f, c)[0])}
        check(set(g["elements"]) == inside and all(column[e] == g["value"] for e in g["elements"]),
              "groups.json: %s elements differ from the elements on that side" % name)

f, run = prep_ok("groups3d", "cube.geo", "--dirichlet", "bottom=0", "--neumann", "top=1.5")
if f:
    with open(os.path.join(WORK, "groups3d", "groups.json")) as fh:
        top = [g for g in json.load(fh)["groups"] if g["name"] == "top"][0]
    check(top["table"] == "surf_neumann_bc.txt" and len(top["records"]) == len(f.surf_neumann),
          "groups.json: 3D Neumann records must point into surf_neumann_bc.txt")

# --- convection: one record per edge/face of each group, in its own table --
def convection_rows(case, table):
    """(nodes, h, u_inf) of each record of a convection table, [] for the single 0."""
    rows = read_table(os.path.join(WORK, case, table))
    return [] if rows == [[0.0]] else [([int(v) for v in r[:-2]], r[-2], r[-1]) for r in rows]


def convection_groups(case):
    with open(os.path.join(WORK, case, "groups.json")) as fh:
        return {g["name"]: g for g in json.load(fh)["groups"] if g["kind"] == "convection"}


f, run = prep_ok("convection", "two_materials.geo", "--dirichlet", "left=0", "--convection", "right=2.5,20",
                 "--convection", "top=0.5,-1")
if f:
    rows, groups = convection_rows("convection", "line_robin_bc.txt"), convection_groups("convection")
    check(f.general[7:] == [len(rows), 0] and convection_rows("convection", "surf_robin_bc.txt") == [],
          "convection: general.txt lines 8-9 are %s for %d edge records" % (f.general[7:], len(rows)))
    for name, side, h, u_inf, length in (("right", lambda p: p[0] == 2.0, 2.5, 20, 1.0),
                                        ("top", lambda p: p[1] == 1.0, 0.5, -1, 2.0)):
        g = groups.get(name, {})
        mine = [rows[r] for r in g.get("records", [])]
        check((g.get("h"), g.get("u_inf"), g.get("table")) == (h, u_inf, "line_robin_bc.txt")
              and mine and all(side(f.coordinates[n]) and (rh, ru) == (h, u_inf) for nodes, rh, ru in mine
                                for n in nodes),
              "convection: the records of %s are not its edges with h = %g, u_inf = %g" % (name, h, u_inf))
        covered = sum(math.dist(f.coordinates[a], f.coordinates[b]) for (a, b), _, _ in mine)
        check(abs(covered - length) < 1e-12, "convection: %s's edges cover %g, not %g" % (name, covered, length))
    check(len(rows) == sum(len(g["records"]) for g in groups.values()),
          "convection: line_robin_bc.txt holds records no group names")
    check("Convection edges " in run.stdout and "convection  right = 2.5,20" in run.stdout,
          "convection: the summary does not count the records: %r" % run.stdout)

# Without a Dirichlet group: convection anchors the solution.
f, run = prep_ok("convection3d", "cube.geo", "--convection", "top=3,1", "--neumann", "bottom=-1")
if f:
    faces = convection_rows("convection3d", "surf_robin_bc.txt")
    check(f.general[3:5] == [0, 0] and f.raw["dirichlet_bc"] == [[0.0]],
          "convection3d: a folder without Dirichlet nodes must announce none and hold the single 0")
    check(f.general[7:] == [0, len(faces)] and convection_rows("convection3d", "line_robin_bc.txt") == [],
          "convection3d: general.txt lines 8-9 are %s for %d face records" % (f.general[7:], len(faces)))
    area = sum(abs(signed_measure([p[:2] for p in f.coordinates], nodes)) / 2 for nodes, _, _ in faces)
    check(faces and all(f.coordinates[n][2] == 1.0 for nodes, _, _ in faces for n in nodes)
          and abs(area - 1.0) < 1e-12, "convection3d: the records are not the faces on z = 1 (area %g)" % area)
    check(convection_groups("convection3d")["top"]["table"] == "surf_robin_bc.txt",
          "convection3d: 3D convection records must point into surf_robin_bc.txt")

# --- quadratic elements: --order 2, or the model's Mesh.ElementOrder = 2 ----
# Straight-sided models, so every edge node must be the midpoint of the
# vertices VTK's order names: (0,1), (1,2), (2,0), then (0,3), (1,3), (2,3).
EDGES = [(0, 1), (1, 2), (2, 0), (0, 3), (1, 3), (2, 3)]


def edge_nodes_on_their_edges(f, rows):
    """Whether each row (vertices, then edge nodes) has its edge nodes at
    the midpoints of its edges."""
    for row in rows:
        k = {3: 2, 6: 3, 10: 4}[len(row)]  # vertices: an edge's 2, a triangle's 3, a tetrahedron's 4
        pairs = EDGES[:len(row) - k]
        for e, (a, b) in enumerate(pairs):
            mid = [(p + q) / 2 for p, q in zip(f.coordinates[row[a]], f.coordinates[row[b]])]
            if math.dist(mid, f.coordinates[row[k + e]]) > 1e-9:
                return False
    return True


with open(os.path.join(DATA, "two_materials.geo")) as source:
    order2 = os.path.join(WORK, "two_materials_order2.geo")
    with open(order2, "w") as copy:
        copy.write(source.read() + "Mesh.ElementOrder = 2;\n")
for case, model, args in (
        ("quadratic 2D by the model", order2, ["--dirichlet", "left=0", "--neumann", "right=2"]),
        ("quadratic 3D by --order 2", os.path.join(DATA, "cube.geo"),
         ["--order", "2", "--dirichlet", "bottom=0", "--neumann", "top=1.5"])):
    f, run = prep_ok(case.replace(" ", "_"), model, *args)
    if not f:
        continue
    records = f.line_neumann if f.dim == 2 else f.surf_neumann
    check(f.cell_type == (22 if f.dim == 2 else 24) and all(len(c) == f.cell_nodes for c in f.connectivity),
          "%s: type %d, not quadratic cells" % (case, f.cell_type))
    check(edge_nodes_on_their_edges(f, f.connectivity), "%s: an edge node is off its edge's midpoint" % case)
    check(records and edge_nodes_on_their_edges(f, [nodes for nodes, _ in records]),
          "%s: a boundary record's edge node is off its edge" % case)
    side = 0 if f.dim == 2 else 2
    check({n for n, _ in f.dirichlet} == {i for i, p in enumerate(f.coordinates) if p[side] == 0.0},
          "%s: the Dirichlet nodes are not every node (edge nodes too) of the group" % case)
    kind = "quadratic triangles" if f.dim == 2 else "quadratic tetrahedra"
    check("D, %s)" % kind in run.stdout and "| " in run.stdout and "mpirun" not in run.stdout,
          "%s: the summary does not name %s or suggest the console: %r" % (case, kind, run.stdout))
# The kept mesh is quadratic: --reuse-mesh keeps the order and refuses another.
kept = os.path.join(WORK, "quadratic_3D_by_--order_2")
again = subprocess.run([PREP, "--reuse-mesh", kept, "--dirichlet", "bottom=1"], capture_output=True, text=True)
check(again.returncode == 0 and Folder(kept).cell_type == 24,
      "--reuse-mesh of a quadratic folder: status %d, %s" % (again.returncode, again.stderr))
again = subprocess.run([PREP, "--reuse-mesh", kept, "--dirichlet", "bottom=1", "--order", "1"],
                       capture_output=True, text=True)
check(again.returncode == 1 and "--order 1" in again.stderr and "order 2" in again.stderr,
      "--reuse-mesh --order 1 of a quadratic folder: status %d, %s" % (again.returncode, again.stderr))

# --- quality: the worst element line matches the tables; slivers warned ----
f, run = prep_ok("quality", "sliver.msh", "--dirichlet", "left=0")
if f:
    m = re.search(r"worst element +(\d+), quality \(SICN\) ([0-9.e-]+), centroid \(([^,]+), ([^)]+)\)",
                  run.stdout)
    if check(m, "sliver.msh: no worst element line in %r" % run.stdout):
        element, quality = int(m.group(1)), float(m.group(2))
        at = [float(m.group(3)), float(m.group(4))]
        expected = centroid(f, f.connectivity[element])
        corners = sorted(f.coordinates[n] for n in f.connectivity[element])
        check(corners == [[0, 0], [0.5, 0.02], [1, 0]]
              and all(abs(a - b) < 1e-5 for a, b in zip(at, expected)),
              "sliver.msh: the worst element is not the flat one at its centroid")
        check(0 < quality < 0.1, "sliver.msh: quality %g of the flat triangle" % quality)
    warnings = run.stderr.splitlines()
    check(len(warnings) == 1 and "1 element with quality (SICN) below 0.1" in warnings[0],
          "sliver.msh: expected one sliver warning on standard error, got %r" % run.stderr)
f, run = prep_ok("no_sliver", "two_materials.geo", "--dirichlet", "left=0")
if f:
    check(run.stderr == "", "two_materials: standard error not empty: %r" % run.stderr)
    check(re.search(r"worst element +\d+, quality \(SICN\) 0\.[1-9]", run.stdout),
          "two_materials: no worst element line, or a poor one")

failures.exit()
