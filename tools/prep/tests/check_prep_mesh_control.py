"""poisson-prep's mesh control, and its tables against Gmsh's own mesh.

usage: check_prep_mesh_control.py POISSON_PREP DATA_DIR WORK_DIR
--size-in refines a thin layer alone (measured on the written tables),
--setnumber reaches a model variable, --split splits every element (the
coarse mesh's nodes kept, the new ones of a circle on it), and the tables of a .msh that Gmsh
wrote hold the same nodes, elements and boundary group records as the file
(read here with a small MSH 2.2 reader, independent of poisson-prep).
"""

import math
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from poisson_io import Failures, Folder, run_prep  # noqa: E402

PREP, DATA, WORK = sys.argv[1:4]
os.makedirs(WORK, exist_ok=True)
failures = Failures()
check = failures.check


def prep(case, model, *args):
    out = os.path.join(WORK, case)
    shutil.rmtree(out, ignore_errors=True)
    run = run_prep(PREP, os.path.join(DATA, model), out, *args)
    if not check(run.returncode == 0, "%s: poisson-prep failed: %s" % (case, run.stderr)):
        return None
    return Folder(out)


def mean_edges(f, inside):
    """Mean edge length of the elements whose centroid is inside(c), and of the others."""
    sums = {True: [0.0, 0], False: [0.0, 0]}
    for cell in f.connectivity:
        c = [sum(f.coordinates[n][j] for n in cell) / len(cell) for j in range(f.dim)]
        s = sums[bool(inside(c))]
        for a in range(len(cell)):
            for b in range(a + 1, len(cell)):
                s[0] += math.dist(f.coordinates[cell[a]], f.coordinates[cell[b]])
                s[1] += 1
    return [sums[k][0] / sums[k][1] if sums[k][1] else float("nan") for k in (True, False)]


# --- --size-in: the layer fine, the rest beyond the band as without it -------
# (case, model, Dirichlet group, coordinate across the layer, coarse size, layer size)
for case, model, bottom, axis, coarse, fine in [
    ("layer 2D", "layer.geo", "bottom", 1, 0.1, 0.01),
    ("slab 3D", "slab.geo", "bottom", 2, 0.25, 0.04),
]:
    in_layer = lambda c: 0.45 < c[axis] < 0.55  # noqa: E731
    # One coarse element of band: beyond 0.1 + coarse from the layer's
    # middle the sizes are the bulk's.
    far = lambda c: abs(c[axis] - 0.5) > 0.05 + coarse + 0.05  # noqa: E731
    plain = prep(case.replace(" ", "_") + "_plain", model, "--dirichlet", bottom + "=0", "--size", str(coarse))
    refined = prep(case.replace(" ", "_") + "_refined", model, "--dirichlet", bottom + "=0",
                   "--size", str(coarse), "--size-in", "layer=%g" % fine, "--size-band", str(coarse))
    if plain and refined:
        inside, _ = mean_edges(refined, in_layer)
        far_refined, _ = mean_edges(refined, far)
        far_plain, _ = mean_edges(plain, far)
        check(inside < 2 * fine, "%s: mean edge %.3g inside the layer, asked for %g" % (case, inside, fine))
        check(far_refined > 0.7 * far_plain,
              "%s: the bulk beyond the band was refined too: mean edge %.3g, %.3g without --size-in"
              % (case, far_refined, far_plain))

# --- --size-in in 3D stays local: two thin skins refined, the core between
# them is not (its faces on both sides are fine, and sizes carried in from
# them filled it with fine elements); the node estimate printed before
# meshing is the right order.
out = os.path.join(WORK, "sandwich")
shutil.rmtree(out, ignore_errors=True)
run = run_prep(PREP, os.path.join(DATA, "sandwich.geo"), out, "--dirichlet", "inner=0", "--size-in", "skin=0.004")
if check(run.returncode == 0, "sandwich: poisson-prep failed: %s" % run.stderr):
    f = Folder(out)
    in_core = lambda c: 0.012 < c[2] < 0.028  # noqa: E731
    core, _ = mean_edges(f, in_core)
    nodes = len(f.coordinates)
    check(core > 2.5 * 0.004, "sandwich: mean edge %.3g in the core's middle, as fine as the skins" % core)
    expected = [line for line in run.stderr.splitlines() if "nodes expected" in line]
    if check(len(expected) == 1, "sandwich: no node estimate before meshing: %r" % run.stderr):
        estimate = float(expected[0].split("about ")[1].split()[0])
        check(nodes / 2.5 < estimate < nodes * 2.5, "sandwich: %d nodes, estimated %g" % (nodes, estimate))

# --- --setnumber sets the model's lc before the model is read ----------------
coarse = prep("lc_default", "layer.geo", "--dirichlet", "bottom=0")
fine = prep("lc_set", "layer.geo", "--dirichlet", "bottom=0", "--setnumber", "lc=0.05")
if coarse and fine:
    ratio = len(fine.connectivity) / len(coarse.connectivity)
    check(ratio > 8, "--setnumber lc=0.05: %d elements against %d with lc = 0.2; the model kept its lc"
          % (len(fine.connectivity), len(coarse.connectivity)))


# --- the tables of a Gmsh mesh: same topology as the file ---------------------
def read_msh22(path):
    """Nodes {tag: (x, y, z)} and, per physical name, the elements' node tag lists."""
    with open(path) as fh:
        lines = [line.split() for line in fh]
    k = 0
    names, nodes, groups = {}, {}, {}
    while k < len(lines):
        head = lines[k][0] if lines[k] else ""
        if head == "$PhysicalNames":
            for row in lines[k + 2:k + 2 + int(lines[k + 1][0])]:
                names[int(row[1])] = " ".join(row[2:]).strip('"')
        elif head == "$Nodes":
            for row in lines[k + 2:k + 2 + int(lines[k + 1][0])]:
                nodes[int(row[0])] = tuple(float(v) for v in row[1:4])
        elif head == "$Elements":
            for row in lines[k + 2:k + 2 + int(lines[k + 1][0])]:
                ntags = int(row[2])
                physical = int(row[3])
                groups.setdefault(names.get(physical, str(physical)), []).append(
                    [int(v) for v in row[3 + ntags:]])
        k += 1
    return nodes, groups


def as_points(f, ids):
    return frozenset(tuple(f.coordinates[n]) for n in ids)


gmsh = shutil.which("gmsh")
if gmsh is None:
    print("note: no gmsh program on PATH, the comparison with Gmsh's own mesh is skipped")
else:
    # (case, model, dimension, domain group given a diffusivity)
    for case, model, dim, domain in [("msh 2D", "layer.geo", 2, "bulk"), ("msh 3D", "slab.geo", 3, "layer")]:
        msh = os.path.join(WORK, case.replace(" ", "_") + ".msh")
        made = subprocess.run([gmsh, os.path.join(DATA, model), "-%d" % dim, "-format", "msh22",
                               "-setnumber", "Mesh.MeshSizeMax", "0.1", "-o", msh],
                              capture_output=True, text=True)
        if not check(made.returncode == 0, "%s: gmsh failed: %s" % (case, made.stdout + made.stderr)):
            continue
        nodes, groups = read_msh22(msh)
        f = prep(case.replace(" ", "_"), msh, "--dirichlet", "bottom=0", "--neumann", "top=1",
                 "--diffusivity", domain + "=2")
        if not f:
            continue
        nodes = {tag: p[:dim] for tag, p in nodes.items()}  # a 2D folder has x and y only
        mesh = lambda cells: {frozenset(nodes[n] for n in c) for c in cells}  # noqa: E731
        cells = groups["bulk"] + groups["layer"]
        used = {n for cell in cells for n in cell}
        records = f.line_neumann if dim == 2 else f.surf_neumann
        check(len(f.coordinates) == len(used) and len(f.connectivity) == len(cells),
              "%s: %d nodes, %d elements written; the mesh has %d and %d"
              % (case, len(f.coordinates), len(f.connectivity), len(used), len(cells)))
        check({as_points(f, c) for c in f.connectivity} == mesh(cells),
              "%s: the written elements are not the mesh's elements" % case)
        check(as_points(f, [n for n, _ in f.dirichlet]) == frozenset(nodes[n] for c in groups["bottom"] for n in c),
              "%s: Dirichlet nodes differ from the nodes of 'bottom'" % case)
        check(len(records) == len(groups["top"]) and {as_points(f, r) for r, _ in records} == mesh(groups["top"]),
              "%s: Neumann records differ from the facets of 'top'" % case)
        check({as_points(f, c) for c, v in zip(f.connectivity, f.material) if v == 2} == mesh(groups[domain]),
              "%s: the elements given %s's diffusivity differ from the group's" % (case, domain))


# --- --reuse-mesh: new conditions and materials on the kept mesh ------------
def files_of(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in os.listdir(folder)
            if name != "mesh.msh"}


first = ["--dirichlet", "bottom=0", "--convection", "top=10,20", "--diffusivity", "layer=2"]
kept = os.path.join(WORK, "kept")
if prep("kept", "layer.geo", *first):
    before = files_of(kept)
    again = subprocess.run([PREP, "--reuse-mesh", kept, *first], capture_output=True, text=True)
    check(again.returncode == 0 and files_of(kept) == before,
          "--reuse-mesh, same options: status %d, %s; files changed: %s" % (
              again.returncode, again.stderr,
              sorted(n for n in before if files_of(kept).get(n) != before[n])))
    with open(os.path.join(kept, "results.vtk"), "w") as fh:
        fh.write("old\n")
    changed = subprocess.run([PREP, "--reuse-mesh", kept, "--dirichlet", "bottom=0", "--convection", "top=30,20",
                              "--diffusivity", "layer=5"], capture_output=True, text=True)
    if check(changed.returncode == 0, "--reuse-mesh, new values: %s" % changed.stderr):
        after = files_of(kept)
        for name in ("coordinates.txt", "connectivity.txt", "dirichlet_bc.txt", "general.txt"):
            check(after[name] == before[name], "--reuse-mesh: %s changed, the mesh was not reused" % name)
        robin = [line.split() for line in after["line_robin_bc.txt"].decode().splitlines()]
        check(robin and all(r[2] == "30" for r in robin), "--reuse-mesh: line_robin_bc.txt h is not 30: %r" % robin)
        materials = sorted(set(after["material.txt"].decode().split()))
        check(materials == ["1", "5"], "--reuse-mesh: material.txt holds %r, expected 1 and 5" % materials)
        check('"h": 30.0' in after["groups.json"].decode(), "--reuse-mesh: groups.json keeps the old h")
        check("results.vtk" not in after, "--reuse-mesh: the old results stayed")

# --- --split: nested meshes, the new boundary nodes on the model's circles ---
annulus = ["--dirichlet", "inner=1", "--convection", "outer=2,0"]
coarse = prep("split_0", "quarter_annulus.geo", *annulus)
for splits in (1, 2):
    fine = prep("split_%d" % splits, "quarter_annulus.geo", *annulus, "--split", str(splits))
    if not (coarse and fine):
        continue
    check(len(fine.connectivity) == 4 ** splits * len(coarse.connectivity),
          "--split %d: %d triangles from %d" % (splits, len(fine.connectivity), len(coarse.connectivity)))
    points = {tuple(round(c, 12) for c in xyz) for xyz in fine.coordinates}
    lost = [xyz for xyz in coarse.coordinates if tuple(round(c, 12) for c in xyz) not in points]
    check(not lost, "--split %d: not nested, coarse nodes missing: %s" % (splits, lost[:3]))
    radii = [math.hypot(*fine.coordinates[n][:2]) for n, _ in fine.dirichlet]
    check(len(fine.dirichlet) == 2 ** splits * (len(coarse.dirichlet) - 1) + 1 and
          max(abs(r - 1) for r in radii) < 1e-12,
          "--split %d: %d inner nodes (from %d), radii %g to %g" % (splits, len(fine.dirichlet), len(coarse.dirichlet),
                                                                   min(radii), max(radii)))
refused = subprocess.run([PREP, os.path.join(DATA, "sliver.msh"), os.path.join(WORK, "split_msh"), "--split", "1"],
                         capture_output=True, text=True)
check(refused.returncode != 0 and "--split applies to a .geo model" in refused.stderr,
      "--split on a .msh: status %d, %r" % (refused.returncode, refused.stderr))

failures.exit()
