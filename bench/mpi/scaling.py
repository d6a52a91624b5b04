#!/usr/bin/python3
"""poisson-mpi's strong scaling, as Markdown for bench/mpi/RESULTS.md.

Each folder is solved at 1, 2, 4 and 8 ranks (or --ranks), capped at the
processors this process may use (its affinity mask, at most --cores of them);
the rank counts above that are named as not measured. The runs are
interleaved (1, 2, 4, 8, 1, 2, ...) so that a busy spell of a shared machine
hits every count alike, and every rank is pinned with taskset to the same
processors. Tables give each stage's time (the slowest rank's, as the
program prints it), the process's wall time and the program's total, as the
median of --repeat runs with the first (cold) run in brackets, then the
speed-up over 1 rank and the efficiency (speed-up / ranks).

Optional: --console M,S also times the console program on the same folder
(method M, solver S, one thread, pinned to one of the processors), for the
size at which poisson-mpi starts to pay off; extra arguments after -- go to
poisson-mpi (PETSc options, e.g. -- -pc_type hypre).

Usage: scaling.py BUILD_DIR FOLDER... [--ranks 1,2,4,8] [--repeat 3]
                  [--cores N | --cpus LIST] [--console 2,1] [-- OPTIONS]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

STAGE = re.compile(r"^(\S.*?): \.\.\..*DONE in ([0-9.]+) seconds", re.M)
TOTAL = re.compile(r"TOTAL TIME: ([0-9.]+) seconds")
ITERATIONS = re.compile(r"Number of iterations: (\d+)")

# One machine: OpenMPI's shared-memory transport named instead of probed at
# every start; one partitioner and one OpenMP thread per rank.
ENVIRONMENT = {"OMPI_MCA_pml": "ob1", "OMPI_MCA_btl": "self,vader", "SCOTCH_PTHREAD_NUMBER": "1",
               "OMP_NUM_THREADS": "1", "OMPI_ALLOW_RUN_AS_ROOT": "1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1"}


def cpu_list(cpus):
    return ",".join(str(c) for c in cpus)


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def now():
    return time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())


def usable_cpus(wanted_list, most):
    """The processors of the affinity mask, within wanted_list (such as 0-7
    or 0,2,4) when given, at most `most` of them."""
    allowed = sorted(os.sched_getaffinity(0))
    if wanted_list:
        wanted = set()
        for part in wanted_list.split(","):
            low, _, high = part.partition("-")
            wanted.update(range(int(low), int(high or low) + 1))
        allowed = [c for c in allowed if c in wanted]
    return allowed[:most]


def run(command, stdin=None):
    start = time.monotonic()
    done = subprocess.run(command, input=stdin, capture_output=True, text=True, env=dict(os.environ, **ENVIRONMENT))
    wall = time.monotonic() - start
    if done.returncode != 0:
        sys.exit("failed (status %d): %s\n%s%s" % (done.returncode, " ".join(command), done.stdout[-3000:],
                                                   done.stderr[-3000:]))
    stages = {name: float(seconds) for name, seconds in STAGE.findall(done.stdout)}
    total = TOTAL.search(done.stdout)
    iterations = ITERATIONS.search(done.stdout)
    return {"wall": wall, "stages": stages, "total": float(total.group(1)) if total else wall,
            "iterations": iterations.group(1) if iterations else "-", "out": done.stdout}


def mpi_run(build, folder, ranks, cpus, options):
    # Each rank is pinned to the same processors: the scheduler spreads them.
    return run(["mpirun", "--bind-to", "none", "-x", "SCOTCH_PTHREAD_NUMBER", "-x", "OMP_NUM_THREADS", "-np",
                str(ranks), "taskset", "-c", cpu_list(cpus), os.path.join(build, "poisson-mpi"), folder, *options])


def console_run(build, folder, cpus, answers):
    method, solver = answers
    return run(["taskset", "-c", str(cpus[0]), os.path.join(build, "poisson")],
               stdin="%s\n%s\n%s\n1\n-1\n" % (folder, method, solver))


def cell(values):
    median = statistics.median(values)
    if len(values) > 1 and abs(values[0] - median) > 0.0005 * max(1.0, median):
        return "%.3f (%.3f)" % (median, values[0])
    return "%.3f" % median


def node_count(folder):
    with open(os.path.join(folder, "general.txt")) as general:
        return int(float(general.read().split()[1]))


def report(folder, counts, runs, console, cpus, skipped, before, after, options):
    print("### %s (%d nodes)%s" % (os.path.basename(os.path.normpath(folder)), node_count(folder),
                                   (" with " + " ".join(options)) if options else ""))
    print()
    print("Processors used: %s (taskset); load average before %s, after %s; %s" %
          (cpu_list(cpus), before, after, now()))
    if skipped:
        print()
        print("Not measured: %s ranks (this process may use %d processors)." %
              (", ".join(str(r) for r in skipped), len(cpus)))
    stages = list(runs[counts[0]][0]["stages"])
    rows = [(name, lambda r, name=name: r["stages"].get(name, 0.0)) for name in stages]
    rows += [("whole run (program's total)", lambda r: r["total"]), ("whole process (wall)", lambda r: r["wall"])]
    print()
    print("Seconds, median of %d (first run in brackets where it differs):" % len(runs[counts[0]]))
    print()
    print("| stage | " + " | ".join("%d rank%s" % (c, "" if c == 1 else "s") for c in counts) + " |")
    print("|---" * (len(counts) + 1) + "|")
    for name, key in rows:
        print("| %s | %s |" % (name, " | ".join(cell([key(r) for r in runs[c]]) for c in counts)))
    # On a shared machine one busy neighbour stalls every rank waiting for the slowest: the best run shows what the
    # program does when left alone.
    print("| whole run, best of %d | %s |" % (len(runs[counts[0]]), " | ".join(
        "%.3f" % min(r["total"] for r in runs[c]) for c in counts)))
    print("| CG iterations | %s |" % " | ".join("/".join(sorted({r["iterations"] for r in runs[c]})) for c in counts))
    if console:
        print()
        print("Console program (row substitution, solver as given, 1 thread): whole process %s s" %
              cell([r["wall"] for r in console]))
    base = counts[0]
    if len(counts) > 1:
        print()
        print("Speed-up over %d rank%s / efficiency (speed-up / ranks x %d), from the medians; share of the "
              "whole run at %d ranks:" % (base, "" if base == 1 else "s", base, counts[-1]))
        print()
        print("| stage | " + " | ".join("%d ranks" % c for c in counts[1:]) + " | share at %d |" % counts[-1])
        print("|---" * (len(counts) + 1) + "|")
        for name, key in rows:
            t0 = statistics.median(key(r) for r in runs[base])
            cells = []
            for c in counts[1:]:
                t = statistics.median(key(r) for r in runs[c])
                if t0 < 0.01 or t <= 0.0:
                    cells.append("-")
                else:
                    cells.append("%.2f / %.2f" % (t0 / t, t0 / t / (c / base)))
            last = statistics.median(key(r) for r in runs[counts[-1]])
            whole = statistics.median(r["total"] for r in runs[counts[-1]])
            print("| %s | %s | %.1f %% |" % (name, " | ".join(cells), 100.0 * last / whole if whole > 0 else 0.0))
    print()


def main():
    arguments = sys.argv[1:]
    options = []
    if "--" in arguments:
        options = arguments[arguments.index("--") + 1:]
        arguments = arguments[:arguments.index("--")]
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--ranks", default="1,2,4,8")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--cores", type=int, default=8, help="use at most this many of the allowed processors")
    parser.add_argument("--cpus", help="the processors to use (a list such as 0-7 or 0,2,4), within the mask")
    parser.add_argument("--console", help="M,S: also time the console program with method M and solver S")
    given = parser.parse_args(arguments)
    cpus = usable_cpus(given.cpus, given.cores)
    requested = [int(r) for r in given.ranks.split(",")]
    counts = [r for r in requested if r <= len(cpus)]
    skipped = [r for r in requested if r > len(cpus)]
    if not counts:
        sys.exit("no rank count fits the %d processors this process may use" % len(cpus))
    answers = given.console.split(",") if given.console else None
    for folder in given.folders:
        before = load()
        runs = {c: [] for c in counts}
        console = []
        for _ in range(given.repeat):
            if answers:
                console.append(console_run(given.build, folder, cpus, answers))
            for c in counts:
                runs[c].append(mpi_run(given.build, folder, c, cpus, options))
        report(folder, counts, runs, console, cpus, skipped, before, load(), options)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
