"""scripts/probe.py against values known by hand.

usage: check_probe.py PROBE_SCRIPT POISSON WORK_DIR
Linear elements reproduce a linear field exactly, so on a box held at
u = a + g.x on its whole boundary the solver's solution is that field, and
the probe's P1 interpolation must give it at any point and along any line:
to 1e-9 from a 17-digit solution.txt, to results.vtk's 6 digits when
solution.txt is passed over (each reason in a table of cases). A point off
an L-shaped mesh (inside its bounding box, or just past an edge) is
reported as outside, not extrapolated. Region statistics of a constant
field are that constant, and on a graded cube (node mean of x off 0.5)
the volume-weighted mean of u = x is 0.5. Then commands and folders that
must be refused, each with one line on standard error.
"""

import csv
import importlib.util
import io
import json
import os
import shutil
import subprocess
import sys
import time

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import poisson_io  # noqa: E402
from box_folder import box_mesh, write_folder  # noqa: E402

PROBE, SOLVER, WORK = sys.argv[1:4]
failures = poisson_io.Failures()
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
# Digits past the sixth in every value, so 6-digit results.vtk values
# cannot pass for the 17-digit ones.
GRADIENT = {2: np.array([0.123456789, -0.987654321]), 3: np.array([0.123456789, -0.987654321, 0.555555551])}
OFFSET = 1.0 / 3.0


def probe(*args):
    """(status, stdout, stderr lines) of the probe script."""
    done = subprocess.run([sys.executable, PROBE, *map(str, args)], capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout, [line for line in done.stderr.splitlines() if line.strip()]


def blocks(out):
    """The CSV blocks of the probe's standard output, each a list of dicts."""
    return [list(csv.DictReader(io.StringIO(text))) for text in out.split("\n\n") if text.strip()]


def exact(points):
    return OFFSET + points @ GRADIENT[points.shape[1]]


def write_solution(folder, values, later=0.0):
    """FOLDER/solution.txt with 17 digits, stamped `later` seconds after now."""
    path = os.path.join(folder, "solution.txt")
    with open(path, "w") as f:
        f.write("".join("%.17g\n" % v for v in values))
    stamp = time.time() + later
    os.utime(path, (stamp, stamp))


def stamp(path, later):
    """Sets path's times `later` seconds after now."""
    when = time.time() + later
    os.utime(path, (when, when))


def just_before_results(folder):
    """Stamps solution.txt a nanosecond before results.vtk (after the tables)."""
    ns = os.stat(os.path.join(folder, "results.vtk")).st_mtime_ns - 1
    os.utime(os.path.join(folder, "solution.txt"), ns=(ns, ns))


def solved_box(name, lengths, cells, stamped=False, method=2, solver=5):
    """A box held at the exact field on its whole boundary, solved by the
    console program (results.vtk, 6 digits); returns folder and nodes.
    Unless stamped, without the solver's results.stamp: a folder whose
    solution.txt is placed by hand, judged by the file times."""
    folder = os.path.join(WORK, name)
    coords, elements, sides = box_mesh(lengths, cells)
    u = exact(coords)
    boundary = np.unique(np.concatenate([s.ravel() for s in sides.values()]))
    write_folder(folder, coords, elements, 1.0, 0.0, [(n, u[n]) for n in boundary])
    poisson_io.run_folder(SOLVER, folder, method=method, solver=solver)
    if not stamped:
        os.remove(os.path.join(folder, "results.stamp"))
    return folder, coords


def value_errors(rows, dim):
    """Largest |u - exact| over rows (dicts with x, y[, z], u) and the rows
    reported as outside."""
    points = np.array([[float(r[a]) for a in "xyz"[:dim]] for r in rows])
    inside = np.array([r["u"] != "outside" for r in rows])
    got = np.array([float(r["u"]) if k else np.nan for r, k in zip(rows, inside)])
    err = np.abs(got[inside] - exact(points[inside])).max() if inside.any() else 0.0
    return err, [int(r.get("point", r.get("sample"))) for r, k in zip(rows, inside) if not k]


# ------------------------------------------------ exact linear field, 2D and 3D

rng = np.random.default_rng(7)
for dim, lengths, cells in ((2, (2.0, 1.0), (6, 4)), (3, (1.0, 2.0, 1.0), (3, 4, 3))):
    label = "%dD linear field" % dim
    try:
        folder, coords = solved_box("linear%d" % dim, lengths, cells)
    except RuntimeError as e:
        failures.append("%s: %s" % (label, e))
        continue
    box = np.array(lengths)
    # Random points, the corners, an edge's midpoint and nodes themselves.
    points = np.concatenate([rng.random((40, dim)) * box, np.array(np.meshgrid(*[[0, l] for l in lengths]))
                            .reshape(dim, -1).T, [box / 2 * np.eye(dim)[0]], coords[:3]])
    line = "%s:%s" % (",".join("0.01" for _ in lengths), ",".join(repr(0.99 * l) for l in lengths))
    at = [a for p in points for a in ("--at", ",".join(repr(float(c)) for c in p))]

    def check(label, rounding, note):
        status, out, err = probe(folder, *at, "--line", line, "--samples", 33)
        if not failures.check(status == 0, "%s: status %d, %s" % (label, status, err)):
            return
        got_points, got_line = blocks(out)
        for what, rows, count in (("points", got_points, len(points)), ("line", got_line, 33)):
            worst, outside = value_errors(rows, dim)
            failures.check(len(rows) == count and not outside, "%s %s: %d rows, outside %s"
                           % (label, what, len(rows), outside))
            failures.check(worst <= rounding, "%s %s: off by %.3g, allowed %.3g" % (label, what, worst, rounding))
            if rounding > 1e-9:  # the 6-digit values must show: proves which file was read
                failures.check(worst > 1e-9, "%s %s: off by only %.3g: not results.vtk's values"
                               % (label, what, worst))
        failures.check((note in " ".join(err)) if note else not err, "%s: standard error %s, expected %r"
                       % (label, err, note))

    u = exact(coords)
    vtk6 = 5e-6 * np.abs(u).max()
    # (what happens to solution.txt, the tolerance, the note on stderr)
    cases = [
        ("fresh solution.txt", lambda: write_solution(folder, u, 1), 1e-9, ""),
        ("no solution.txt", lambda: os.remove(os.path.join(folder, "solution.txt")), vtk6, ""),
        ("solution.txt older than the tables", lambda: write_solution(folder, u, -3600), vtk6,
         "solution.txt is older than"),
        ("solution.txt older than results.vtk", lambda: (write_solution(folder, u), just_before_results(folder)),
         vtk6, "solution.txt is older than %s" % os.path.join(folder, "results.vtk")),
        ("solution.txt one value short", lambda: write_solution(folder, u[:-1], 1), vtk6,
         "values, but the mesh has %d nodes" % len(u)),
        ("solution.txt of another field", lambda: write_solution(folder, u + 1e-3, 1), vtk6,
         "does not round to results.vtk's"),
    ]
    for name, prepare, rounding, note in cases:
        prepare()
        check("%s, %s" % (label, name), rounding, note)
    # A table edited after the solve: results.vtk is all there is, and it
    # may be of the old tables; without a stamp the times say so.
    stamp(os.path.join(folder, "material.txt"), 60)
    status, out, err = probe(folder, *at)
    failures.check(status == 1 and not out and len(err) == 1 and "results.vtk is older than %s" %
                   os.path.join(folder, "material.txt") in err[0], "%s, a table edited after an unstamped solve: "
                   "status %d, %s" % (label, status, err))
    stamp(os.path.join(folder, "material.txt"), -3600)

# Without results.vtk a stale solution.txt is refused, not used.
folder = os.path.join(WORK, "linear2")
if os.path.exists(folder):
    write_solution(folder, exact(box_mesh((2.0, 1.0), (6, 4))[0]), -3600)
    os.remove(os.path.join(folder, "results.vtk"))
    status, out, err = probe(folder, "--at", "1,0.5")
    failures.check(status == 1 and len(err) == 1 and "no results.vtk to use instead" in err[0] and not out,
                   "stale solution.txt, no results.vtk: status %d, %s" % (status, err))


# ------------------------------------------------ the solver's stamp

# A result with the solver's results.stamp is judged by content: a table
# whose time alone changed (touch, cp -p of an older copy) leaves it
# trusted; one whose content changed, with its time put back as cp -p,
# tar or rsync -t would leave it, is refused with one line, and so is the
# result of a solve that failed its checks (Lagrange + LDLT here: a
# residual of 2e-2, its values off by up to 3e-3) or a result the stamp
# does not describe.
def edit_keeping_time(path, text):
    times = os.stat(path)
    with open(path, "w") as f:
        f.write(text)
    os.utime(path, ns=(times.st_atime_ns, times.st_mtime_ns))


def spoil_vtk(folder):
    """results.vtk with its first value changed, its time kept."""
    path = os.path.join(folder, "results.vtk")
    with open(path) as f:
        lines = f.read().splitlines()
    lines[lines.index("LOOKUP_TABLE default") + 1] = "0.5"
    edit_keeping_time(path, "\n".join(lines) + "\n")


lengths, cells = (2.0, 1.0), (6, 4)
coords = box_mesh(lengths, cells)[0]
probe_at = ["--at", "1.1,0.4"]
exact_at = exact(np.array([[1.1, 0.4]]))[0]
stamped = [  # (what, solver method and choice, change after the solve, words of the one line; "" to pass)
    ("trusted solve", (2, 5), lambda f: None, ""),
    ("a table touched", (2, 5), lambda f: stamp(os.path.join(f, "material.txt"), 3600), ""),
    ("a source moved, its time kept", (2, 5),
     lambda f: edit_keeping_time(os.path.join(f, "source.txt"), "1\n" + "0\n" * (2 * 6 * 4 - 1)),
     "source.txt changed after the solve that wrote {folder}/solution.txt"),
    ("a table removed", (2, 5), lambda f: os.remove(os.path.join(f, "surf_neumann_bc.txt")),
     "surf_neumann_bc.txt changed after the solve"),
    ("solution.txt and results.vtk edited", (2, 5),
     lambda f: (os.remove(os.path.join(f, "solution.txt")), spoil_vtk(f)), "results.vtk is not the result {folder}/results.stamp describes"),
    ("a solve that failed its checks", (1, 5), lambda f: None,
     "is the result of a solve that failed its checks (warning: solver 5 gave a solution with relative residual"),
]
for what, (method, solver), change, words in stamped:
    folder, _ = solved_box("stamped", lengths, cells, stamped=True, method=method, solver=solver)
    change(folder)
    status, out, err = probe(folder, *probe_at)
    if not words:
        got = blocks(out)[0][0]["u"] if status == 0 else "nan"
        failures.check(status == 0 and not err and abs(float(got) - exact_at) <= 1e-9,
                       "stamped, %s: status %d, u %s (exact %.17g), %s" % (what, status, got, exact_at, err))
        continue
    words = words.format(folder=folder)
    failures.check(status == 1 and not out and len(err) == 1 and words in err[0],
                   "stamped, %s: status %d, stdout %r, stderr %s, expected one line with %r"
                   % (what, status, out[:80], err, words))


# ------------------------------------------------ outside the mesh

# An L: the 2 x 1 box without its upper right quarter. Points in the notch
# lie inside the mesh's bounding box, and nearby elements would extrapolate.
folder = os.path.join(WORK, "l_shape")
coords, elements, _ = box_mesh((2.0, 1.0), (4, 2))
centre = coords[elements].mean(axis=1)
elements = elements[~((centre[:, 0] > 1) & (centre[:, 1] > 0.5))]
write_folder(folder, coords, elements, 1.0, 0.0, [(0, exact(coords)[0])])
write_solution(folder, exact(coords), 1)
cases = [  # (point, outside)
    ((1.5, 0.75), True), ((1.0 + 1e-6, 0.5 + 1e-6), True), ((2.0 + 1e-6, 0.25), True), ((-0.5, 0.5), True),
    ((1.0, 0.75), False), ((2.0, 0.5), False), ((1.5, 0.5), False), ((0.0, 1.0), False),
]
status, out, err = probe(folder, *[a for p, _ in cases for a in ("--at", "%r,%r" % p)],
                         "--line", "0.25,0.75:1.75,0.75", "--samples", 7, "--regions")
if failures.check(status == 0, "L shape: status %d, %s" % (status, err)):
    points, line, regions = blocks(out)
    # Without groups.json, the whole L: area 1.5, and the mean of a linear
    # field is its value at the centroid (5/6, 5/12).
    whole = regions[0]
    failures.check(len(regions) == 1 and whole["region"] == "(all elements)" and float(whole["area"]) == 1.5
                   and abs(float(whole["weighted_mean"]) - exact(np.array([[5 / 6, 5 / 12]]))[0]) < 1e-12,
                   "L shape regions: %s" % regions)
    worst, outside = value_errors(points, 2)
    expected = [k for k, (_, off) in enumerate(cases) if off]
    failures.check(outside == expected, "L shape: points %s outside, expected %s" % (outside, expected))
    failures.check(all(r["element"] == "" for r in points if r["u"] == "outside"), "L shape: outside with an element")
    failures.check(worst <= 1e-9, "L shape: values off by %.3g" % worst)
    for k in expected:
        failures.check(any(("point %d " % k) in line_ and "outside the mesh" in line_ for line_ in err),
                       "L shape: no note on point %d: %s" % (k, err))
    # Samples at x = 0.25, 0.5, ..., 1.75: beyond x = 1 they are in the notch.
    worst, outside = value_errors(line, 2)
    failures.check(outside == [4, 5, 6] and worst <= 1e-9, "L shape line: outside %s, off by %.3g" % (outside, worst))
    failures.check(any("3 of 7 samples" in line_ for line_ in err), "L shape line: no count of outside: %s" % err)

# The same line into a CSV file and a PNG (where matplotlib is at hand):
# standard output keeps the points.
PLOTS = importlib.util.find_spec("matplotlib") is not None
csv_path, png = os.path.join(WORK, "line.csv"), os.path.join(WORK, "line.png")
status, out, err = probe(folder, "--at", "0.5,0.5", "--line", "0.25,0.75:1.75,0.75", "--samples", 7,
                         "--csv", csv_path, *(["--png", png] if PLOTS else []))
if failures.check(status == 0, "--csv/--png: status %d, %s" % (status, err)):
    failures.check(len(blocks(out)) == 1 and "point" in blocks(out)[0][0], "--csv: stdout %r" % out)
    with open(csv_path) as f:
        rows = list(csv.DictReader(f))
    failures.check([r["u"] == "outside" for r in rows] == [False] * 4 + [True] * 3, "--csv: rows %s" % rows)
    if PLOTS:
        with open(png, "rb") as f:
            failures.check(f.read(8) == b"\x89PNG\r\n\x1a\n", "--png: %s is not a PNG" % png)

# The profile's texts: the folder's name (not a path) and u unless told.
if PLOTS:
    sys.path.insert(0, os.path.dirname(os.path.abspath(PROBE)))
    import probe as probe_module  # noqa: E402
    for extra, texts in (([], ("l_shape   u from (0.25, 0.75) to (1.75, 0.75)", "distance from (0.25, 0.75)", "u")),
                         (["--label", "T [K]", "--unit", "mm", "--title", "pipe"],
                          ("pipe   T [K] from (0.25, 0.75) to (1.75, 0.75)", "distance from (0.25, 0.75) [mm]",
                           "T [K]"))):
        args = probe_module.parse_args([folder, "--line", "0.25,0.75:1.75,0.75", "--png", png, *extra])
        got = probe_module.draw_profile(png, np.linspace(0, 1.5, 7), np.linspace(1, 2, 7),
                                        ["(0.25, 0.75)", "(1.75, 0.75)"], probe_module.profile_labels(args))
        failures.check(got == texts, "--png %s: texts %s, expected %s" % (extra, got, texts))


# A fine square beside two triangles 2 x 1: the big elements are wider than
# the grid cells the locator sorts most elements into. (The field is linear,
# so the hanging nodes on x = 1 do not matter.)
folder = os.path.join(WORK, "unequal")
coords, elements, _ = box_mesh((1.0, 1.0), (20, 20))
corner = {tuple(p): k for k, p in enumerate(coords.tolist())}
coords = np.concatenate([coords, [[3.0, 0.0], [3.0, 1.0]]])
n = len(coords)
elements = np.concatenate([elements, [[corner[(1.0, 0.0)], n - 2, n - 1], [corner[(1.0, 0.0)], n - 1,
                                                                            corner[(1.0, 1.0)]]]])
write_folder(folder, coords, elements, 1.0, 0.0, [(0, exact(coords)[0])])
write_solution(folder, exact(coords), 1)
points = np.concatenate([rng.random((30, 2)) * [3.0, 1.0], [[2.9, 0.05], [1.05, 0.95], [3.0, 0.5]]])
status, out, err = probe(folder, *[a for p in points for a in ("--at", "%r,%r" % tuple(p))])
if failures.check(status == 0, "unequal elements: status %d, %s" % (status, err)):
    rows = blocks(out)[0]
    worst, outside = value_errors(rows, 2)
    big = [int(r["element"]) >= len(elements) - 2 for r in rows if r["u"] != "outside"]
    failures.check(not outside and worst <= 1e-9 and sum(big) >= 3,
                   "unequal elements: outside %s, off by %.3g, %d in the big ones" % (outside, worst, sum(big)))

# The same L shape written otherwise: CRLF line ends, blank lines, ids as
# "3.0": the same values. A fractional id is refused.
variants = [  # (name, connectivity text, coordinates line end, refusal)
    ("ids as decimals, CRLF", lambda c: "".join("%.1f %.1f %.1f\r\n" % tuple(r) for r in c), "\r\n", ""),
    ("blank lines and tabs", lambda c: "\n" + "".join("%d\t%d  %d\n\n" % tuple(r) for r in c), "\n", ""),
    ("a fractional id", lambda c: "0 1.5 2\n" + "".join("%d %d %d\n" % tuple(r) for r in c[1:]), "\n",
     "connectivity.txt: does not read as general.txt describes it; run the solver on"),
]
good = os.path.join(WORK, "l_shape")
connectivity = np.loadtxt(os.path.join(good, "connectivity.txt"), dtype=int)
base = probe(good, "--at", "0.6,0.3", "--line", "0.1,0.1:1.9,0.4", "--samples", 5)
for name, text, newline, refusal in variants:
    copy = os.path.join(WORK, "variant")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(good, copy)
    with open(os.path.join(copy, "connectivity.txt"), "w", newline="") as f:
        f.write(text(connectivity))
    with open(os.path.join(good, "coordinates.txt")) as f:
        lines = f.read().splitlines()
    with open(os.path.join(copy, "coordinates.txt"), "w", newline="") as f:
        f.write(newline.join(lines) + newline)
    write_solution(copy, exact(np.loadtxt(os.path.join(good, "coordinates.txt"))), 1)
    got = probe(copy, "--at", "0.6,0.3", "--line", "0.1,0.1:1.9,0.4", "--samples", 5)
    if refusal:
        failures.check(got[0] == 1 and len(got[2]) == 1 and refusal in got[2][0],
                       "%s: status %d, %s, expected %r" % (name, got[0], got[2], refusal))
    else:
        failures.check(got == base, "%s: %s, expected %s" % (name, got, base))


# ------------------------------------------------ regions

def region_table(folder, groups):
    """{region: row} of --regions, groups.json written from `groups`
    ((name, kind, element ids)) unless None."""
    path = os.path.join(folder, "groups.json")
    if groups is not None:
        with open(path, "w") as f:
            json.dump({"format": 1, "dimension": 3, "groups": [
                {"name": n, "kind": k, "value": 1.0, "elements": [int(e) for e in ids]} for n, k, ids in groups]}, f)
    elif os.path.exists(path):
        os.remove(path)
    status, out, err = probe(folder, "--regions")
    if status != 0:
        raise RuntimeError("status %d, %s" % (status, err))
    return {r["region"]: r for r in blocks(out)[0]}


# A cube graded towards x = 0 (node planes x = (i/4)^2), so that the mean
# of the nodes' x is not the mean of x over the cube.
folder = os.path.join(WORK, "graded")
coords, elements, _ = box_mesh((1.0, 1.0, 1.0), (4, 2, 2))
coords[:, 0] **= 2
write_folder(folder, coords, elements, 1.0, 0.0, [(0, 0.0)])
centre_x = coords[elements].mean(axis=1)[:, 0]
left = np.nonzero(centre_x < 0.25)[0]  # x < 1/4: the first two node layers
right = np.nonzero(centre_x > 0.25)[0]
# (field, groups, expected {region: (elements, volume, min, max, mean, weighted mean)}); None: not checked
cases = [
    ("constant, two regions and their overlap", np.full(len(coords), 3.25),
     [("left", "diffusivity", left), ("right", "diffusivity", right), ("left", "source", left),
      ("middle", "source", right[:3])],
     {"left": (len(left), 0.25, 3.25, 3.25, 3.25, 3.25), "right": (len(right), 0.75, 3.25, 3.25, 3.25, 3.25),
      "middle": (3, None, 3.25, 3.25, 3.25, 3.25),
      "(all elements)": (len(elements), 1.0, 3.25, 3.25, 3.25, 3.25)}),
    # Node layers x = 0, 1/16, 1/4, 9/16, 1, each of 9 nodes: the node
    # means are the layers' means, the weighted means those of x.
    ("u = x, one region and the rest", coords[:, 0].copy(), [("left", "diffusivity", left)],
     {"left": (len(left), 0.25, 0.0, 0.25, 0.3125 / 3, 0.125),
      "(other elements)": (len(right), 0.75, 0.25, 1.0, 1.8125 / 3, 0.625),
      "(all elements)": (len(elements), 1.0, 0.0, 1.0, 0.375, 0.5)}),
    ("u = x, no groups.json", coords[:, 0].copy(), None,
     {"(all elements)": (len(elements), 1.0, 0.0, 1.0, 0.375, 0.5)}),
]
for name, field, groups, expected in cases:
    with open(os.path.join(folder, "dirichlet_bc.txt"), "w") as f:  # node 0 held at the field's value
        f.write("0 %.17g\n" % field[0])
    write_solution(folder, field, 1)
    try:
        rows = region_table(folder, groups)
    except RuntimeError as e:
        failures.append("regions, %s: %s" % (name, e))
        continue
    failures.check(sorted(rows) == sorted(expected), "regions, %s: rows %s, expected %s"
                   % (name, sorted(rows), sorted(expected)))
    for region, want in expected.items():
        if region not in rows:
            continue
        got = rows[region]
        for key, value in zip(("elements", "volume", "min", "max", "mean", "weighted_mean"), want):
            if value is not None and abs(float(got[key]) - value) > 1e-12:
                failures.append("regions, %s: %s %s = %s, expected %r" % (name, region, key, got[key], value))


# ------------------------------------------------ refusals

folder = os.path.join(WORK, "linear3")
good = os.path.join(WORK, "l_shape")
cases = [  # (arguments, status, what the one line on stderr must hold)
    ([good], 2, "nothing to probe"),
    ([good, "--at", "1"], 2, "expected X,Y or X,Y,Z"),
    ([good, "--at", "1,nan"], 2, "expected X,Y or X,Y,Z"),
    ([good, "--at", "1,2,3"], 2, "describes a 2D mesh"),
    ([good, "--line", "0,0:1,1,1"], 2, "different numbers of coordinates"),
    ([good, "--line", "0,0:1,1", "--samples", "1"], 2, "--samples must be from 2 to 1000000"),
    # A billion samples would take hours and gigabytes: refused at once.
    ([good, "--line", "0,0:1,1", "--samples", "1000000000"], 2, "--samples must be from 2 to 1000000"),
    ([good, "--line", "0,0:1,1", "--samples", "1000001"], 2, "--samples must be from 2 to 1000000"),
    ([good, "--csv", "x.csv"], 2, "--csv needs --line"),
    ([good, "--line", "0,0:1,1", "--label", "T"], 2, "--label needs --png"),
    ([os.path.join(WORK, "nowhere"), "--regions"], 1, "not a folder"),
]
for args, status_wanted, needle in cases:
    status, out, err = probe(*args)
    failures.check(status == status_wanted and len(err) == 1 and needle in err[0] and not out,
                   "%s: status %d, stderr %s, expected %d and %r" % (args[1:], status, err, status_wanted, needle))


def spoiled(name, change):
    """A copy of the L shape with `change(folder)` applied."""
    copy = os.path.join(WORK, "spoiled_" + name)
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(good, copy)
    change(copy)
    return copy


def write(folder, file, text):
    with open(os.path.join(folder, file), "w") as f:
        f.write(text)


cases = [  # (name, change, what the one line on stderr must hold)
    ("node id", lambda f: write(f, "connectivity.txt", "0 1 99\n" * 12), "connectivity.txt: does not read as general.txt"),
    ("groups element", lambda f: write(f, "groups.json", json.dumps(
        {"format": 1, "dimension": 2, "groups": [{"name": "a", "kind": "source", "value": 0.0, "elements": [0, 12]}]})),
     "groups.json group 'a': element 12, but the mesh has 12 elements"),
    ("groups dimension", lambda f: write(f, "groups.json", '{"format": 1, "dimension": 3, "groups": []}'),
     "dimension 3"),
    ("no solution", lambda f: os.remove(os.path.join(f, "solution.txt")), "results.vtk: missing"),
    ("results.vtk of another mesh", lambda f: (shutil.copy(os.path.join(WORK, "linear3", "results.vtk"), f),
                                               os.remove(os.path.join(f, "solution.txt"))), "results.vtk"),
]
# A small box's own results.vtk, spoiled.
solved, _ = solved_box("vtk_case", (2.0, 1.0), (2, 2))
with open(os.path.join(solved, "results.vtk")) as f:
    vtk_text = f.read()
lines = vtk_text.split("\n")
lines[[k for k, line in enumerate(lines) if line.startswith("POINTS")][0] + 2] = "9 9 0"  # point 1
moved = "\n".join(lines)


def solved_with(vtk):
    """A change for spoiled(): the small box's tables and results.vtk `vtk`."""
    def change(folder):
        shutil.rmtree(folder)
        shutil.copytree(solved, folder)
        write(folder, "results.vtk", vtk)
    return change


cases += [
    ("results.vtk with nan", solved_with(vtk_text.rstrip("\n").rsplit("\n", 1)[0] + "\nnan\n"), "Ux of node 8 is nan"),
    ("results.vtk of moved points", solved_with(moved), "point 1 is at 9 9, node 1 at"),
]
for name, change, needle in cases:
    regions = ["--regions"] if "groups" in name else []
    status, out, err = probe(spoiled(name.replace(" ", "_"), change), "--at", "0.5,0.5", *regions)
    failures.check(status == 1 and len(err) == 1 and needle in err[0] and not out,
                   "%s: status %d, stderr %s, expected 1 and %r" % (name, status, err, needle))

failures.exit()
