#!/usr/bin/python3
"""A mesh convergence study of a Gmsh model in one command: every group's
heat out, the field's extremes and probe values, each with its observed
order, extrapolated value and uncertainty.

usage: poisson-converge MODEL OUT [poisson-prep options] [--levels N]
       [--ratio R] [--at X,Y[,Z]]... [--quantity NAME]... [--csv | --json]
       [--png FILE] [--prep PROGRAM] [--jobs N] [--remesh]
       poisson-converge MODEL OUT [poisson-prep options] --target E
       --quantity GROUP|max|min [--max-nodes N]

Level k (1 the coarsest) is MODEL meshed by poisson-prep into OUT/levelK
with every element size divided by R^(k-1) (Gmsh's Mesh.MeshSizeFactor,
which scales --size, --size-in and the model's own sizes alike), then
solved by the command poisson-prep suggests for that mesh, so each level
gets the program and solver its size calls for. A 2D model at R = 2 (up to
5 levels) is the coarsest mesh split k-1 times instead (poisson-prep
--split: each edge halved, the new boundary nodes on the model's curves),
so that the levels are nested; --remesh meshes each level at its size.
The heat out of each group is poisson-fluxes' (its code, run on the
folder), probe values are poisson-probe's, min and max the nodal extremes
of the solution.

Mesh size h of a level: (area or volume / elements)^(1/dimension).
Per quantity: the observed order p, the value extrapolated to h = 0 and U,
Roache's grid convergence index (safety factor 1.25) on three levels, the
least-squares form of Eca and Hoekstra on four or more: a bound on the
error of the finest level's value, which brackets the extrapolated one.
The verdict is "asymptotic" when p lies within 0.5 below and 1 above the
order the elements promise: 2 for linear elements, 3 for quadratic ones
(--order 2, or a model's Mesh.ElementOrder = 2); else "not asymptotic:
refine or check the model" with what was seen.

With --target E, the mesh is refined instead where the heat out of the
Dirichlet or convection group GROUP (or the field's max or min) is most in
error (dual-weighted residual, one dual solve per cycle; folders
OUT/cycleK) until the bound on its corrected value is below E relative
(status 0) or the mesh would pass N nodes (default 1e6; status 1, with the
best value and its bound).

Progress goes to standard error, the table (or --csv, --json) to standard
output, the values against h to OUT/convergence.png (or --png FILE) and
the whole study to OUT/convergence.json. Exit status 0 the study, 1 a
level that failed (the step and its message named), 2 a mistake in the
command line (also a --quantity naming no group, found once the first
level is meshed).

Needs Debian's python3-numpy and, for the picture, python3-matplotlib.
"""

import concurrent.futures
import contextlib
import csv
import importlib.machinery
import importlib.util
import io
import json
import math
import os
import shlex
import shutil
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True  # keep the source tree and bin/ free of __pycache__
HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, HERE)
import numpy as np  # noqa: E402

import grid_convergence  # noqa: E402
import target_refinement  # noqa: E402
import poisson_results  # noqa: E402
from poisson_results import InputError  # noqa: E402


def sibling_script(module, *names):
    """The flux or probe script beside this one, as a module: its name in
    the tree (fluxes.py) or where installed (poisson-fluxes)."""
    for name in names:
        path = os.path.join(HERE, name)
        if os.path.exists(path):
            loader = importlib.machinery.SourceFileLoader(module, path)
            spec = importlib.util.spec_from_loader(module, loader)
            loaded = importlib.util.module_from_spec(spec)
            loader.exec_module(loaded)
            return loaded
    raise ImportError("%s: not beside %s" % (" or ".join(names), HERE))


fluxes = sibling_script("fluxes", "fluxes.py", "poisson-fluxes")
probe = sibling_script("probe", "probe.py", "poisson-probe")

PROG = "converge.py"
# Linear elements: heat flows (reactions, film integrals), nodal values and
# interpolated values converge at second order in h for smooth solutions;
# quadratic ones (curved on curved boundaries) at third order at least.
EXPECTED_ORDER = {1: 2.0, 2: 3.0}
# Heat flows of quadratic elements often converge at order 4 (twice the
# degree, as reactions of smooth solutions do): believed up to 4.5, while
# the bound still uses 3.
HIGHEST_HEAT_ORDER = {1: None, 2: 4.5}
# poisson-prep's options that take a value, passed on as they are (but for
# Mesh.MeshSizeFactor, which each level sets).
PREP_VALUED = ("--size", "--order", "--dirichlet", "--neumann", "--convection", "--radiation", "--diffusivity", "--source",
               "--temperature-unit", "--default-diffusivity", "--default-source", "--setnumber", "--size-in")
PREP_FLAGS = ("--allow-geo-commands",)
FACTOR = "Mesh.MeshSizeFactor"
BOUNDARY = fluxes.BOUNDARY_KINDS


class LevelError(Exception):
    """A level that could not be meshed, solved or read; the message names
    the level, the step and the folder."""


def say(text):
    # Straight to the descriptor: the flux and probe code's stderr is
    # captured on the main thread while levels run in others.
    os.write(2, ("%s: %s\n" % (PROG, text)).encode())


# ---------------------------------------------------------------- command line

def usage_error(text):
    sys.stderr.write("%s: %s (%s --help shows the usage)\n" % (PROG, text, PROG))
    sys.exit(2)


def parse_args(argv):
    """(own options, poisson-prep's options). The study's options are
    taken out; every other word is poisson-prep's, with its value."""
    if any(a in ("-h", "--help") for a in argv):
        text = __doc__.split("\n\n", 1)[1].split("\nNeeds", 1)[0]
        sys.stdout.write(text.replace("poisson-converge MODEL", PROG + " MODEL") + "\n")
        sys.exit(0)
    own_valued = ("--levels", "--ratio", "--at", "--quantity", "--png", "--prep", "--jobs",
                  "--target", "--max-nodes")
    own_flags = ("--csv", "--json", "--remesh")
    opts = {"levels": 3, "ratio": 2.0, "at": [], "quantity": [], "png": None, "prep": None, "jobs": 2,
            "csv": False, "json": False, "remesh": False, "factor": 1.0}
    positional, prep = [], []
    k = 0
    while k < len(argv):
        a = argv[k]
        name, eq, inline = a.partition("=")
        if a in own_flags:
            opts[a[2:]] = True
        elif name in own_valued:
            if eq:
                value = inline
            else:
                if k + 1 >= len(argv):
                    usage_error("%s needs a value" % a)
                k += 1
                value = argv[k]
            key = name[2:].replace("-", "_")
            if key in ("at", "quantity"):
                opts[key].append(value)
            else:
                opts[key] = value
        elif a in PREP_FLAGS:
            prep.append(a)
        elif a in PREP_VALUED:
            if k + 1 >= len(argv):
                usage_error("%s needs a value" % a)
            k += 1
            if a == "--setnumber" and argv[k].partition("=")[0] == FACTOR:
                opts["factor"] = number_of(argv[k].partition("=")[2], "--setnumber " + FACTOR, positive=True)
            else:
                prep += [a, argv[k]]
        elif a.startswith("--"):
            usage_error("unknown option %s" % a)
        else:
            positional.append(a)
        k += 1
    if len(positional) != 2:
        usage_error("expected MODEL and OUT, got %d word%s outside options: %s"
                    % (len(positional), "" if len(positional) == 1 else "s", " ".join(positional) or "none"))
    opts["model"], opts["out"] = positional
    try:
        opts["levels"] = int(opts["levels"])
    except ValueError:
        usage_error("--levels %s: not a whole number" % opts["levels"])
    if opts["levels"] < 2:
        usage_error("--levels %d: a study needs at least 2 levels (3 for an observed order)" % opts["levels"])
    opts["ratio"] = number_of(opts["ratio"], "--ratio")
    if not opts["ratio"] > 1:
        usage_error("--ratio %g: the refinement ratio must be above 1" % opts["ratio"])
    try:
        opts["jobs"] = int(opts["jobs"])
    except ValueError:
        usage_error("--jobs %s: not a whole number" % opts["jobs"])
    if opts["jobs"] < 1:
        usage_error("--jobs %d: at least 1" % opts["jobs"])
    if opts["csv"] and opts["json"]:
        usage_error("--csv and --json: choose one")
    if "target" in opts:
        opts["target"] = number_of(opts["target"], "--target", positive=True)
        if not opts["target"] < 1:
            usage_error("--target %g: a relative error below 1" % opts["target"])
        if len(opts["quantity"]) != 1:
            usage_error("--target needs one --quantity GROUP (a Dirichlet or convection group, whose heat out is "
                        "refined for) or max or min")
        try:
            opts["max_nodes"] = int(float(opts.get("max_nodes", 1e6)))
        except ValueError:
            usage_error("--max-nodes %s: not a whole number" % opts["max_nodes"])
        if opts["max_nodes"] < 1:
            usage_error("--max-nodes %d: at least 1" % opts["max_nodes"])
        # The extremes' functional is made for linear elements: quadratic ones' nodal errors alternate
        # between vertices and edge nodes, the extreme falls on the worst, and the ball's mean does not
        # see it (bench/CONVERGE.md).
        if any(a == "--order" and b == "2" for a, b in zip(prep, prep[1:])) and opts["quantity"][0] in ("max", "min"):
            usage_error("--target %s refines linear meshes; drop --order 2 (a heat out's target works with it)"
                        % opts["quantity"][0])
    elif "max_nodes" in opts:
        usage_error("--max-nodes belongs to --target")
    points = []
    for text in opts["at"]:
        try:
            points.append([float(c) for c in text.split(",")])
        except ValueError:
            usage_error("--at %s: expected X,Y or X,Y,Z" % text)
        if len(points[-1]) not in (2, 3) or not all(math.isfinite(c) for c in points[-1]):
            usage_error("--at %s: expected X,Y or X,Y,Z" % text)
    opts["points"] = points
    if opts["model"].lower().endswith(".msh"):
        usage_error("%s: a mesh cannot be remeshed at other sizes; give the .geo model" % opts["model"])
    opts["prep"] = opts["prep"] or find_prep()
    return opts, prep


def number_of(text, what, positive=False):
    try:
        v = float(text)
    except ValueError:
        usage_error("%s %s: not a number" % (what, text))
    if not math.isfinite(v) or (positive and v <= 0):
        usage_error("%s %s: not a %snumber" % (what, text, "positive " if positive else "finite "))
    return v


def find_prep():
    """poisson-prep beside this script (installed), else on PATH."""
    for candidate in (os.path.join(HERE, "poisson-prep"), shutil.which("poisson-prep")):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    usage_error("poisson-prep is neither beside %s nor on PATH: give --prep PROGRAM" % PROG)


# ---------------------------------------------------------------- one level

class Level:
    def __init__(self, number, factor, folder):
        self.number, self.factor, self.folder = number, factor, folder
        self.nodes = self.elements = 0
        self.h = math.nan
        self.order = 1  # of the elements
        self.seconds = 0.0
        self.solver = ""
        self.quantities = {}  # name -> (kind, value)
        self.dim = None
        self.split = None  # how many times the coarsest mesh is split for this level, None: meshed at its size

    def how(self):
        return "sizes x %.4g" % self.factor if self.split is None else "the coarsest mesh split %d times" % self.split


def run_logged(command, log, shell=False):
    """command with its standard output in the file log and its standard
    error in log's .err beside it; (status, why: the last line of standard
    error that says something, or the status, and where the rest is)."""
    err_path = os.path.splitext(log)[0] + ".err"
    with open(log, "w") as f, open(err_path, "w") as err:
        done = subprocess.run(command, stdout=f, stderr=err, shell=shell, stdin=subprocess.DEVNULL)
    with open(err_path, errors="replace") as f:
        said = [line.strip() for line in f if any(c.isalnum() for c in line)]
    why = said[-1] if said else "status %d" % done.returncode
    if len(said) > 1:
        why += " (all of it in %s)" % err_path
    return done.returncode, why


def may_split(opts):
    """Whether the levels are the coarsest mesh split (ratio 2: each split
    halves every edge, Gmsh putting the new boundary nodes on the model's
    curves and surfaces), rather than the model meshed again at each size."""
    return opts["ratio"] == 2 and not opts["remesh"] and opts["levels"] <= 5


def mesh_level(opts, prep_args, level):
    """poisson-prep on MODEL into the level's folder; returns the command
    it suggests for solving it."""
    os.makedirs(level.folder, exist_ok=True)
    if level.split is None:
        sizes = ["--setnumber", "%s=%.17g" % (FACTOR, level.factor)]
    else:
        # The coarsest mesh, split: the same mesh on every level, nested.
        sizes = ["--setnumber", "%s=%.17g" % (FACTOR, opts["factor"]), "--split", str(level.split)]
    command = [opts["prep"], opts["model"], level.folder] + prep_args + sizes
    log = os.path.join(level.folder, "prep.log")
    status, why = run_logged(command, log)
    if status != 0:
        raise LevelError("level %d: poisson-prep failed: %s" % (level.number, why), status == 2)
    with open(log) as f:
        lines = f.read().splitlines()
    for k, line in enumerate(lines):
        if k == 0 and "D, " in line:
            level.dim = int(line[line.index("D, ") - 1])  # "... -> FOLDER (2D, linear triangles)"
        if line.startswith("  nodes"):
            level.nodes = int(line.split()[1])
        elif line.startswith("  elements"):
            level.elements = int(line.split()[1])
        elif line == "solve with:" and k + 1 < len(lines):
            return lines[k + 1].strip()
    raise LevelError("level %d: %s does not end with the command that solves the folder" % (level.number, log))


def solve_level(level, command):
    start = time.monotonic()
    status, why = run_logged(command, os.path.join(level.folder, "solve.log"), shell=True)
    level.seconds += time.monotonic() - start
    words = shlex.split(command)
    level.solver = "poisson-mpi" if words and words[0] == "mpirun" else "poisson (%s)" % (
        "CG" if "\\n1\\n1\\n" in command else "LDLT")
    if status != 0:
        raise LevelError("level %d: the solve (%s) failed: %s" % (level.number, command, why))


def prepare_and_solve(opts, prep_args, level, command=None):
    """Meshes the level (unless command, the solve of a level meshed
    already, is given) and solves it; level.seconds adds up both."""
    if command is None:
        start = time.monotonic()
        say("level %d of %d: meshing (%s)" % (level.number, opts["levels"], level.how()))
        command = mesh_level(opts, prep_args, level)
        level.seconds = time.monotonic() - start
    say("level %d of %d: solving %d nodes, %d elements" % (level.number, opts["levels"], level.nodes,
                                                          level.elements))
    solve_level(level, command)
    return level


def captured(function, *args):
    """(status, standard output, standard error) of a script's main()."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            status = function(*args)
        except SystemExit as e:
            status = e.code
    return status, out.getvalue(), err.getvalue()


def read_level(opts, level):
    """The level's quantities: heat out per boundary row (poisson-fluxes),
    the field's min and max, and the probes (poisson-probe)."""
    folder = level.folder
    start = time.monotonic()
    status, out, err = captured(fluxes.main, [folder, "--csv"])
    for line in err.strip().splitlines():
        say("level %d: %s" % (level.number, line))
    if status not in (0, 1) or not out:
        raise LevelError("level %d: the heat flows of %s could not be computed" % (level.number, folder))
    for row in csv.DictReader(io.StringIO(out)):
        if row["kind"] in BOUNDARY:
            level.quantities[row["group"]] = ("heat out", float(row["heat_out"]))
    tables = poisson_results.Tables(folder, mesh_only=True)
    solution, _ = poisson_results.choose_solution(tables)
    level.quantities["max"] = ("field", float(np.max(solution.values)))
    level.quantities["min"] = ("field", float(np.min(solution.values)))
    volume = float(np.sum(poisson_results.element_volumes(tables.coords, tables.elements)))
    level.nodes, level.elements = tables.node_count, tables.element_count
    level.h = (volume / tables.element_count) ** (1.0 / tables.dim)
    level.dim = tables.dim
    level.order = tables.kind.order
    if opts["points"]:
        for text, point in zip(opts["at"], opts["points"]):
            if len(point) != tables.dim:
                raise LevelError("--at %s: %dD, but the model is %dD" % (text, len(point), tables.dim), True)
        args = [folder] + sum((["--at", t] for t in opts["at"]), [])
        status, out, err = captured(probe.main, args)
        if status != 0:
            raise LevelError("level %d: probing %s failed: %s" % (level.number, folder, err.strip()))
        for text, row in zip(opts["at"], csv.DictReader(io.StringIO(out))):
            value = float("nan") if row["u"] == "outside" else float(row["u"])
            level.quantities[text] = ("probe", value)
    level.seconds += time.monotonic() - start


def group_names(folder):
    path = os.path.join(folder, "groups.json")
    try:
        with open(path) as f:
            return [g.get("name") for g in json.load(f).get("groups", [])]
    except (OSError, ValueError, AttributeError):
        return []


# ---------------------------------------------------------------- the study

def study(opts, levels):
    """[(name, kind, values per level, Estimate)] in the finest level's
    row order, restricted to --quantity when given."""
    names = [n for n in levels[-1].quantities if all(n in lv.quantities for lv in levels)]
    if opts["quantity"]:
        names = [n for n in opts["quantity"] if n in names]
    h = [lv.h for lv in levels]
    heat_scale = max((abs(v) for lv in levels for k, v in lv.quantities.values() if k == "heat out"), default=0.0)
    field_scale = max((abs(v) for lv in levels for k, v in lv.quantities.values() if k != "heat out"
                       and math.isfinite(v)), default=0.0)
    expected, highest_heat = EXPECTED_ORDER[levels[-1].order], HIGHEST_HEAT_ORDER[levels[-1].order]
    rows = []
    for name in names:
        kind = levels[-1].quantities[name][0]
        values = [lv.quantities[name][1] for lv in levels]
        if not all(math.isfinite(v) for v in values):
            out = [lv.number for lv, v in zip(levels, values) if not math.isfinite(v)]
            est = grid_convergence.Estimate(math.nan, math.nan, math.nan, grid_convergence.NOT_ASYMPTOTIC,
                                            "outside the mesh on level %s" % ", ".join(map(str, out)))
        else:
            heat = kind == "heat out"
            est = grid_convergence.estimate(h, values, expected, heat_scale if heat else field_scale,
                                            highest_heat if heat else None)
        rows.append((name, kind, values, est))
    return rows


def g(v, digits=7):
    return "-" if v is None or not math.isfinite(v) else "%.*g" % (digits, v)


def write_table(opts, levels, rows, out):
    out.write("%s: %d levels, ratio %g, %dD, %s\n\n" % (opts["model"], len(levels), opts["ratio"], levels[-1].dim,
                                                      "nested (the coarsest mesh split)" if levels[-1].split else
                                                      "each level meshed at its size"))
    table = [("level", "nodes", "elements", "h", "solved by", "seconds", "folder")]
    for lv in levels:
        table.append((str(lv.number), str(lv.nodes), str(lv.elements), g(lv.h, 4), lv.solver,
                      "%.2f" % lv.seconds, lv.folder))
    aligned(table, out, left=(4, 6))
    out.write("\n")
    table = [("quantity", "kind") + tuple("level %d" % lv.number for lv in levels) +
             ("order", "extrapolated", "uncertainty", "verdict")]
    for name, kind, values, est in rows:
        table.append((name, kind) + tuple(g(v) for v in values) +
                     (g(est.order, 3), g(est.value), g(est.uncertainty, 2), est.verdict_text()))
    aligned(table, out, left=(0, 1, len(table[0]) - 1))
    out.write("\nheat out: heat leaving through the group (poisson-fluxes' sign, negative where it enters); "
              "uncertainty: bound on the finest level's error (grid convergence index, safety factor %g), "
              "which brackets the extrapolated value\n" % grid_convergence.SAFETY)


def aligned(table, out, left=()):
    widths = [max(len(r[c]) for r in table) for c in range(len(table[0]))]
    for r in table:
        out.write("  ".join(c.ljust(w) if k in left else c.rjust(w)
                            for k, (c, w) in enumerate(zip(r, widths))).rstrip() + "\n")


def number(v):
    return repr(float(v)) if v is not None and math.isfinite(v) else ""


def write_csv(levels, rows, out):
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["quantity", "kind", "value", "uncertainty", "order", "verdict", "finest"] +
               ["level%d" % lv.number for lv in levels])
    for name, kind, values, est in rows:
        w.writerow([name, kind, number(est.value), number(est.uncertainty), number(est.order), est.verdict_text(),
                    number(values[-1])] + [number(v) for v in values])


def as_json(opts, levels, rows):
    def clean(v):
        return v if v is not None and math.isfinite(v) else None
    return {
        "model": opts["model"], "ratio": opts["ratio"], "nested": levels[-1].split is not None,
        "expected_order": EXPECTED_ORDER[levels[-1].order],
        "levels": [{"level": lv.number, "folder": lv.folder, "size_factor": lv.factor, "nodes": lv.nodes,
                    "elements": lv.elements, "h": clean(lv.h), "solver": lv.solver, "seconds": lv.seconds}
                   for lv in levels],
        "quantities": [{"quantity": name, "kind": kind, "values": [clean(v) for v in values],
                        "value": clean(est.value), "uncertainty": clean(est.uncertainty),
                        "order": clean(est.order), "verdict": est.verdict, "reason": est.reason}
                       for name, kind, values, est in rows],
    }


def import_matplotlib():
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot  # noqa: F401
    except ImportError:
        pass


def draw(path, levels, rows):
    """Each changing quantity's values against h, with the extrapolated
    value and its band at h = 0."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    shown = [r for r in rows if r[3].verdict != grid_convergence.EXACT and math.isfinite(r[3].value)]
    if not shown:
        shown = rows[:1]
    cols = min(3, max(len(shown), 1))
    lines = (len(shown) + cols - 1) // cols
    fig, axes = plt.subplots(lines, cols, figsize=(4.2 * cols, 3.3 * lines), squeeze=False)
    h = [lv.h for lv in levels]
    for ax in axes.ravel()[len(shown):]:
        ax.set_visible(False)
    for ax, (name, kind, values, est) in zip(axes.ravel(), shown):
        ax.plot(h, values, "o-", label="levels")
        if math.isfinite(est.value):
            ax.errorbar([0.0], [est.value], yerr=[est.uncertainty if math.isfinite(est.uncertainty) else 0],
                        fmt="s", color="C3", capsize=4, label="extrapolated ± U")
        ax.set_title("%s (%s)\np = %s, %s" % (name, kind, g(est.order, 3), est.verdict.split(":")[0]), fontsize=9)
        ax.set_xlabel("h")
        ax.set_xlim(left=-0.05 * max(h))
        ax.tick_params(labelsize=8)
        ax.legend(fontsize=7)
    fig.tight_layout()
    tmp = path + ".tmp.png"
    fig.savefig(tmp, dpi=100)
    plt.close(fig)
    os.replace(tmp, path)


def main(argv):
    opts, prep_args = parse_args(argv)
    if "target" in opts:
        return target_refinement.refine(opts, prep_args, sys.modules[__name__])
    out = opts["out"]
    os.makedirs(out, exist_ok=True)
    n = opts["levels"]
    factors = [opts["factor"] / opts["ratio"] ** k for k in range(n)]
    levels = [Level(k + 1, factors[k], os.path.join(out, "level%d" % (k + 1))) for k in range(n)]
    start = time.monotonic()
    # matplotlib takes a good part of a second to import: done while the
    # levels are solved.
    plotting = threading.Thread(target=import_matplotlib, daemon=True)
    plotting.start()
    try:
        # With --quantity, or levels that may be the coarsest mesh split,
        # the coarsest mesh comes first: its groups.json shows whether every
        # name is a group before the finer levels are paid for, and its
        # dimension whether to split. Otherwise every level starts at once.
        first_command = None
        if opts["quantity"] or may_split(opts):
            say("level 1 of %d: meshing (%s)" % (n, levels[0].how()))
            first_command = mesh_level(opts, prep_args, levels[0])
            levels[0].seconds = time.monotonic() - start
            if may_split(opts) and levels[0].dim == 2:
                # Triangles split into four like ones; split tetrahedra
                # near curved faces converge far slower than tetrahedra
                # meshed at each size (orders 0.5 and 0.8 on the pipe and the
                # shell), so 3D models are meshed again at each size.
                for k, lv in enumerate(levels):
                    lv.split = k
            names = group_names(levels[0].folder)
            for q in opts["quantity"]:
                if q not in names + ["max", "min"] + opts["at"]:
                    sys.stderr.write("%s: --quantity %s: no such group in %s (groups: %s; or max, min, a --at "
                                     "point)\n" % (PROG, q, opts["model"], ", ".join(names) or "none"))
                    return 2
        # The finest level is the longest: started first, the others beside
        # it; each is read as soon as it is solved.
        with concurrent.futures.ThreadPoolExecutor(max_workers=opts["jobs"]) as pool:
            jobs = {}
            for lv in reversed(levels[1:]):
                jobs[lv.number] = pool.submit(prepare_and_solve, opts, prep_args, lv)
            jobs[1] = pool.submit(prepare_and_solve, opts, prep_args, levels[0], first_command)
            try:
                for lv in levels:
                    jobs[lv.number].result()
                    read_level(opts, lv)
                    say("level %d of %d: done, %d nodes, h = %.4g (%.1f s)"
                        % (lv.number, n, lv.nodes, lv.h, time.monotonic() - start))
            except BaseException:
                for job in jobs.values():
                    job.cancel()
                raise
    except LevelError as e:
        sys.stderr.write("%s: %s\n" % (PROG, e.args[0]))
        return 2 if len(e.args) > 1 and e.args[1] else 1
    except InputError as e:
        sys.stderr.write("%s: %s\n" % (PROG, e))
        return 1
    for a, b in zip(levels, levels[1:]):
        if not b.h < a.h / opts["ratio"] ** 0.5:
            sys.stderr.write("%s: levels %d and %d have mesh sizes %.4g and %.4g: the mesh did not refine (does the "
                             "model set %s itself?)\n" % (PROG, a.number, b.number, a.h, b.h, FACTOR))
            return 1
    rows = study(opts, levels)
    with open(os.path.join(out, "convergence.json"), "w") as f:
        json.dump(as_json(opts, levels, rows), f, indent=1)
    if opts["json"]:
        json.dump(as_json(opts, levels, rows), sys.stdout, indent=1)
        sys.stdout.write("\n")
    elif opts["csv"]:
        write_csv(levels, rows, sys.stdout)
    else:
        write_table(opts, levels, rows, sys.stdout)
    png = opts["png"] or os.path.join(out, "convergence.png")
    plotting.join()
    try:
        draw(png, levels, rows)
    except ImportError:
        say("no picture: python3-matplotlib is missing")
    except OSError as e:
        say("%s: cannot write the picture (%s)" % (png, e.strerror))
    say("done in %.1f s; levels in %s" % (time.monotonic() - start, out))
    return 0


if __name__ == "__main__":
    PROG = os.path.basename(sys.argv[0])  # converge.py, or poisson-converge where installed
    sys.exit(main(sys.argv[1:]))
