"""Refinement of a model's mesh until a Dirichlet or convection group's heat
out, or the field's max or min, is known to a relative error:
poisson-converge --target E --quantity GROUP|max|min.

Each cycle meshes the model (the first as poisson-prep would, the next
through a background size view), solves it with the command poisson-prep
suggests, solves the dual problem (the same tables with 1 on GROUP, 0 on
the other Dirichlet groups and no loads: the same matrix) with the same
command (for a convection group: 0 on every Dirichlet node and the
group's films into 1; for an extreme, a weighted mean round its node as
the load), and estimates the error by the dual-weighted residual
(dual_weighted.py). The answer is the value corrected by that signed
estimate; its bound comes from the corrected values of successive cycles.
It stops when the bound is within E |value| (status 0), or when the node
budget (--max-nodes) is spent (status 1, with the best value and its
bound). Nothing but the history and the closing lines goes to standard
output.
"""

import concurrent.futures
import json
import math
import os
import shlex
import sys
import time

import numpy as np

import dual_weighted
import poisson_results
from poisson_results import InputError

SHARE = 0.7     # of the allowed error, what the next mesh is sized for
# The answer is the value corrected by the signed estimate, J(u_h) + eta. Its
# error is what the estimate misses (the dual's recovery, the polygonal
# boundary); it is bounded from the corrected values of the last two cycles,
# whose errors are taken to fall as the estimate does (e_k = q e_(k-1), q the
# ratio of the two estimates): e_k = SAFETY |Jc_k - Jc_(k-1)| q / (1 - q).
SAFETY = 1.5
# The least bound per |eta|, against a change near zero by chance or a
# corrected value that moved away while the estimate fell: the corrected
# error as a fraction of |eta| measured at most 0.3 on linear elements (the
# pipe, the shell, the L-shape, the fin), about 1.9 on quadratic ones.
FLOOR = {1: 0.3, 2: 2.0}
PRIOR = 0.3     # the corrected error per |eta| the second mesh is sized for (no history yet)
# The first cycle's bound per |eta|: linear elements' estimates run at 0.8 to
# 1.4 times the error; quadratic ones' at about 0.45 (the cubic weights have
# no interior bubbles), so their corrected value may be 1.2 |eta| off.
FIRST = {1: 1.0, 2: 3.0}
GROWTH = 16.0   # at most this many times the nodes from one cycle to the next
MIN_GROWTH = 1.5  # a cycle that cannot grow the mesh this much is not run
EXTREMES = ("max", "min")  # of the nodal field, also refined for
RADIUS = 0.05  # of the first mesh's bounding box diagonal: the ball an extreme's functional averages over
STALL = 0.9     # an estimate above this fraction of the last, twice running, has stopped falling


def _model_with_sizes(path, model, view):
    """A .geo that reads the model, then meshes with the sizes of the view
    alone (the model's points and curvature no longer set them)."""
    with open(path, "w") as f:
        f.write("// written by poisson-converge: the model, meshed with the sizes of the view beside it\n")
        f.write('Include "%s";\n' % os.path.abspath(model))
        f.write('Merge "%s";\n' % os.path.abspath(view))
        f.write("Background Mesh View[PostProcessing.NbViews - 1];\n")
        f.write("Mesh.MeshSizeFromPoints = 0;\nMesh.MeshSizeFromCurvature = 0;\nMesh.MeshSizeExtendFromBoundary = 0;\n")


def _without_size(prep_args):
    """poisson-prep's options but --size, which would pin every size."""
    kept, k = [], 0
    while k < len(prep_args):
        if prep_args[k] == "--size":
            k += 2
            continue
        kept.append(prep_args[k])
        k += 1
    return kept


def _for_folder(command, folder, other):
    """The solve command of folder, made to solve other instead."""
    words = shlex.split(command)
    if folder not in words:
        raise InputError("the suggested solve %r does not name %s" % (command, folder))
    words = [other if w == folder else w for w in words]
    return " ".join(w if w == "|" else shlex.quote(w) for w in words)


def _groups(folder):
    path = os.path.join(folder, "groups.json")
    with open(path) as f:
        return json.load(f)["groups"]


def corrected_bound(history, eta, corrected, facet_size, order=1):
    """The bound on the error of this cycle's corrected value: with no
    earlier cycle, FIRST times |eta|; else from
    the change of the corrected value since the last cycle, its error taken
    to fall as the slower of the estimate and the square of the conditioned
    boundary's facet size (the polygon's error)."""
    if not history:
        return FIRST[order] * abs(eta)
    last_eta, last_corrected, last_facet = history[-1][3], history[-1][4], history[-1][6]
    change = abs(corrected - last_corrected)
    q = abs(eta) / abs(last_eta) if last_eta else 1.0
    if facet_size == facet_size and last_facet == last_facet:
        q = max(q, (facet_size / last_facet) ** (order + 1))
    if not q < 1:
        return max(abs(eta), change)
    return max(SAFETY * change * q / (1 - q), FLOOR[order] * abs(eta))


def refine(opts, prep_args, converge):
    """The target mode; converge is the command's module (its meshing,
    solving and flux reading)."""
    out = opts["out"]
    os.makedirs(out, exist_ok=True)
    name = opts["quantity"][0]
    target, budget = opts["target"], opts["max_nodes"]
    history = []  # (cycle, nodes, value, estimate, corrected value, its bound, boundary facet size)
    best = None
    start = time.monotonic()
    model, args, factor = opts["model"], prep_args, opts["factor"]
    radius = None  # an extreme's ball, the same in every cycle
    try:
        for cycle in range(1, 100):
            level = converge.Level(cycle, factor, os.path.join(out, "cycle%d" % cycle))
            run = dict(opts, model=model)
            converge.say("cycle %d: meshing" % cycle)
            command = converge.mesh_level(run, args, level)
            if cycle == 1:
                groups = _groups(level.folder)
                group = [g for g in groups if g.get("name") == name]
                if not group and name not in EXTREMES:
                    sys.stderr.write("%s: --quantity %s: no such group in %s (groups: %s; or max, min)\n"
                                     % (converge.PROG, name, opts["model"], ", ".join(g.get("name") for g in groups)))
                    return 2
                if group and group[0].get("kind") not in ("dirichlet", "convection"):
                    sys.stderr.write("%s: --quantity %s: a group of kind %s; the target mode refines for the heat out "
                                     "of a Dirichlet or convection group, or for max or min\n"
                                     % (converge.PROG, name, group[0].get("kind")))
                    return 2
            if level.nodes > budget and history:
                converge.say("cycle %d: %d nodes, past the budget of %d" % (cycle, level.nodes, budget))
                break
            converge.say("cycle %d: solving %d nodes" % (cycle, level.nodes))
            level.seconds = 0.0
            converge.solve_level(level, command)
            # The heat out is what the model -> answer path computes anyway;
            # the estimate's own cost is the dual folder, its solve and the DWR.
            timer = time.monotonic()
            converge.read_level(dict(opts, at=[], points=[]), level)
            value = level.quantities[name][1]
            heat_seconds = time.monotonic() - timer
            timer = time.monotonic()
            tables = poisson_results.Tables(level.folder)
            u, _ = poisson_results.choose_solution(tables)
            u = u.values.copy()
            u[tables.dirichlet_nodes] = tables.dirichlet_values
            problem = dual_weighted.Problem(tables, converge.fluxes)
            dual = os.path.join(level.folder, "dual")
            at = None
            if name in EXTREMES and problem.order != 1:
                sys.stderr.write("%s: --quantity %s: the target mode refines for an extreme on linear elements "
                                 "only; the model's are quadratic\n" % (converge.PROG, name))
                return 2
            if name in EXTREMES:
                node = int(np.argmax(u) if name == "max" else np.argmin(u))
                at = (node, tables.coords[node])
                value = float(u[node])
                if np.isin(node, tables.dirichlet_nodes):
                    # A held value: the discrete extreme is the exact one.
                    est = dual_weighted.Estimate(0.0, np.zeros(tables.element_count))
                    history.append((cycle, tables.node_count, value, 0.0, value, 0.0, math.nan))
                    best = (history[-1], est, tables, level.folder, at)
                    converge.say("cycle %d: the %s is held at node %d" % (cycle, name, node + 1))
                    break
                if radius is None:
                    radius = RADIUS * float(np.linalg.norm(tables.coords.max(axis=0) - tables.coords.min(axis=0)))
                load, shape = dual_weighted.extreme_functional(problem, u, node, radius)
                dual_weighted.write_dual_folder(tables, level.folder, dual, None, load)
            else:
                mine = [g for g in _groups(level.folder) if g.get("name") == name][0]
                dual_weighted.write_dual_folder(tables, level.folder, dual, mine)
            estimate_seconds = time.monotonic() - timer
            # R(u_h) of the bubbles needs the primal alone: made while the dual is solved.
            with concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
                made = pool.submit(dual_weighted.residuals, problem, u)
                dual_level = converge.Level(cycle, factor, dual)
                converge.solve_level(dual_level, _for_folder(command, level.folder, dual))
                timer = time.monotonic()
                made = made.result()
            z = poisson_results.read_solution_text(os.path.join(dual, "solution.txt"), tables.node_count)
            est = dual_weighted.estimate(problem, u, z, made)
            if at is not None:
                # The error at the node: the weighted mean's less the linear elements' own shape.
                est.estimate -= shape
            corrected = value + est.estimate
            facet = made.boundary_edge
            estimate_seconds += time.monotonic() - timer
            converge.say("cycle %d: solve %.2f s, heat out %.2f s; dual solve %.2f s, estimate %.2f s (dual folder, "
                         "recovery, residuals)" % (cycle, level.seconds, heat_seconds, dual_level.seconds,
                                                   estimate_seconds))
            bound = corrected_bound(history, est.estimate, corrected, facet, problem.order)
            history.append((cycle, tables.node_count, value, est.estimate, corrected, bound, facet))
            converge.say("cycle %d: %d nodes, value %.9g, estimate %.3g, corrected %.9g +- %.2g (%.2g relative)"
                         % (cycle, tables.node_count, value, est.estimate, corrected, bound,
                            bound / max(abs(corrected), 1e-300)))
            best = (history[-1], est, tables, level.folder, at)
            if bound <= target * abs(corrected):
                break
            # A next mesh that cannot grow much more within the budget, or an
            # estimate that stopped falling, would not get nearer.
            if tables.node_count * MIN_GROWTH > budget:
                break
            if len(history) > 2 and abs(est.estimate) > STALL * abs(history[-2][3]) \
                    and abs(history[-2][3]) > STALL * abs(history[-3][3]):
                converge.say("cycle %d: the estimate no longer falls" % cycle)
                break
            # The next mesh: each element sized for its share of the estimate
            # that would leave the corrected value within the target, the
            # corrected error per |eta| taken from this cycle.
            per_eta = bound / abs(est.estimate) if len(history) > 1 and est.estimate else PRIOR
            allowed = SHARE * target * abs(corrected) / max(per_eta, FLOOR[problem.order]) / tables.element_count
            sizes = dual_weighted.element_sizes(problem, est.element, allowed)
            h = dual_weighted.element_size(problem)
            growth = float(np.mean((h / sizes[problem.vertices].min(axis=1)) ** tables.dim))
            cap = min(GROWTH, budget / tables.node_count)
            if growth > cap:
                sizes *= (growth / cap) ** (1.0 / tables.dim)
            view = os.path.join(out, "cycle%d_sizes.pos" % (cycle + 1))
            dual_weighted.write_background(view, tables.coords, problem.vertices, sizes)
            model = os.path.join(out, "cycle%d_model.geo" % (cycle + 1))
            _model_with_sizes(model, opts["model"], view)
            args, factor = _without_size(prep_args), 1.0
    except converge.LevelError as e:
        sys.stderr.write("%s: %s\n" % (converge.PROG, e.args[0]))
        return 1
    except InputError as e:
        sys.stderr.write("%s: %s\n" % (converge.PROG, e))
        return 1
    return _report(opts, name, history, best, time.monotonic() - start)


def _report(opts, name, history, best, seconds):
    (_, nodes, raw, eta, value, bound, _), est, tables, folder, at = best
    target = opts["target"]
    what = "heat out" if at is None else "value"
    w = sys.stdout.write
    w("%s: %s to %g relative\n\n" % (opts["model"], "heat out of " + name if at is None else "the field's " + name,
                                       target))
    w("cycle    nodes  %14s     estimate       corrected    bound  relative\n" % what)
    for cycle, n, v, e, c, b, _ in history:
        w("%5d  %7d  %14.11g  %11.3g  %14.11g  %7.2g  %8.2g\n" % (cycle, n, v, e, c, b, b / max(abs(c), 1e-300)))
    reached = bound <= target * abs(value)
    w("\n%s %s: %.11g +- %.2g (%.2g relative), %d nodes, %s\n"
      % (name, what, value, bound, bound / max(abs(value), 1e-300), nodes, folder))
    if at is not None:
        w("at node %d, (%s)%s\n" % (at[0] + 1, ", ".join("%.6g" % c for c in at[1]),
                                     ", a Dirichlet node: the value held" if bound == 0 else ""))
    if bound > 0:
        w("that is the %s on the mesh, %.11g, corrected by the signed estimate %.3g; the bound is %s\n"
          % (what, raw, eta, "from the corrected values of the last cycles" if len(history) > 1 else
             "%g times the estimate (one cycle)" % FIRST[tables.kind.order]))
    # Where the error came from: the element groups, then the worst elements.
    share = np.abs(est.element)
    total = share.sum() or 1.0
    rows = []
    seen = set()
    for g in (_groups(folder) if share.any() else []):
        # A group with both a diffusivity and a source is listed twice: once here.
        if g.get("kind") in ("diffusivity", "source") and g.get("elements") and g["name"] not in seen:
            seen.add(g["name"])
            rows.append((g["name"], share[np.asarray(g["elements"], dtype=np.int64)].sum() / total))
    if rows:
        w("error by element group: %s\n" % ", ".join("%s %.0f%%" % (n, 100 * f) for n, f in rows))
    worst = np.argsort(share)[::-1][:3 if share.any() else 0]
    centroid = tables.coords[tables.elements[worst, :tables.dim + 1]].mean(axis=1)
    if len(worst):
        w("largest contributions: %s\n" % "; ".join(
            "element %d at (%s) %.2g%%" % (e, ", ".join("%.4g" % c for c in p), 100 * share[e] / total)
            for e, p in zip(worst, centroid)))
    first = history[0]
    if len(history) > 1 and bound > 0:
        # Cycle 1 is poisson-prep's own mesh: its error against the answer,
        # falling under uniform refinement as h^(2p), as heat flows of
        # elements of order p do.
        order = 2 * tables.kind.order
        uniform = first[1] * (abs(first[2] - value) / bound) ** (tables.dim / order)
        w("nodes: %d here; uniform refinement of cycle 1 (%s %.11g) would need about %.3g for an error of "
          "%.2g, if its error fell as h^%d (more where a singularity slows it)\n"
          % (nodes, what, first[2], uniform, bound, order))
    if not reached:
        sys.stderr.write("%s: the budget of %d nodes ends before %g relative: best %.9g +- %.2g (%d nodes)\n"
                         % (os.path.basename(sys.argv[0]), opts["max_nodes"], target, value, bound, nodes))
        return 1
    return 0
