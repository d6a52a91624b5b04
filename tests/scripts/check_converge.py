"""scripts/converge.py against heat flows known exactly.

usage: check_converge.py CONVERGE_SCRIPT POISSON_PREP WORK_DIR [study|target|refusals]...
Each model of data/converge is studied on three levels from a coarse mesh,
and the answer the tool never sees is checked against what it reports:
the interval extrapolated value +- U holds the exact heat flow, U bounds
the finest level's actual error and is at most 5 times it (a bar that is
honest and still useful), for
  - a quarter of an insulated pipe in 2D and 3D, u = a + b ln r, held at
    100 inside, convection to 20 outside (in 2D also radiating instead);
  - an eighth of a spherical shell, u = a + b / r, the same conditions;
  - the 3D pipe and the shell with curved quadratic elements (--order 2);
  - half of a straight fin, held at its base, convection on its side and
    tip: the 2D series solution.
An L-shaped plate whose heat turns round the re-entrant corner converges
at order 4/3: the study must say that the order is below 2, and its
interval must hold the heat flow of a far finer study. Refinement to a
target reaches it on the pipe, the shell, the L-shape and the fin (the
heat out of its film), the corrected value within its bound of the exact
one, with at most a third of the nodes uniform refinement needs for the
same error; a budget too small ends with the best value and status 1.
Then commands the tool must refuse, each
with one line on standard error.
"""

import csv
import io
import json
import math
import os
import shutil
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import poisson_io  # noqa: E402

CONVERGE, PREP, WORK = sys.argv[1:4]
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "converge")
failures = poisson_io.Failures()
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)

T_IN, H, T_AIR, K = 100.0, 2.0, 20.0, 1.5  # inner value, film coefficient, air, conductivity
R1, R2 = 1.0, 2.0
PIPE_CONDITIONS = ["--dirichlet", "inner=%g" % T_IN, "--convection", "outer=%g,%g" % (H, T_AIR),
                   "--diffusivity", "wall=%g" % K]


def pipe_heat(length=1.0):
    """A quarter of the pipe: conduction through the wall and the film in series."""
    return length * (math.pi / 2) * (T_IN - T_AIR) / (math.log(R2 / R1) / K + 1 / (H * R2))


def shell_heat():
    """An eighth of the shell."""
    return (math.pi / 2) * (T_IN - T_AIR) / ((1 / R1 - 1 / R2) / K + 1 / (H * R2 ** 2))


EMISSIVITY, SIGMA = 0.8, 5.670374419e-8


def radiating_pipe_heat():
    """The 2D quarter pipe radiating outside (in degrees Celsius): the wall's
    conduction equals the loss ε σ (T⁴ − T∞⁴) at the outer temperature."""
    def imbalance(t):
        return K * (T_IN - t) / (R2 * math.log(R2 / R1)) - EMISSIVITY * SIGMA * ((t + 273.15) ** 4 - (T_AIR + 273.15) ** 4)
    lo, hi = T_AIR, T_IN
    for _ in range(200):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if imbalance(mid) > 0 else (lo, mid)
    return (math.pi / 2) * K * (T_IN - lo) / math.log(R2 / R1)


FIN = dict(length=1.0, half_thickness=0.25, k=1.0, h=2.0)


def fin_heat(terms=200_000):
    """Heat into half a fin held at 1 at its base, with convection to 0 on
    its side and tip (D = k): u = sum_n C_n cos(l_n y) X_n(x), l_n w tan(l_n w)
    = h w / k, X_n = cosh(l_n (L - x)) + h / (k l_n) sinh(l_n (L - x)). The
    terms fall as c / n^2, so the rest after N of them is about N times the
    last; with it, 2e5 terms agree with 4e6 to 2e-13."""
    L, w, k, h = (FIN[key] for key in ("length", "half_thickness", "k", "h"))
    n = np.arange(terms)
    lo, hi = n * math.pi, n * math.pi + math.pi / 2  # the n-th root of x sin x - Bi cos x lies between
    biot = h * w / k
    sign_lo = np.sign(lo * np.sin(lo) - biot * np.cos(lo))
    for _ in range(55):
        mid = (lo + hi) / 2
        below = np.sign(mid * np.sin(mid) - biot * np.cos(mid)) == sign_lo
        lo, hi = np.where(below, mid, lo), np.where(below, hi, mid)
    lam = (lo + hi) / 2 / w
    coefficient = (np.sin(lam * w) / lam) / (w / 2 + np.sin(2 * lam * w) / (4 * lam))  # of X_n(0) cos(l_n y)
    t, m = np.tanh(lam * L), h / (k * lam)
    series = k * coefficient * (t + m) / (1 + m * t) * np.sin(lam * w)
    return float(np.sum(series) + series[-1] * terms)


# The L-shape's heat flow, from the same study on meshes 32 to 128 times
# finer (9e4 to 1.4e6 nodes): 0.3908505 +- 9e-6, order 1.33.
L_SHAPE_REFERENCE = 0.3908505


def study(name, model, args, expect=0):
    out = os.path.join(WORK, name)
    r = poisson_io.run([sys.executable, CONVERGE, os.path.join(DATA, model), out, "--prep", PREP, "--csv"] + args,
                       "", timeout=300)
    if not failures.check(r.returncode == expect, "%s: status %d, %s" % (name, r.returncode, r.stderr[-600:])):
        return None, out, r
    rows = {row["quantity"]: row for row in csv.DictReader(io.StringIO(r.stdout))} if expect == 0 else {}
    return rows, out, r


def check_interval(name, row, exact):
    """The interval holds exact; U bounds the finest level's error, within 5x."""
    value, u, finest = float(row["value"]), float(row["uncertainty"]), float(row["finest"])
    error = abs(finest - exact)
    print("%-8s %-6s exact %.9g  extrapolated %.9g +- %.3g  finest error %.3g  U/error %.2f  order %s"
          % (name, row["quantity"], exact, value, u, error, u / error if error else math.inf, row["order"][:5]))
    failures.check(abs(value - exact) <= u, "%s %s: %.9g +- %.3g does not hold the exact %.9g"
                   % (name, row["quantity"], value, u, exact))
    failures.check(error <= u <= 5 * error, "%s %s: U = %.3g against the finest level's error %.3g (%.9g, exact %.9g)"
                   % (name, row["quantity"], u, error, finest, exact))


# ------------------------------------------------------------ exact answers

CASES = [
    # name, model, options, {group: exact heat out}
    ("pipe 2D", "pipe_2d.geo", PIPE_CONDITIONS, {"inner": -pipe_heat(), "outer": pipe_heat()}),
    ("pipe 3D", "pipe_3d.geo", PIPE_CONDITIONS, {"inner": -pipe_heat(0.5), "outer": pipe_heat(0.5)}),
    ("shell", "shell.geo", PIPE_CONDITIONS, {"inner": -shell_heat(), "outer": shell_heat()}),
    # Curved quadratic elements: heat flows at order 4 or so, which only
    # the expected order 3 of --order 2 calls asymptotic (linear's 2 would
    # call it far above).
    ("pipe 3D P2", "pipe_3d.geo", PIPE_CONDITIONS + ["--order", "2"],
     {"inner": -pipe_heat(0.5), "outer": pipe_heat(0.5)}),
    ("shell P2", "shell.geo", PIPE_CONDITIONS + ["--order", "2"], {"inner": -shell_heat(), "outer": shell_heat()}),
    # Radiation: each level's answer is Newton's converged one.
    ("pipe 2D radiating", "pipe_2d.geo", ["--dirichlet", "inner=%g" % T_IN, "--radiation", "outer=%g,%g"
                                          % (EMISSIVITY, T_AIR), "--temperature-unit", "C", "--diffusivity", "wall=%g" % K],
     {"inner": -radiating_pipe_heat(), "outer": radiating_pipe_heat()}),
    ("fin", "fin.geo", ["--dirichlet", "base=1", "--convection", "air=%g,0" % FIN["h"],
                        "--default-diffusivity", "%g" % FIN["k"]], {"base": -fin_heat(), "air": fin_heat()}),
]

def exact_answers():
    """Pipe, shell and fin: intervals and U against the exact heat flows."""
    for name, model, args, exact in CASES:
        rows, out, _ = study(name.replace(" ", "_"), model, args)
        if rows is None:
            continue
        for group, heat in exact.items():
            if failures.check(group in rows, "%s: no row %s in %s" % (name, group, list(rows))):
                check_interval(name, rows[group], heat)
                failures.check(rows[group]["verdict"] == "asymptotic", "%s %s: a smooth solution, yet %s"
                               % (name, group, rows[group]["verdict"]))
        # The symmetry cuts carry nothing on any mesh: exact, not a trend.
        cuts = rows.get("cuts") or rows.get("middle")
        failures.check(cuts is not None and float(cuts["value"]) == 0 and cuts["verdict"].startswith("exact"),
                       "%s: the insulated cuts: %s" % (name, cuts))
        for k in (1, 2, 3):
            failures.check(os.path.exists(os.path.join(out, "level%d" % k, "solution.txt")),
                           "%s: level %d's folder is not kept" % (name, k))
        failures.check(os.path.getsize(os.path.join(out, "convergence.png")) > 1000, "%s: no picture" % name)


# ------------------------------------------------ a singular corner, and JSON

def singular_corner():
    """The L-shape: an order below 2, said, and the reference inside."""
    out = os.path.join(WORK, "l_shape")
    r = poisson_io.run([sys.executable, CONVERGE, os.path.join(DATA, "l_shape.geo"), out, "--prep", PREP,
                        "--dirichlet", "hot=1", "--dirichlet", "cold=0", "--json"], "", timeout=300)
    if failures.check(r.returncode == 0, "L-shape: status %d, %s" % (r.returncode, r.stderr[-600:])):
        doc = json.loads(r.stdout)
        q = {row["quantity"]: row for row in doc["quantities"]}
        cold = q["cold"]
        # A 2D model at ratio 2: the coarsest mesh split, so each level has 4 times the elements.
        elements = [lv["elements"] for lv in doc["levels"]]
        failures.check(doc["nested"] and elements[1] == 4 * elements[0] and elements[2] == 16 * elements[0],
                       "L-shape: not nested: %s, elements %s" % (doc["nested"], elements))
        failures.check(len(doc["levels"]) == 3 and len(cold["values"]) == 3 and
                       all(lv["nodes"] < lv2["nodes"] for lv, lv2 in zip(doc["levels"], doc["levels"][1:])),
                       "L-shape: the JSON's levels: %s" % doc["levels"])
        failures.check(cold["order"] is not None and 1.0 < cold["order"] < 1.6 and cold["verdict"].startswith("not asymptotic")
                       and "below" in cold["reason"], "L-shape: order and verdict %s" % cold)
        failures.check(abs(cold["value"] - L_SHAPE_REFERENCE) <= cold["uncertainty"],
                       "L-shape: %.9g +- %.3g does not hold the reference %.9g"
                       % (cold["value"], cold["uncertainty"], L_SHAPE_REFERENCE))
        failures.check(abs(q["hot"]["value"] + L_SHAPE_REFERENCE) <= q["hot"]["uncertainty"],
                       "L-shape: heat out of 'hot' is not the negative of 'cold': %s" % q["hot"])


# --------------------------------------------- four levels, probes, a filter

def four_levels():
    """The least-squares form, probes and a --quantity filter, on levels
    each meshed at its size (--remesh)."""
    rows, out, r = study("pipe_four_levels", "pipe_2d.geo", PIPE_CONDITIONS +
                         ["--levels", "4", "--remesh", "--setnumber", "lc=0.3", "--at", "1.2,0.9", "--quantity", "outer",
                          "--quantity", "1.2,0.9", "--quantity", "max"])
    if rows is not None:
        failures.check(list(rows) == ["outer", "1.2,0.9", "max"], "four levels: rows %s" % list(rows))
        if "outer" in rows:
            row = rows["outer"]
            failures.check(abs(float(row["value"]) - pipe_heat()) <= float(row["uncertainty"]) and
                           all(row["level%d" % k] for k in range(1, 5)), "four levels: %s" % row)
        if "1.2,0.9" in rows:
            b = -pipe_heat() / (K * math.pi / 2)  # u = T_IN + b ln r
            exact = T_IN + b * math.log(math.hypot(1.2, 0.9))
            failures.check(abs(float(rows["1.2,0.9"]["value"]) - exact) <= float(rows["1.2,0.9"]["uncertainty"]),
                           "four levels: the probe %s against %.9g" % (rows["1.2,0.9"], exact))
        failures.check(rows.get("max", {}).get("value") == "100.0", "four levels: max %s" % rows.get("max"))


# ------------------------------------------------------- refinement to a target

def target(name, model, args, extra):
    out = os.path.join(WORK, name)
    return poisson_io.run([sys.executable, CONVERGE, os.path.join(DATA, model), out, "--prep", PREP] + args + extra,
                          "", timeout=300)


def final_line(r, group):
    """(value, bound, nodes) of the closing 'GROUP heat out: V +- B (...), N nodes' line
    ('max value: ...' for an extreme)."""
    for line in r.stdout.splitlines():
        if line.startswith((group + " heat out: ", group + " value: ")):
            words = line.split(": ", 1)[1].split()
            return float(words[0]), float(words[2]), int(words[5])
    return None


def square_max(terms=4001):
    """u at the centre of the unit square held at 0 round a unit source,
    -laplace u = 1: sum over odd m, n of 16 (-1)^((m+n)/2 - 1) / (pi^4 m n (m^2 + n^2))."""
    m = np.arange(1, terms, 2, dtype=float)
    mm, nn = np.meshgrid(m, m)
    sign = np.where(((mm + nn) / 2 - 1) % 2 == 0, 1.0, -1.0)
    return float(np.sum(16 * sign / (math.pi ** 4 * mm * nn * (mm ** 2 + nn ** 2))))


SQUARE_MAX = square_max()

# Uniform refinement for comparison: (nodes, error) of a uniform mesh
# (poisson-prep's sizes scaled; bench/converge_uniform.py) and the order at
# which uniform meshes converge: 4/3 round the L-shape's corner; 2, the
# most linear elements give, elsewhere (the fin's study saw 1.57), so that
# the comparison errs on uniform's side. Nodes grow as h^-dimension.
TARGETS = [
    # name, model, options, group, target, exact heat out, uniform refinement (nodes, error, order, dimension)
    ("target pipe", "pipe_2d.geo", PIPE_CONDITIONS, "inner", 1e-4, -pipe_heat(), None),
    ("target pipe 3D", "pipe_3d.geo", PIPE_CONDITIONS, "inner", 1e-4, -pipe_heat(0.5), (33329, 5.317e-3, 2.0, 3)),
    # Quadratic elements: the same mode, its estimate from cubic weights.
    ("target pipe 3D P2", "pipe_3d.geo", PIPE_CONDITIONS + ["--order", "2"], "inner", 1e-6, -pipe_heat(0.5), None),
    ("target shell", "shell.geo", PIPE_CONDITIONS, "inner", 2e-3, -shell_heat(), (57347, 0.08562, 2.0, 3)),
    ("target L-shape", "l_shape.geo", ["--dirichlet", "hot=1", "--dirichlet", "cold=0"], "hot", 1e-4,
     -L_SHAPE_REFERENCE, (1489, 7.3e-4, 4 / 3, 2)),
    ("target fin film", "fin.geo", ["--dirichlet", "base=1", "--convection", "air=%g,0" % FIN["h"],
                                    "--default-diffusivity", "%g" % FIN["k"]], "air", 1e-4, fin_heat(),
     (535, 8.2e-4, 2.0, 2)),
    # The hottest point of a heated square held at 0, its centre: 0.0736713533 for a unit source
    # and conductivity (the double sine series); held at a Dirichlet node, a maximum is exact.
    ("target square max", "square.geo", ["--dirichlet", "edges=0", "--source", "plate=1", "--diffusivity",
                                         "plate=1"], "max", 1e-4, SQUARE_MAX, None),
    ("target pipe max", "pipe_2d.geo", PIPE_CONDITIONS, "max", 1e-4, T_IN, None),
]
def targets():
    """Refinement to a target: the corrected value within the target and
    within its bound of the exact one, and with at most a third of the
    nodes uniform refinement needs for the same error; a budget too small."""
    for name, model, args, group, goal, exact, uniform in TARGETS:
        r = target(name.replace(" ", "_"), model, args, ["--target", "%g" % goal, "--quantity", group,
                                                         "--max-nodes", "200000"])
        got = final_line(r, group)
        if not failures.check(r.returncode == 0 and got, "%s: status %d, %s %s" % (name, r.returncode, r.stdout[-400:],
                                                                                   r.stderr[-400:])):
            continue
        value, bound, nodes = got
        error = abs(value - exact)
        print("%-14s %d nodes: %.9g +- %.2g, actual error %.2g (%.2g relative), bound / error %.2f"
              % (name, nodes, value, bound, error, error / abs(exact), bound / error if error else math.inf))
        failures.check(bound <= goal * abs(value) and error <= bound,
                       "%s: %.9g +- %.2g, but the exact %.9g is %.2g away" % (name, value, bound, exact, error))
        if uniform:
            needed = uniform[0] * (uniform[1] / error) ** (uniform[3] / uniform[2])
            print("%-14s uniform refinement needs about %.3g nodes for the same error" % (name, needed))
            failures.check(nodes <= needed / 3, "%s: %d nodes, uniform refinement needs %.3g" % (name, nodes, needed))

    # A budget the target cannot be reached within: the best so far, status 1.
    r = target("target_budget", "pipe_2d.geo", PIPE_CONDITIONS, ["--target", "1e-6", "--quantity", "inner",
                                                                 "--max-nodes", "600"])
    failures.check(r.returncode == 1 and final_line(r, "inner") and "budget of 600 nodes" in r.stderr,
                   "a budget too small: status %d, %r %r" % (r.returncode, r.stdout[-300:], r.stderr[-300:]))


# ------------------------------------------------------------- refusals

def refusals():
    """Commands the tool must refuse."""
    REFUSED = [
        # name, extra arguments, status, words the message must hold
        ("one level", ["--levels", "1"], 2, "at least 2 levels"),
        ("levels not a number", ["--levels", "three"], 2, "not a whole number"),
        ("ratio 1", ["--ratio", "1"], 2, "must be above 1"),
        ("ratio below 1", ["--ratio", "0.5"], 2, "must be above 1"),
        ("quantity naming no group", ["--quantity", "outlet"], 2, "--quantity outlet: no such group"),
        ("probe of the wrong dimension", ["--at", "1,1,1"], 2, "3D, but the model is 2D"),
        ("unknown option", ["--levls", "3"], 2, "unknown option --levls"),
        ("csv and json", ["--csv", "--json"], 2, "choose one"),
        ("a group the model lacks", ["--dirichlet", "nowhere=1"], 1, "poisson-prep failed"),
        ("a target without a quantity", ["--target", "1e-3"], 2, "needs one --quantity GROUP"),
        ("a target of 1", ["--target", "1", "--quantity", "inner"], 2, "a relative error below 1"),
        ("a target for a group that is not one", ["--target", "1e-3", "--quantity", "outlet"], 2,
         "--quantity outlet: no such group"),
        ("a target for an insulated group", ["--target", "1e-3", "--quantity", "cuts"], 2,
         "of a Dirichlet or convection group"),
        ("a node budget without a target", ["--max-nodes", "100"], 2, "belongs to --target"),
        ("a maximum's target on quadratic elements", ["--target", "1e-3", "--quantity", "max", "--order", "2"], 2,
         "--target max refines linear meshes"),
    ]
    pipe = os.path.join(DATA, "pipe_2d.geo")
    for name, extra, status, words in REFUSED:
        r = poisson_io.run([sys.executable, CONVERGE, pipe, os.path.join(WORK, "refused"), "--prep", PREP]
                           + PIPE_CONDITIONS + extra, "", timeout=120)
        lines = r.stderr.strip().splitlines()
        failures.check(r.returncode == status and r.stdout == "" and lines and words in lines[-1],
                       "%s: status %d, stdout %r, stderr %r" % (name, r.returncode, r.stdout[:200], r.stderr[-400:]))
    r = poisson_io.run([sys.executable, CONVERGE, os.path.join(WORK, "model.msh"), os.path.join(WORK, "refused"),
                        "--prep", PREP], "", timeout=60)
    failures.check(r.returncode == 2 and "give the .geo model" in r.stderr, "a .msh: %d %r" % (r.returncode, r.stderr))


def estimates():
    """The estimates alone, on values of a known law phi0 + a h^p: unequal
    ratios (re-meshed levels never halve h exactly), an order below the
    elements', oscillation, values that do not change, four levels."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(CONVERGE)))
    import grid_convergence as gc
    cases = [
        # name, h, values, p expected (None: none), verdict starts with, words in the reason
        ("order 2, ratios 2 and 1.7", [0.34, 0.2, 0.1], [3 + 0.7 * h ** 2 for h in (0.34, 0.2, 0.1)], 2.0,
         "asymptotic", ""),
        ("order 4/3", [0.4, 0.2, 0.1], [3 - 0.5 * h ** (4 / 3) for h in (0.4, 0.2, 0.1)], 4 / 3, "not asymptotic",
         "below"),
        ("order 0.3: not extrapolated", [0.4, 0.2, 0.1], [3 + 0.5 * h ** 0.3 for h in (0.4, 0.2, 0.1)], 0.3,
         "not asymptotic", "below"),
        ("oscillation", [0.4, 0.2, 0.1], [3.1, 2.95, 3.02], None, "not asymptotic", "oscillate"),
        ("the same on every level", [0.4, 0.2, 0.1], [5.0, 5.0, 5.0], None, "exact", ""),
        ("four levels", [0.8, 0.4, 0.2, 0.1], [3 + 0.7 * h ** 2 for h in (0.8, 0.4, 0.2, 0.1)], 2.0, "asymptotic", ""),
    ]
    for name, h, values, order, verdict, words in cases:
        est = gc.estimate(h, values, 2.0, 5.0)
        ok = est.verdict.startswith(verdict) and words in est.reason
        if order is not None:
            ok = ok and abs(est.order - order) < 1e-3 and abs(est.value - 3) <= est.uncertainty
            ok = ok and (order >= 0.5 or est.value == values[-1])
            error = abs(values[-1] - 3)  # the finest level's actual error
            ok = ok and error <= est.uncertainty <= 5 * error
        failures.check(ok, "estimate, %s: p %s, %s +- %s, %s (%s)"
                       % (name, est.order, est.value, est.uncertainty, est.verdict, est.reason))


PARTS = {"study": (estimates, exact_answers, singular_corner, four_levels), "target": (targets,),
         "refusals": (refusals,)}
for part in sys.argv[4:] or PARTS:
    for check in PARTS[part]:
        check()
failures.exit()
