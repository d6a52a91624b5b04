#!/usr/bin/python3
"""poisson-mpi against the console program, side by side in one run, as
Markdown for bench/MPI_RESULTS.md. Every case is run REPEAT times with the
cases interleaved (console, 1 rank, 2 ranks, console, ...), so that a busy
spell of the machine hits all of them alike; tables give the median and the
first (cold) run in brackets.

poisson-mpi runs with OpenMPI's shared-memory transport named (pml ob1,
btl self,vader), as README advises on one machine; the 2-rank cube is also
run with OpenMPI's own transport probing, which costs about 0.2 s a run.

Usage: side_by_side.py BUILD_DIR WORK_DIR [REPEAT]
WORK_DIR must hold the folders cube_1e6 and square_1e6 (bench/gen_mesh.py);
cube_1e7 is run once at 2 ranks when present.
"""
import os
import re
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import poisson_io  # noqa: E402

STAGE = re.compile(r"^(\S.*?): \.\.\..*DONE in ([0-9.]+) seconds", re.M)


# One machine: name the shared-memory transport instead of letting OpenMPI
# probe the network ones at every start.
ONE_MACHINE = {"OMPI_MCA_pml": "ob1", "OMPI_MCA_btl": "self,vader"}


def timed(command, stdin=None, environment=None):
    start = time.monotonic()
    done = subprocess.run(command, input=stdin, capture_output=True, text=True,
                          env=dict(os.environ, **(environment or {})))
    wall = time.monotonic() - start
    if done.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(command), done.stdout[-3000:], done.stderr[-3000:]))
    return wall, done.stdout


def console(build, folder, solver):
    wall, out = timed([os.path.join(build, "poisson")], poisson_io.answers(folder, 2, solver, 1))
    return {"wall": wall, "stages": {k: float(v) for k, v in STAGE.findall(out)}, "out": out}


def mpi(build, folder, ranks, options=(), environment=ONE_MACHINE):
    wall, out = timed(["mpirun", "--oversubscribe", "-np", str(ranks), os.path.join(build, "poisson-mpi"), folder,
                       *options], environment=environment)
    peaks = re.search(r"Peak memory per rank \(MB\):(.*)", out).group(1).split()
    iterations = re.search(r"Number of iterations: (\d+)", out).group(1)
    return {"wall": wall, "stages": {k: float(v) for k, v in STAGE.findall(out)}, "peaks": [float(p) for p in peaks],
            "iterations": iterations, "out": out}


def cell(runs, key=lambda r: r["wall"]):
    values = [key(r) for r in runs]
    median = statistics.median(values)
    return "%.2f (%.2f)" % (median, values[0]) if abs(values[0] - median) > 0.005 else "%.2f" % median


def median(runs, key=lambda r: r["wall"]):
    return statistics.median(key(r) for r in runs)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build, work = sys.argv[1], sys.argv[2]
    repeat = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    os.environ.setdefault("OMPI_ALLOW_RUN_AS_ROOT", "1")
    os.environ.setdefault("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1")
    cube, square = os.path.join(work, "cube_1e6"), os.path.join(work, "square_1e6")
    runs = {key: [] for key in ("cube console", "cube 1", "cube 2", "cube 2 probing", "square console", "square 1",
                                "square 2")}
    print("Load before: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    for _ in range(repeat):
        # row substitution with Jacobi-CG in 3D, with LDLT in 2D: the console
        # program's fastest choices for these meshes
        runs["cube console"].append(console(build, cube, 1))
        runs["cube 1"].append(mpi(build, cube, 1))
        runs["cube 2"].append(mpi(build, cube, 2))
        runs["cube 2 probing"].append(mpi(build, cube, 2, environment={}))
        runs["square console"].append(console(build, square, 5))
        runs["square 1"].append(mpi(build, square, 1))
        runs["square 2"].append(mpi(build, square, 2))

    print()
    print("| case | program | ranks | wall s | iterations | peak MB per rank (first run) |")
    print("|---|---|---|---|---|---|")
    for key, label in (("cube console", "console, row substitution + Jacobi-CG"), ("cube 1", "poisson-mpi"),
                       ("cube 2", "poisson-mpi"), ("cube 2 probing", "poisson-mpi, OpenMPI probing its transports"),
                       ("square console", "console, row substitution + LDLT"),
                       ("square 1", "poisson-mpi"), ("square 2", "poisson-mpi")):
        case, ranks = key.split()[:2]
        ranks = "1" if ranks == "console" else ranks
        first = runs[key][0]
        found = re.search(r"Number of iterations: *(\d+)", first["out"])
        iterations = found.group(1) if found else ""
        peaks = " ".join("%.0f" % p for p in first.get("peaks", [])) or "-"
        print("| %s_1e6 | %s | %s | %s | %s | %s |" % (case, label, ranks, cell(runs[key]), iterations, peaks))

    print()
    print("Stage seconds of poisson-mpi (median over the runs; each stage ends when its slowest rank does):")
    print()
    stages = list(runs["cube 2"][0]["stages"])
    print("| stage | cube 1 rank | cube 2 ranks | square 1 rank | square 2 ranks |")
    print("|---|---|---|---|---|")
    for stage in stages:
        print("| %s | %s |" % (stage, " | ".join(
            "%.3f" % median(runs[key], lambda r: r["stages"].get(stage, 0.0))
            for key in ("cube 1", "cube 2", "square 1", "square 2"))))

    ratio_cube = median(runs["cube 2"]) / median(runs["cube console"])
    ratio_probing = median(runs["cube 2 probing"]) / median(runs["cube console"])
    ratio_square = median(runs["square 2"]) / median(runs["square console"])
    speedup = median(runs["cube 1"]) / median(runs["cube 2"])
    # A stage shrinks when two ranks take at most 60 % of one rank's time.
    fixed = [s for s in stages if median(runs["cube 2"], lambda r: r["stages"].get(s, 0.0))
             > 0.6 * median(runs["cube 1"], lambda r: r["stages"].get(s, 0.0))]
    fixed_share = sum(median(runs["cube 2"], lambda r: r["stages"].get(s, 0.0)) for s in fixed) / median(runs["cube 2"])
    print()
    print("| target | figure | met? |")
    print("|---|---|---|")
    print("| cube_1e6, 2 ranks, wall / console Jacobi-CG wall <= 0.2 | %.3f | %s |" % (ratio_cube, "yes" if ratio_cube <= 0.2 else "no"))
    print("| the same, OpenMPI probing its transports | %.3f | %s |" % (ratio_probing, "yes" if ratio_probing <= 0.2 else "no"))
    print("| square_1e6, 2 ranks, wall / console LDLT wall <= 0.1 | %.3f | %s |" % (ratio_square, "yes" if ratio_square <= 0.1 else "no"))
    print("| cube_1e6 speed-up 1 -> 2 ranks >= 1.6 | %.2f | %s |" % (speedup, "yes" if speedup >= 1.6 else "no"))
    print("| cube_1e6, 2 ranks: stages that do not shrink (%s) <= 5 %% of the wall | %.1f %% | %s |"
          % (", ".join(fixed) or "none", 100 * fixed_share, "yes" if fixed_share <= 0.05 else "no"))

    eight = mpi(build, cube, 8)
    peaks = eight["peaks"]
    spread = max(peaks) / statistics.median(peaks)
    print("| cube_1e6, 8 ranks: largest peak / median peak <= 1.5 | %.2f (peaks MB: %s) | %s |"
          % (spread, " ".join("%.0f" % p for p in peaks), "yes" if spread <= 1.5 else "no"))

    big = os.path.join(work, "cube_1e7")
    if os.path.exists(os.path.join(big, "general.txt")):
        run = mpi(build, big, 2)
        nodes = re.search(r"Number of nodes:(\d+)", run["out"]).group(1)
        elements = re.search(r"Number of elements:(\d+)", run["out"]).group(1)
        print("| cube_1e7 (%s nodes, %s tets), 2 ranks, completes | wall %.1f s, %s iterations, peaks MB %s | yes |"
              % (nodes, elements, run["wall"], run["iterations"], " ".join("%.0f" % p for p in run["peaks"])))
        print()
        print("cube_1e7 stages: " + ", ".join("%s %.2f" % kv for kv in run["stages"].items()))
    print()
    print("Load after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
