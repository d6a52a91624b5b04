#!/usr/bin/python3
"""The benchmark suite behind bench/run.sh: generates the input folders, runs
build/poisson and FreeFem++ on each, checks that their nodal solutions agree
on the 1e5 cases, and writes bench/RESULTS.md and bench/stage_times.png.

Raw numbers are kept in bench/work/results.json; a run restricted with --only
merges into it, so a slow case can be measured on its own and reported with
the rest."""
import argparse
import datetime
import hashlib
import json
import os
import platform
import statistics
import subprocess
import sys

import numpy as np

import measure
import report

BENCH = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(BENCH)
SUPPORT = os.path.join(ROOT, "tests", "support")
sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, SUPPORT)
from poisson_io import read_table, read_vtk  # noqa: E402
WORK = os.path.join(BENCH, "work")
RESULTS_JSON = os.path.join(WORK, "results.json")

# FreeFem++'s CG stops on its own residual measure; 1e-15 makes it iterate
# about as long as our CG at the library's default tolerance (machine epsilon)
FF_CG_EPS = 1e-15
AGREEMENT_TOL = 1e-8

# (dimension, nominal node count). The largest of each dimension runs once.
# 3D 3e4 is there for the memory-per-node ratio against 3e5.
CASES = [(2, 1e4), (2, 1e5), (2, 1e6), (3, 1e4), (3, 3e4), (3, 1e5), (3, 3e5)]
QUICK_CASES = [(2, 1e4), (3, 1e4)]
SOLVERS = {1: "CG", 5: "LDLT"}


def label(dim, nodes):
    return f"{dim}d_{nodes:.0e}".replace("+0", "")


def solvers_for(dim, nodes, ldlt_3d_max):
    """Solver choices run on a case: LDLT in 2D; CG and LDLT in 3D, where the
    factorisation takes minutes from 1e5 nodes on (so LDLT runs once from
    3e4 on, and only up to ldlt_3d_max nodes)."""
    if dim == 2:
        return [5]
    return [1] if nodes > ldlt_3d_max else [1, 5]


def repeats_for(dim, nodes, solver, quick):
    largest = max(n for d, n in CASES if d == dim)
    if nodes >= largest or (dim == 3 and solver == 5 and nodes >= 3e4):
        return 1
    return 3


def generator_stamp():
    h = hashlib.sha1()
    # poisson_io writes the tables for the one and reads them for the other
    for path in (os.path.join(BENCH, "gen_mesh.py"), os.path.join(BENCH, "freefem", "to_freefem.py"),
                 os.path.join(SUPPORT, "poisson_io.py")):
        with open(path, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def ensure_inputs(dim, nodes):
    folder = os.path.join(WORK, label(dim, nodes))
    stamp_path = os.path.join(folder, ".stamp")
    stamp = generator_stamp()
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return folder
    print(f"generating {folder}", flush=True)
    subprocess.run(["/usr/bin/python3", os.path.join(BENCH, "gen_mesh.py"),
                    str(dim), str(int(nodes)), folder], check=True)
    subprocess.run(["/usr/bin/python3", os.path.join(BENCH, "freefem", "to_freefem.py"),
                    folder, os.path.join(folder, "ff")], check=True)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return folder


def median_run(runs):
    """Field-by-field median over repeated runs."""
    if len(runs) == 1:
        return runs[0]
    out = {}
    for key in runs[0]:
        vals = [r[key] for r in runs]
        if key == "stages":
            out[key] = {s: statistics.median(r["stages"][s] for r in runs)
                        for s in runs[0]["stages"]}
        elif all(isinstance(v, (int, float)) and not isinstance(v, bool) for v in vals):
            out[key] = statistics.median(vals)
        else:
            out[key] = vals[-1]
    out["repeats"] = len(runs)
    return out


def node_count(folder):
    return int(read_table(os.path.join(folder, "general.txt"))[1][0])


def read_freefem_array(path):
    with open(path) as f:
        return np.array(f.read().split()[1:], dtype=float)


def agreement(args, folder, dim, solver):
    """Our solution at full precision (the library, through the helper)
    against FreeFem++'s on the same mesh; and build/poisson's results.vtk
    against the helper's values at the 6 digits the file keeps."""
    dump = subprocess.run([args.dump, folder, "2", str(solver)], capture_output=True,
                          text=True, check=True)
    ours = np.array(dump.stdout.split(), dtype=float)
    ff_out = os.path.join(folder, "ff", "solution.txt")
    mode = "direct" if dim == 2 else "cg"
    measure.run_freefem(os.path.join(folder, "ff"), dim, mode, FF_CG_EPS, ff_out)
    theirs = read_freefem_array(ff_out)
    scale = np.abs(ours).max()
    rel = float(np.abs(ours - theirs).max() / scale)
    # results.vtk was last written by a run with this solver on this folder
    vtk = np.array(read_vtk(os.path.join(folder, "results.vtk")).values)
    vtk_rel = float(np.abs(vtk - ours).max() / scale)
    return {"solver": SOLVERS[solver], "freefem": f"{mode}", "max_rel_diff": rel,
            "ok": rel <= AGREEMENT_TOL, "vtk_vs_full_precision": vtk_rel,
            "vtk_ok": vtk_rel <= 1e-5}


def machine_info():
    model = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kib = int(f.readline().split()[1])
    # BENCH_COMMIT names the program's commit when the binary was built elsewhere
    commit = os.environ.get("BENCH_COMMIT") or subprocess.run(
        ["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
        capture_output=True, text=True).stdout.strip()
    ff = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "freefem++"],
                        capture_output=True, text=True).stdout.strip()
    return {"nproc": os.cpu_count(), "cpu": model, "mem_gib": round(mem_kib / 2**20, 1),
            "kernel": platform.release(), "commit": commit, "freefem": ff,
            "date": datetime.datetime.now().strftime("%Y-%m-%d %H:%M")}


def run_case(args, dim, nodes, quick):
    folder = ensure_inputs(dim, nodes)
    n = node_count(folder)
    case = {"dim": dim, "nominal": nodes, "nodes": n, "ours": {}, "freefem": None}
    only_solvers = solvers_for(dim, nodes, 3e5 if args.with_3d_ldlt_3e5 else args.ldlt_3d_max)
    # the check needs results.vtk from the solver it compares, so that one runs last
    check_solver = 5 if dim == 2 else 1
    order = sorted(only_solvers, key=lambda s: s == check_solver)
    for solver in order:
        runs = []
        for i in range(repeats_for(dim, nodes, solver, quick)):
            print(f"  {label(dim, nodes)} {SOLVERS[solver]} run {i + 1}", flush=True)
            runs.append(measure.run_poisson(args.binary, folder, 2, solver,
                                            timeout=args.timeout))
        case["ours"][SOLVERS[solver]] = median_run(runs)
    mode = "direct" if dim == 2 else "cg"
    runs = []
    for i in range(repeats_for(dim, nodes, None, quick)):
        print(f"  {label(dim, nodes)} FreeFem++ {mode} run {i + 1}", flush=True)
        runs.append(measure.run_freefem(os.path.join(folder, "ff"), dim, mode, FF_CG_EPS,
                                        timeout=args.timeout))
    case["freefem"] = median_run(runs)
    case["freefem"]["mode"] = mode
    if args.check_nodes == nodes:
        print(f"  {label(dim, nodes)} agreement check", flush=True)
        case["agreement"] = agreement(args, folder, dim, check_solver)
    return case


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--quick", action="store_true", help="only the 1e4 cases")
    p.add_argument("--only", help="comma-separated case labels (e.g. 3d_3e5), merged into "
                                  "the previous results")
    p.add_argument("--with-3d-ldlt-3e5", action="store_true",
                   help="also factorise the 3D 3e5 case (an hour or more)")
    p.add_argument("--ldlt-3d-max", type=float, default=1e5,
                   help="largest 3D case that also runs LDLT (default 1e5; about 7 minutes "
                        "there on an idle machine)")
    p.add_argument("--binary", required=True)
    p.add_argument("--dump", required=True, help="path of the solution_dump helper")
    p.add_argument("--timeout", type=float, default=7200)
    p.add_argument("--note", action="append", default=[],
                   help="a line for RESULTS.md about this run (kept with --only)")
    args = p.parse_args()

    cases = QUICK_CASES if args.quick else CASES
    args.check_nodes = 1e4 if args.quick else 1e5
    if args.only:
        wanted = set(args.only.split(","))
        cases = [c for c in CASES if label(*c) in wanted]
        if not cases:
            sys.exit(f"no case among {[label(*c) for c in CASES]} matches --only")

    results = {"cases": {}}
    if args.only and os.path.exists(RESULTS_JSON):
        with open(RESULTS_JSON) as f:
            results = json.load(f)
    results["notes"] = (results.get("notes", []) if args.only else []) + args.note
    results["machine"] = machine_info()
    results["settings"] = {"ff_cg_eps": FF_CG_EPS, "agreement_tol": AGREEMENT_TOL,
                           "quick": args.quick}
    os.makedirs(WORK, exist_ok=True)
    for dim, nodes in cases:
        print(f"case {label(dim, nodes)}", flush=True)
        case = run_case(args, dim, nodes, args.quick)
        old = results["cases"].get(label(dim, nodes))
        if args.only and old:
            # keep solver columns measured earlier that this run did not redo
            for name, run in old.get("ours", {}).items():
                case["ours"].setdefault(name, run)
            if "agreement" in old and "agreement" not in case:
                case["agreement"] = old["agreement"]
        results["cases"][label(dim, nodes)] = case
        with open(RESULTS_JSON, "w") as f:
            json.dump(results, f, indent=1)
    report.write(results, os.path.join(BENCH, "RESULTS.md"),
                 os.path.join(BENCH, "stage_times.png"))
    print("wrote bench/RESULTS.md and bench/stage_times.png")


if __name__ == "__main__":
    main()
