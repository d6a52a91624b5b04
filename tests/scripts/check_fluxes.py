"""scripts/fluxes.py against fluxes known by hand.

usage: check_fluxes.py FLUXES_SCRIPT POISSON WORK_DIR
Linear elements reproduce a linear field exactly, so on a box with
u = a + g.x, constant D and no source, the reaction of a Dirichlet side is
exactly D g.n times its length or area. The solver's 6-digit results.vtk
must give the fluxes to 1e-5; an exact 17-digit solution to 1e-10. Then a
case with sources and two materials, where only the balance is known, and
input that must be refused; which solution file is used; solutions that do
not solve the tables (status 1); meshes numbered the other way round.
Every boundary row's heat out must be minus its total flux; the boundary
under no condition is listed, per insulated group of groups.json and as
the rest. Convection opposite a Dirichlet side (or alone), with the
ambient value that keeps u linear, solved by the console program: the
heat through each group to 1e-9 from its solution.txt.
"""

import contextlib
import csv
import io
import json
import os
import shutil
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import poisson_io  # noqa: E402
from box_folder import box_mesh, write_folder  # noqa: E402

FLUXES, SOLVER, WORK = sys.argv[1:4]
sys.path.insert(0, os.path.dirname(os.path.abspath(FLUXES)))
import fluxes  # noqa: E402
import poisson_results  # noqa: E402

failures = poisson_io.Failures()


def solve_vtk_only(folder):
    """Solves the folder and keeps only results.vtk (6 digits), as a solver
    that writes no solution.txt leaves it: the cases that read results.vtk."""
    poisson_io.solve(SOLVER, folder, timeout=60)
    dumped = os.path.join(folder, "solution.txt")
    if os.path.exists(dumped):
        os.remove(dumped)


def run_fluxes(args):
    """(status, stdout, stderr) of fluxes.main(args)."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            status = fluxes.main(args)
        except SystemExit as e:
            status = e.code
    return status, out.getvalue(), err.getvalue()


def table_of(folder, extra=()):
    status, out, err = run_fluxes([folder, "--csv", *extra])
    if status != 0:
        raise RuntimeError("fluxes.py failed: %s" % err.strip())
    return {r["group"]: r for r in csv.DictReader(io.StringIO(out))}


def side_nodes(sides, names):
    """The nodes of the sides named, and of the node ids among names."""
    return np.unique(np.concatenate([sides[s].ravel() if isinstance(s, str) else [s] for s in names]
                                    + [np.empty(0, int)]))


def side_flux(dim, lengths, D, gradient, side):
    """Outward D du/dn on one side of the box."""
    axis, sign = "xyz".index(side[0]), (1 if side[1] == "1" else -1)
    return D * gradient[axis] * sign


# Each case: box lengths and cells, D, u = offset + gradient.x, Dirichlet
# sides, Neumann sides, groups (name, kind, selector) or None, where the
# solution comes from, and the expected rows {group: (measure, total)}.
# Sides under no condition are insulated: flux 0 over their length or area.
# Hand values: 2D box 2 x 1, 3D box 1 x 2 x 1; D du/dn on a side is
# D * (gradient component), signed by the outward normal.
cases = [
    ("2D no groups, results.vtk", (2.0, 1.0), (2, 2), 2.5, 1.0, (0.5, -2.0), ["x0"], ["x1", "y0", "y1"],
     None, "vtk",
     {"dirichlet_bc.txt": (1, -1.25), "line_neumann_bc.txt": (5, 1.25 + 10 - 10), "(all elements)": (2, 0)}),
    ("2D no groups, --solution", (2.0, 1.0), (2, 2), 2.5, 1.0, (0.5, -2.0), ["x0", "y1"], ["x1", "y0"],
     None, "--solution",
     {"dirichlet_bc.txt": (3, -1.25 - 10), "line_neumann_bc.txt": (3, 1.25 + 10), "(all elements)": (2, 0)}),
    ("3D no groups, results.vtk", (1.0, 2.0, 1.0), (2, 2, 2), 2.0, 1.0, (1.0, 0.5, -0.25), ["x0"],
     ["x1", "y0", "y1", "z0", "z1"], None, "vtk",
     {"dirichlet_bc.txt": (2, -4), "surf_neumann_bc.txt": (8, 4 - 1 + 1 + 1 - 1), "(all elements)": (2, 0)}),
    ("3D no groups, solution.txt", (1.0, 2.0, 1.0), (2, 2, 2), 2.0, 1.0, (1.0, 0.5, -0.25), ["x0", "z0"],
     ["x1", "y0", "y1", "z1"], None, "solution.txt",
     {"dirichlet_bc.txt": (4, -4 + 1), "surf_neumann_bc.txt": (6, 4 - 1 + 1 - 1), "(all elements)": (2, 0)}),
    # u = 3 - 2y: the bottom is held at 3, node 0 (a bottom corner) also
    # forms the group "corner", listed first, so it takes the corner's share
    # of the bottom's flux, 5 x (h = 1) / 2; one side record stays ungrouped.
    ("2D groups, shared node", (2.0, 1.0), (2, 2), 2.5, 3.0, (0.0, -2.0), ["y0"], ["y1", "x0", "x1"],
     [("corner", "dirichlet", [0]), ("bottom", "dirichlet", ["y0"]), ("top", "neumann", ["y1"]),
      ("left", "neumann", ["x0"]), ("plate", "diffusivity", "all"), ("heater", "source", [0, 1])],
     "vtk",
     {"corner": (0, 2.5), "bottom": (2, 7.5), "top": (2, -10), "left": (1, 0),
      "(ungrouped line_neumann_bc.txt)": (1, 0), "heater": (0.5, 0), "(other elements)": (1.5, 0)}),
    # u = 2 + 3z, D = 2: held at 2 on z = 0, flux 6 out through z = 1 (area 2).
    ("3D groups", (1.0, 2.0, 1.0), (2, 2, 2), 2.0, 2.0, (0.0, 0.0, 3.0), ["z0"], ["z1", "x0", "x1"],
     [("bottom", "dirichlet", ["z0"]), ("top", "neumann", ["z1"]), ("walls", "neumann", ["x0", "x1"])],
     "--solution",
     {"bottom": (2, -12), "top": (2, 12), "walls": (4, 0), "(insulated)": (2, 0), "(all elements)": (2, 0)}),
    # Unit square, u = 2x: held at 0 on the left, 2 flows in on the right
    # (outward D du/dn = 2), top and bottom insulated, as poisson-prep names
    # groups given no condition. "rim" repeats the top and the Neumann side
    # (nothing left for it), "middle" lies inside: neither is a row.
    ("2D insulated groups", (1.0, 1.0), (2, 2), 1.0, 0.0, (2.0, 0.0), ["x0"], ["x1"],
     [("left", "dirichlet", ["x0"]), ("right", "neumann", ["x1"]), ("top", "insulated", ["y1"]),
      ("bottom", "insulated", ["y0"]), ("rim", "insulated", ["y1", "x1"]), ("middle", "insulated", [1, 4, 7])],
     "--solution",
     {"left": (1, -2), "right": (1, 2), "top": (1, 0), "bottom": (1, 0), "(all elements)": (1, 0)}),
    # The 3D groups' box with one insulated side named: the other three
    # sides under no condition are the ungrouped rest.
    ("3D insulated group", (1.0, 2.0, 1.0), (2, 2, 2), 2.0, 2.0, (0.0, 0.0, 3.0), ["z0"], ["z1"],
     [("bottom", "dirichlet", ["z0"]), ("top", "neumann", ["z1"]), ("front", "insulated", ["y0"])],
     "vtk",
     {"bottom": (2, -12), "top": (2, 12), "front": (1, 0), "(ungrouped insulated)": (5, 0),
      "(all elements)": (2, 0)}),
]


def build(folder, lengths, cells, D, offset, gradient, dirichlet_sides, neumann_sides, groups, source=0.0,
          convection_sides=(), film=None):
    """The box's folder for u = offset + gradient.x; on convection_sides
    the film coefficient `film` and the ambient value that make
    D du/dn = -h (u - u_inf) hold for it."""
    folder = os.path.join(WORK, folder)
    coords, elements, sides = box_mesh(lengths, cells)
    exact = offset + coords @ np.array(gradient)
    fixed = side_nodes(sides, dirichlet_sides)
    dim = len(lengths)
    records, record_side = [], []
    for s in neumann_sides:
        for facet in sides[s]:
            records.append((facet, side_flux(dim, lengths, D, gradient, s)))
            record_side.append(s)
    films, film_side = [], []
    for s in convection_sides:
        for facet in sides[s]:
            # u is the same all over a side x = const.
            films.append((facet, film, exact[facet[0]] + side_flux(dim, lengths, D, gradient, s) / film))
            film_side.append(s)
    line, surf = (records, []) if dim == 2 else ([], records)
    write_folder(folder, coords, elements, D, source, [(n, exact[n]) for n in fixed], line, surf, films)
    if groups is not None:
        doc = {"format": 1, "dimension": dim, "groups": []}
        table = "line_neumann_bc.txt" if dim == 2 else "surf_neumann_bc.txt"
        values = {n: exact[n] for n in fixed}
        for gname, kind, sel in groups:
            g = {"name": gname, "kind": kind}
            if kind == "dirichlet":
                nodes = side_nodes(sides, sel) if isinstance(sel[0], str) else np.array(sel)
                g.update(value=float(values[nodes[0]]), nodes=nodes.tolist())
            elif kind == "neumann":
                recs = [k for k, s in enumerate(record_side) if s in sel]
                g.update(value=float(records[recs[0]][1]), table=table, records=recs)
            elif kind == "convection":
                # Sides, or record numbers of the convection table.
                recs = [k for k, s in enumerate(film_side) if s in sel] if isinstance(sel[0], str) else sel
                g.update(h=film, u_inf=float(films[recs[0]][2]), records=recs,
                         table="line_robin_bc.txt" if dim == 2 else "surf_robin_bc.txt")
            elif kind == "insulated":
                nodes = side_nodes(sides, sel) if isinstance(sel[0], str) else np.array(sel)
                g.update(value=0.0, nodes=nodes.tolist())
            else:
                elems = list(range(len(elements))) if sel == "all" else sel
                g.update(value=float(D if kind == "diffusivity" else source), elements=elems)
            doc["groups"].append(g)
        with open(os.path.join(folder, "groups.json"), "w") as f:
            json.dump(doc, f, indent=1)
    return folder, exact


def compare(label, rows, expected, tolerance, closes=True):
    """rows against expected {group: (measure, total)}; with `closes`, the
    balance must also be zero to the tolerance."""
    largest = max(abs(t) for _, t in expected.values())
    for group, (measure, total) in expected.items():
        if group not in rows:
            failures.append("%s: no row %r (rows: %s)" % (label, group, ", ".join(rows)))
            continue
        got_m, got_t = float(rows[group]["measure"] or 0), float(rows[group]["total"])
        if abs(got_m - measure) > 1e-12 * max(1, measure):
            failures.append("%s: %s measure %.17g, expected %g" % (label, group, got_m, measure))
        if abs(got_t - total) > tolerance * (abs(total) if total else largest):
            failures.append("%s: %s total %.17g, expected %g" % (label, group, got_t, total))
    extra = set(rows) - set(expected) - {"balance"}
    if extra:
        failures.append("%s: unexpected rows %s" % (label, sorted(extra)))
    # Heat out is the flow leaving through a boundary row: minus its
    # outward D du/dn; sources have none.
    for group, r in rows.items():
        want = "" if r["kind"] in ("source", "") else repr(0.0 - float(r["total"]))
        if r["heat_out"] != want:
            failures.append("%s: %s heat_out %r, expected %r" % (label, group, r["heat_out"], want))
    if closes and abs(float(rows["balance"]["total"])) > tolerance * largest:
        failures.append("%s: balance %s" % (label, rows["balance"]["total"]))


shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
for number, (name, lengths, cells, D, offset, gradient, dsides, nsides, groups, origin, expected) \
        in enumerate(cases):
    try:
        folder, exact = build("case%d" % number, lengths, cells, D, offset, gradient, dsides, nsides, groups)
        extra = []
        if origin == "vtk":
            solve_vtk_only(folder)
        else:
            path = os.path.join(folder, "solution.txt" if origin == "solution.txt" else "exact.txt")
            with open(path, "w") as f:
                f.write("".join("%.17g\n" % v for v in exact))
            if origin == "--solution":
                extra = ["--solution", path]
        compare(name, table_of(folder, extra), expected, 1e-5 if origin == "vtk" else 1e-10)
    except RuntimeError as e:
        failures.append("%s: %s" % (name, e))

# Convection opposite a Dirichlet side (or on two opposite sides alone):
# u = offset + b x is the exact solution when D b = -h (u - u_inf) holds on
# the convection sides, and P1 elements reproduce it. The solver's
# solution.txt must then give the heat leaving through each group to 1e-9,
# the balance closed to 1e-9. (name, lengths, cells, D, offset, b,
# Dirichlet sides, convection sides, h, groups, expected rows {group:
# (measure, total flux)}.) Hand values: 2D box 2 x 1, u = 3 - 2x, D = 2.5,
# so heat 5 per unit length flows towards x = 2; 3D box 1 x 2 x 1,
# u = 1 + 3x, D = 2: 6 per unit area towards x = 0, through sides of area 2.
convection_cases = [
    ("2D convection opposite Dirichlet", (2.0, 1.0), (2, 2), 2.5, 3.0, -2.0, ["x0"], ["x1"], 4.0, None,
     {"dirichlet_bc.txt": (1, 5), "line_robin_bc.txt": (1, -5), "(insulated)": (4, 0), "(all elements)": (2, 0)}),
    ("3D convection opposite Dirichlet", (1.0, 2.0, 1.0), (2, 2, 2), 2.0, 1.0, 3.0, ["x1"], ["x0"], 0.5, None,
     {"dirichlet_bc.txt": (2, 12), "surf_robin_bc.txt": (2, -12), "(insulated)": (6, 0), "(all elements)": (2, 0)}),
    # One of the two edges at x = 2 forms a group; the other is the rest.
    # Node 6, the corner (2, 0), is also held: the film takes what its
    # edge's share of the flow brings it, so its reaction is 0, not -1.25
    # (as it would be without the boundary mass matrix in K u - f).
    ("2D convection group", (2.0, 1.0), (2, 2), 2.5, 3.0, -2.0, ["x0", 6], ["x1"], 4.0,
     [("wall", "dirichlet", ["x0"]), ("corner", "dirichlet", [6]), ("upper", "convection", [1])],
     {"wall": (1, 5), "corner": (0, 0), "upper": (0.5, -2.5), "(ungrouped line_robin_bc.txt)": (0.5, -2.5),
      "(insulated)": (4, 0), "(all elements)": (2, 0)}),
    # No Dirichlet node: the films alone hold u; heat enters at x = 1 and
    # leaves at x = 0.
    ("3D convection alone", (1.0, 2.0, 1.0), (2, 2, 2), 2.0, 1.0, 3.0, [], ["x0", "x1"], 0.5,
     [("cold", "convection", ["x0"]), ("hot", "convection", ["x1"])],
     {"cold": (2, -12), "hot": (2, 12), "(insulated)": (6, 0), "(all elements)": (2, 0)}),
    # Strong films: the loads h u_inf dwarf the rows, but the residual of
    # the solution at hand still resolves them, so no note may say they
    # are noise (a bound from the loads claimed 5 % at h = 1e8).
    ("2D strong film", (2.0, 1.0), (4, 2), 2.5, 3.0, -2.0, ["x0"], ["x1"], 1e8, None,
     {"dirichlet_bc.txt": (1, 5), "line_robin_bc.txt": (1, -5), "(insulated)": (4, 0), "(all elements)": (2, 0)}),
    ("3D strong film", (1.0, 2.0, 1.0), (2, 2, 2), 2.0, 1.0, 3.0, ["x1"], ["x0"], 1e8, None,
     {"dirichlet_bc.txt": (2, 12), "surf_robin_bc.txt": (2, -12), "(insulated)": (6, 0), "(all elements)": (2, 0)}),
]
for name, lengths, cells, D, offset, b, dsides, csides, film, groups, expected in convection_cases:
    try:
        gradient = (b,) + (0.0,) * (len(lengths) - 1)
        folder, exact = build(name.replace(" ", "_"), lengths, cells, D, offset, gradient, dsides, [], groups,
                              convection_sides=csides, film=film)
        poisson_io.solve(SOLVER, folder, timeout=60)
        status, out, err = run_fluxes([folder])
        if status != 0 or "solution from %s" % os.path.join(folder, "solution.txt") not in out or err:
            failures.append("%s: status %r, stderr %r, report %r" % (name, status, err, out[:300]))
        rows = table_of(folder)
        # A film of h = 1e8 holds u to u_inf within 1e-8: 1e-16 of u there
        # weighs 1e-8 in the rows.
        compare(name, rows, expected, 1e-7 if film > 1e3 else 1e-9)
    except RuntimeError as e:
        failures.append("%s: %s" % (name, e))

# A film coefficient so large that u at the film equals u_inf to every
# digit: the 5 per unit length leaving there cannot be read off
# h |e| (u - u_inf), and the balance check must let any such row pass, so
# the report has to say that its rows are noise at that size.
try:
    folder, _ = build("huge_film", (2.0, 1.0), (2, 2), 2.5, 3.0, (-2.0, 0.0), ["x0"], [], None,
                      convection_sides=["x1"], film=1e20)
    poisson_io.solve(SOLVER, folder, timeout=60)
    status, out, err = run_fluxes([folder])
    if status != 0 or "resolved only to within" not in err or "h = 1e+20" not in err:
        failures.append("film of h = 1e20: status %r, stderr %r, expected a note that the rows are not resolved"
                        % (status, err))
    # From results.vtk alone the note says how to get every digit.
    os.remove(os.path.join(folder, "solution.txt"))
    status, out, err = run_fluxes([folder])
    if status != 0 or "resolved only to within" not in err or \
            not err.rstrip().endswith("solve again (both solvers write solution.txt)"):
        failures.append("film of h = 1e20, results.vtk only: status %r, stderr %r" % (status, err))
except RuntimeError as e:
    failures.append("film of h = 1e20: %s" % e)

# Corners numbered clockwise (3D: negative volume) describe the same
# elements: the fluxes of the exact solution must not change.
for number in (1, 5):
    folder = os.path.join(WORK, "case%d" % number)
    conn = poisson_io.Folder(folder).connectivity
    poisson_io.write_folder(folder, {"connectivity": [[c[1], c[0], *c[2:]] for c in conn]})
    try:
        compare(cases[number][0] + ", clockwise", table_of(folder, ["--solution", os.path.join(folder, "exact.txt")]),
                cases[number][10], 1e-10)
    except RuntimeError as e:
        failures.append("%s, clockwise: %s" % (cases[number][0], e))

# The printed report: its footnotes say what the numbers rest on.
status, out, _ = run_fluxes([os.path.join(WORK, "case4")])
for needle in ("1 node listed in several Dirichlet groups counts in the first", "6 significant digits",
               "total flux", "heat out", "balance"):
    if needle not in out:
        failures.append("report lacks %r:\n%s" % (needle, out))
# Heat leaves on the left and enters on the right: heat out reads +2 and -2
# beside total fluxes -2 and 2; the insulated groups that are no row say why.
case6 = os.path.join(WORK, "case6")
status, out, _ = run_fluxes([case6, "--solution", os.path.join(case6, "exact.txt")])
columns = {line.split()[0]: line.split()[1:] for line in out.splitlines() if line.split()}
for group, want in (("left", ["dirichlet", "1", "-2", "2", "-2"]), ("right", ["neumann", "1", "2", "-2", "2"]),
                    ("top", ["insulated", "1", "0", "0", "0"]), ("(all", ["elements)", "source", "1", "0", "-", "0"])):
    if columns.get(group) != want:
        failures.append("2D insulated groups: row %s reads %s, expected %s" % (group, columns.get(group), want))
for needle in ("'rim', given no condition, holds no boundary edge without one",
               "'middle', given no condition", "2 boundary edges listed in several insulated groups"):
    if needle not in out:
        failures.append("2D insulated groups: report lacks %r:\n%s" % (needle, out))

# A step slower than fluxes.PROGRESS_AFTER names itself on standard error,
# once; the report stays as it was.
fluxes.PROGRESS_AFTER = 0.0
status, slow_out, err = run_fluxes([case6, "--solution", os.path.join(case6, "exact.txt")])
fluxes.PROGRESS_AFTER = 2.0
steps = ["reading the tables of", "reading the solution", "reading %s" % os.path.join(case6, "groups.json"),
         "computing K u - f on 8 elements", "finding the boundary of 8 elements"]
lines = err.strip().splitlines()
if status != 0 or slow_out != out or len(lines) != len(steps) or \
        not all(step in line for step, line in zip(steps, lines)):
    failures.append("progress lines: status %r, stderr %r, expected one line for each of %s" % (status, err, steps))

# Big tables are parsed by forked processes into shared memory: with every
# table taken for big, the same rows, and the same refusal of a spoiled one.
alone = os.path.join(WORK, "3D_convection_alone")
spoiled = os.path.join(WORK, "spoiled_big")
shutil.rmtree(spoiled, ignore_errors=True)
shutil.copytree(alone, spoiled)
with open(os.path.join(spoiled, "connectivity.txt"), "a") as f:
    f.write("1 2 3 x\n")
usual = [table_of(alone), run_fluxes([spoiled])]
poisson_results.BIG_TABLE = 0
try:
    forked = [table_of(alone), run_fluxes([spoiled])]
finally:
    poisson_results.BIG_TABLE = 8 << 20
if forked != usual or "connectivity.txt: does not read as general.txt" not in usual[1][2]:
    failures.append("tables parsed by forked processes: %s, by this one: %s" % (forked, usual))

# Sources and two materials: no hand solution, but the source totals are
# s x area, the Neumann total is exact, and everything must balance.
folder = os.path.join(WORK, "sources")
coords, elements, sides = box_mesh((2.0, 1.0), (4, 2))
left = coords[elements].mean(axis=1)[:, 0] < 1
write_folder(folder, coords, elements, np.where(left, 1.0, 3.0), np.where(left, 4.0, 0.0),
             [(n, coords[n, 0] / 2) for n in side_nodes(sides, ["x0", "x1"])],
             line_neumann=[(e, -0.5) for e in sides["y1"]])
with open(os.path.join(folder, "groups.json"), "w") as f:
    json.dump({"format": 1, "dimension": 2, "groups": [
        {"name": "heater", "kind": "source", "value": 4, "elements": np.nonzero(left)[0].tolist()}]}, f)
try:
    poisson_io.solve(SOLVER, folder, timeout=60)
    rows = table_of(folder)
    reactions = float(rows["dirichlet_bc.txt"]["total"])
    compare("2D sources", rows, {"heater": (1, 4), "(other elements)": (1, 0), "line_neumann_bc.txt": (2, -1),
                                 "dirichlet_bc.txt": (2, reactions), "(insulated)": (2, 0)}, 1e-5)
    if not -3.01 < reactions < -2.99:  # -(4 - 1), up to results.vtk's rounding
        failures.append("2D sources: reactions %g, expected -3" % reactions)
except RuntimeError as e:
    failures.append("2D sources: %s" % e)


# Input that must be refused: (what, how to spoil a copy of the 2D groups
# folder, words the one-line message must hold, then perhaps the
# arguments and another folder to copy).
def spoil_file(name, text):
    return lambda folder: open(os.path.join(folder, name), "w").write(text)


def spoil_groups(change):
    def spoil(folder):
        with open(os.path.join(folder, "groups.json")) as f:
            doc = json.load(f)
        change(doc["groups"])
        with open(os.path.join(folder, "groups.json"), "w") as f:
            json.dump(doc, f)
    return spoil


# A solution named by --solution is the user's word: refused when it does not fit.
GIVEN = ["--solution", "{folder}/given.txt"]
CONVECTED = os.path.join(WORK, "2D_convection_group")
refusals = [
    ("unsolved folder", lambda f: os.remove(os.path.join(f, "results.vtk")), "results.vtk: missing"),
    ("short solution", spoil_file("given.txt", "1\n2\n"), "given.txt: 2 values", GIVEN),
    ("someone else's solution", spoil_file("given.txt", "7\n" * 9), "not this folder's solution", GIVEN),
    ("stale solution.txt, unsolved folder",
     lambda f: (spoil_file("solution.txt", "1\n2\n")(f), os.remove(os.path.join(f, "results.vtk"))),
     "solution.txt is not the result {folder}/results.stamp describes, and there is no results.vtk"),
    ("stale solution.txt, unsolved and unstamped folder",
     lambda f: (spoil_file("solution.txt", "1\n2\n")(f), os.remove(os.path.join(f, "results.vtk")),
                os.remove(os.path.join(f, "results.stamp"))),
     "solution.txt: 2 values, but the mesh has 9 nodes, and there is no results.vtk"),
    ("result of another mesh", lambda f: shutil.copy(os.path.join(WORK, "results_3d.vtk"),
                                                     os.path.join(f, "results.vtk")), "results.vtk: 27 points"),
    # The solver judges the tables; what would crash or mislead here is
    # named with the file, and the solver is the one to ask why.
    ("word in a table", spoil_file("coordinates.txt", "0 0\n1 x\n"),
     "coordinates.txt: does not read as general.txt describes it; run the solver on"),
    ("a row short", spoil_file("material.txt", "2.5\n" * 7), "material.txt: does not read as general.txt"),
    # general.txt is refused in words of its own, not as unlike itself.
    ("general.txt of six lines", spoil_file("general.txt", "5\n9\n8\n3\n0\n6\n"),
     "general.txt: not 7 or more whole, non-negative counts with element type 5, 10, 22 or 24; run the solver on"),
    ("face records in a triangle mesh", spoil_file("general.txt", "5\n9\n8\n3\n0\n6\n2\n"),
     "general.txt: announces face records for a triangle mesh; run the solver on"),
    ("node id off the mesh", spoil_file("dirichlet_bc.txt", "0 3\n1 3\n9 3\n"), "dirichlet_bc.txt: does not read"),
    ("announced convection table missing", spoil_file("general.txt", "5\n9\n8\n3\n0\n6\n0\n2\n0\n"),
     "line_robin_bc.txt: missing; run the solver on"),
    ("groups of a 3D mesh", spoil_file("groups.json", '{"format": 1, "dimension": 3, "groups": []}'),
     "groups.json: dimension 3"),
    ("node without condition", spoil_groups(lambda g: g[1]["nodes"].append(4)), "node 4 has no condition"),
    ("unknown table", spoil_groups(lambda g: g[2].update(table="edges.txt")), "\"table\" must be"),
    ("insulated group with a flux",
     spoil_groups(lambda g: g.append({"name": "rim", "kind": "insulated", "value": 1.0, "nodes": [0]})),
     "group 'rim': an insulated group has the value 0, not 1"),
    ("insulated node off the mesh",
     spoil_groups(lambda g: g.append({"name": "rim", "kind": "insulated", "value": 0.0, "nodes": [99]})),
     "group 'rim': node 99, but the mesh has 9 nodes"),
    # A convection group must match the records it names (a copy of the
    # 2D convection group's folder: group 2 is "upper", record 1, h = 4).
    ("convection record off the table", spoil_groups(lambda g: g[2]["records"].append(2)),
     "group 'upper': record 2, but line_robin_bc.txt has 2 records", [], CONVECTED),
    ("convection group without u_inf", spoil_groups(lambda g: g[2].pop("u_inf")),
     "group 'upper': \"u_inf\" must be a number", [], CONVECTED),
]
shutil.copy(os.path.join(WORK, "case2", "results.vtk"), os.path.join(WORK, "results_3d.vtk"))
for what, spoil, words, *extra in refusals:
    args = extra[0] if extra else []
    base = extra[1] if len(extra) > 1 else os.path.join(WORK, "case4")
    broken = os.path.join(WORK, "broken")
    shutil.rmtree(broken, ignore_errors=True)
    shutil.copytree(base, broken)
    spoil(broken)
    status, out, err = run_fluxes([broken, *[a.format(folder=broken) for a in args]])
    lines = err.strip().splitlines()
    words = words.format(folder=broken)
    if status != 1 or out or len(lines) != 1 or words not in lines[0]:
        failures.append("%s: status %r, stderr %r, expected one line with %r" % (what, status, err, words))

# A table edited after poisson-prep (a new film coefficient, say): the
# report follows the tables the solve used, with one note naming the
# groups.json value that differs.
for what, spoil, words, base in [
    ("edited Neumann value", spoil_groups(lambda g: g[2].update(value=99.0)),
     "groups.json group 'top': value 99", os.path.join(WORK, "case4")),
    ("edited film coefficient", spoil_groups(lambda g: g[2].update(h=9.0)),
     "group 'upper': h 9, but record 1 of line_robin_bc.txt has 4; the tables' values are used", CONVECTED),
]:
    edited = os.path.join(WORK, "edited")
    shutil.rmtree(edited, ignore_errors=True)
    shutil.copytree(base, edited)
    status, reference, _ = run_fluxes([edited])
    spoil(edited)
    status, out, err = run_fluxes([edited])
    if status != 0 or out != reference or words not in err:
        failures.append("%s: status %r, stderr %r, report %s" % (what, status, err,
                                                                "as before" if out == reference else "changed"))

# A mistake in the command line: one line, status 2 (1 is for the folder).
for args in (["--bogus", os.path.join(WORK, "case4")], []):
    status, out, err = run_fluxes(args)
    if status != 2 or out or len(err.strip().splitlines()) != 1:
        failures.append("usage %s: status %r, stderr %r" % (args, status, err))

# Without the solver's results.stamp (a solution.txt placed by hand),
# FOLDER/solution.txt is used only while it is the folder's latest solution:
# at least as new as results.vtk and every table, one value per node, and
# rounding to results.vtk's values; otherwise results.vtk, with a note.
# (what, how to place solution.txt in a solved copy of case4, words of the
# note or None when solution.txt must be used)
def exact_case4(folder):
    return [3 - 2 * y for _, y in poisson_io.Folder(folder).coordinates]


def dump(values, age=0):
    """Writes solution.txt, `age` seconds older than results.vtk when given."""
    def place(folder):
        path = os.path.join(folder, "solution.txt")
        with open(path, "w") as f:
            f.write("".join("%.17g\n" % v for v in values(folder)))
        if age:
            then = os.stat(os.path.join(folder, "results.vtk")).st_mtime_ns - int(age * 1e9)
            os.utime(path, ns=(then, then))
    return place


def touched(name, place):
    """place(), then `name` rewritten a second later (a table edited after the dump)."""
    def spoil(folder):
        place(folder)
        path = os.path.join(folder, name)
        later = os.stat(os.path.join(folder, "solution.txt")).st_mtime_ns + 10 ** 9
        os.utime(path, ns=(later, later))
    return spoil


def off_at(node, by):
    return lambda folder: [v + (by if k == node else 0) for k, v in enumerate(exact_case4(folder))]


choices = [
    ("fresh dump", dump(exact_case4), None),
    ("dump older than results.vtk", dump(exact_case4, age=10), "solution.txt is older than"),
    ("dump of another mesh", dump(lambda f: [1.0, 2.0]), "solution.txt: 2 values, but the mesh has 9 nodes"),
    ("dump of another run", dump(off_at(4, 1e-3)), "node 4 holds 2.0009999999999999"),
]
case4_rows = table_of(os.path.join(WORK, "case4"))
for what, place, words in choices:
    folder = os.path.join(WORK, "choice")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(WORK, "case4"), folder)
    os.remove(os.path.join(folder, "results.stamp"))
    place(folder)
    status, out, err = run_fluxes([folder])
    lines = err.strip().splitlines()
    used = "solution.txt" if words is None else "results.vtk (6 digits)"
    if status != 0 or "solution from %s" % os.path.join(folder, used) not in out:
        failures.append("%s: status %r, report %r" % (what, status, out[:200]))
    if (lines != [] if words is None else len(lines) != 1 or words not in lines[0] or "results.vtk" not in lines[0]):
        failures.append("%s: stderr %r, expected %s" % (what, err, "nothing" if words is None else repr(words)))
    compare(what, table_of(folder), {g: (float(r["measure"]), float(r["total"]))
                                      for g, r in case4_rows.items() if g != "balance"}, 1e-5)
# A table edited after the dump: both results may be of the old tables,
# which the times alone can tell here: refused.
touched("material.txt", dump(exact_case4))(folder)
status, out, err = run_fluxes([folder])
if status != 1 or out or err.count("\n") != 1 or "results.vtk is older than %s" % os.path.join(
        folder, "material.txt") not in err:
    failures.append("table edited after an unstamped solve: status %r, stderr %r" % (status, err))


# With the solver's results.stamp the tables' content decides, not their
# times (cp -p, tar and rsync -t keep those): a source moved to the other
# half of a plate, the same total, with its file's time put back, leaves
# the reactions of the old source (x = 0: -1.875 where -0.75 is right) in a
# balance that closes; it is refused in one line, status 1. A table
# touched alone is fine. The result of a solve that failed its checks is
# named for that, not as another folder's solution.
def stamped_plate(name, source, method=2, solver=5):
    """A 2 x 1 plate held at 0 on x = 0 and x = 2, the source of the
    elements left of x = 1 (or right), solved and stamped."""
    folder = os.path.join(WORK, name)
    coords, elements, sides = box_mesh((2.0, 1.0), (8, 4))
    left = coords[elements].mean(axis=1)[:, 0] < 1
    write_folder(folder, coords, elements, 1.0, np.where(left if source == "left" else ~left, 3.0, 0.0),
                 [(n, 0.0) for n in side_nodes(sides, ["x0", "x1"])])
    with open(os.path.join(folder, "groups.json"), "w") as f:
        json.dump({"format": 1, "dimension": 2, "groups": [
            {"name": side, "kind": "dirichlet", "value": 0.0, "nodes": side_nodes(sides, [side]).tolist()}
            for side in ("x0", "x1")]}, f)
    poisson_io.run_folder(SOLVER, folder, method=method, solver=solver)
    return folder


def put_back(path, times):
    os.utime(path, ns=(times.st_atime_ns, times.st_mtime_ns))


moved, truth = stamped_plate("moved_source", "left"), stamped_plate("right_source", "right")
stale = {g: float(r["total"]) for g, r in table_of(moved).items()}
times = os.stat(os.path.join(moved, "source.txt"))
shutil.copy(os.path.join(truth, "source.txt"), os.path.join(moved, "source.txt"))
put_back(os.path.join(moved, "source.txt"), times)
right = {g: float(r["total"]) for g, r in table_of(truth).items()}
# The stale reactions are far off the right ones: the fault the check keeps out.
off = abs(stale["x0"] - right["x0"]) / abs(right["x0"])
failures.check(abs(stale["(all elements)"] - right["(all elements)"]) < 1e-12 and off > 0.05,
               "moved source: stale rows %s, right rows %s" % (stale, right))
status, out, err = run_fluxes([moved])
words = "%s changed after the solve that wrote %s" % (os.path.join(moved, "source.txt"),
                                                      os.path.join(moved, "solution.txt"))
failures.check(status == 1 and not out and err.count("\n") == 1 and words in err,
               "moved source, time put back: status %r, stdout %r, stderr %r" % (status, out[:100], err))
os.utime(os.path.join(truth, "material.txt"), ns=(1, 1))  # older than everything: times alone say nothing
failures.check(run_fluxes([truth])[0] == 0, "a table's time changed alone: %s" % (run_fluxes([truth]),))
untrusted = stamped_plate("untrusted", "left", method=1, solver=5)
status, out, err = run_fluxes([untrusted])
failures.check(status == 1 and not out and err.count("\n") == 1 and "failed its checks" in err
               and "not this folder's solution" not in err, "untrusted solve: status %r, stderr %r" % (status, err))


# A solution that does not solve the tables: the report still shows the
# table, then one line gives the balance and what rounding explains, status 1.
# (what, folder, how to spoil a solved copy of it, extra arguments)
def inward_neumann(folder):
    """results.vtk of the same folder with every Neumann value acting inward,
    the fault of a solver that misreads the mesh's orientation."""
    scratch = folder + "_inward"
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(folder, scratch)
    tables = poisson_io.Folder(scratch)
    tables.write_values(line_neumann=[-v for _, v in tables.line_neumann],
                        surf_neumann=[-v for _, v in tables.surf_neumann])
    poisson_io.solve(SOLVER, scratch, timeout=60)
    shutil.copy(os.path.join(scratch, "results.vtk"), os.path.join(folder, "results.vtk"))


def edit_value(name, node, change):
    """Changes one nodal value of results.vtk or of a file of values."""
    def spoil(folder):
        path = os.path.join(folder, name)
        with open(path) as f:
            lines = f.read().splitlines()
        first = lines.index("LOOKUP_TABLE default") + 1 if name == "results.vtk" else 0
        lines[first + node] = "%.17g" % change(float(lines[first + node]))
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
    return spoil


def as_double(change):
    """results.vtk with its values written as "double", every digit of the
    exact solution (case0: u = 1 + 0.5 x - 2 y), then changed by change."""
    def spoil(folder):
        path = os.path.join(folder, "results.vtk")
        with open(path) as f:
            lines = f.read().splitlines()
        first = lines.index("LOOKUP_TABLE default") + 1
        lines[first - 2] = "SCALARS Ux double"
        for k, (x, y) in enumerate(poisson_io.Folder(folder).coordinates):
            lines[first + k] = repr(change(k, 1 + 0.5 * x - 2 * y))
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
    return spoil


unsolved = [
    ("2D Neumann acting inward", "case0", inward_neumann, [], 1),
    # Values written as "double" are taken at their full precision.
    ("results.vtk as double", "case0", as_double(lambda k, v: v), [], 0),
    ("results.vtk as double, off by 1e-6", "case0", as_double(lambda k, v: v + (1e-6 if k == 4 else 0)), [], 1),
    ("3D Neumann acting inward", "case2", inward_neumann, [], 1),
    ("a solve stopped early", "case0", edit_value("results.vtk", 4, lambda v: v + 0.01), [], 1),
    # 17 digits must close to 1e-8 of the loads; a change well below what
    # 6 digits could show is caught, rounding noise is not.
    ("17 digits, off by 1e-6", "case1", edit_value("exact.txt", 4, lambda v: v + 1e-6),
     ["--solution", "exact.txt"], 1),
    ("17 digits, off by 1e-14", "case1", edit_value("exact.txt", 4, lambda v: v + 1e-14),
     ["--solution", "exact.txt"], 0),
]
for what, source, spoil, extra, expected in unsolved:
    folder = os.path.join(WORK, "unsolved")
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(WORK, source), folder)
    try:
        spoil(folder)
    except RuntimeError as e:
        failures.append("%s: %s" % (what, e))
        continue
    if os.path.exists(os.path.join(folder, "results.stamp")):
        os.remove(os.path.join(folder, "results.stamp"))  # results made by hand carry none
    status, out, err = run_fluxes([folder, *[os.path.join(folder, a) if a.endswith(".txt") else a for a in extra]])
    lines = err.strip().splitlines()
    told = len(lines) == 1 and "the balance" in lines[0] and "does not solve these tables" in lines[0]
    if status != expected or "total flux" not in out or (told if expected == 0 else not told):
        failures.append("%s: status %r (expected %d), stderr %r" % (what, status, expected, err))
    if "double" in what and ("6 digits" in out or "6 significant digits" in out):
        failures.append("%s: the report speaks of 6 digits:\n%s" % (what, out))


# Elements numbered the other way round (clockwise triangles, tetrahedra of
# negative volume) describe the same problem: the same table, whether the
# reversed copy is paired with the usual mesh's results.vtk or solved itself.
def reversed_copy(folder):
    copy = folder + "_reversed"
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(folder, copy)
    conn = poisson_io.Folder(copy).connectivity
    poisson_io.write_folder(copy, {"connectivity": [[c[1], c[0], *c[2:]] for c in conn]})
    # The usual mesh's results paired with these tables by hand: no stamp
    # of the solve, and as new as the tables.
    os.remove(os.path.join(copy, "results.stamp"))
    os.utime(os.path.join(copy, "results.vtk"))
    return copy


folder3d = os.path.join(WORK, "sources3d")
coords, elements, sides = box_mesh((1.0, 2.0, 1.0), (2, 2, 2))
left = coords[elements].mean(axis=1)[:, 0] < 0.5
write_folder(folder3d, coords, elements, np.where(left, 1.0, 3.0), np.where(left, 4.0, 0.0),
             [(n, coords[n, 1]) for n in side_nodes(sides, ["y0", "y1"])],
             surf_neumann=[(f, -0.5) for f in sides["z1"]] + [(f, 0.25) for f in sides["x0"]])
for usual in (os.path.join(WORK, "sources"), folder3d):
    try:
        solve_vtk_only(usual)
        expected = {g: (float(r["measure"] or 0), float(r["total"])) for g, r in table_of(usual).items()}
        flipped = reversed_copy(usual)
        compare(os.path.basename(usual) + " reversed, usual results.vtk", table_of(flipped), expected, 1e-12,
                closes=False)
        del expected["balance"]
        poisson_io.solve(SOLVER, flipped, timeout=60)
        compare(os.path.basename(usual) + " reversed, solved", table_of(flipped), expected, 1e-5)
    except RuntimeError as e:
        failures.append("%s reversed: %s" % (usual, e))

failures.exit()
