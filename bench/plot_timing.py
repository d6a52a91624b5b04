#!/usr/bin/python3
"""How long poisson-plot (scripts/plot.py) takes on one results file, side
by side with the plot.py of an earlier commit (target: at most 3 s on the
1.3e5-node 3D result of bench/model_path.sh).

usage: plot_timing.py RESULTS.vtk [--before REV] [--runs N] [-- PLOT OPTIONS...]
The runs alternate (before, after, after, before, ...) so that both see the
same spells of a shared machine and go first equally often. The table gives
wall and processor seconds of the whole command, the first run beside the
median of N; then the stage lines of the last run of the current script.
Without --before only the current scripts/plot.py is timed. Default plot
options: those of bench/model_path.sh (--label u --contours 10).
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "bench"))
from command_timing import cpu_seconds  # noqa: E402

PYTHON = "/usr/bin/python3"  # Debian's, with meshio, matplotlib and numpy


def checkout(rev, folder):
    """scripts/plot.py of commit rev, with the module it may import beside it."""
    for name in ("plot.py", "poisson_results.py"):
        shown = subprocess.run(["git", "-C", ROOT, "show", "%s:scripts/%s" % (rev, name)], capture_output=True)
        if shown.returncode == 0:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(shown.stdout)
        elif name == "plot.py":
            sys.exit("no scripts/plot.py at %s: %s" % (rev, shown.stderr.decode().strip()))
    return os.path.join(folder, "plot.py")


def run(script, results, out, options):
    """(wall, processor seconds, standard error) of one plot."""
    start, used = time.perf_counter(), cpu_seconds()
    done = subprocess.run([PYTHON, script, results, "--out", out, *options], capture_output=True, text=True)
    wall, cpu = time.perf_counter() - start, cpu_seconds() - used
    if done.returncode != 0:
        sys.exit("%s failed:\n%s" % (script, done.stderr))
    return wall, cpu, done.stderr


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("results", help="results.vtk to plot")
    p.add_argument("--before", metavar="REV", help="also time scripts/plot.py of this commit")
    p.add_argument("--runs", type=int, default=3)
    argv = sys.argv[1:]
    cut = argv.index("--") if "--" in argv else len(argv)
    args = p.parse_args(argv[:cut])
    options = argv[cut + 1:] or ["--label", "u", "--contours", "10"]
    with tempfile.TemporaryDirectory() as work:
        scripts = [("after", os.path.join(ROOT, "scripts", "plot.py"))]
        if args.before:
            os.mkdir(os.path.join(work, "before"))
            scripts.insert(0, ("before", checkout(args.before, os.path.join(work, "before"))))
        times = {name: [] for name, _ in scripts}
        last = ""
        for i in range(args.runs):
            for name, script in scripts if i % 2 == 0 else reversed(scripts):
                wall, cpu, stages = run(script, args.results, os.path.join(work, name + ".png"), options)
                times[name].append((wall, cpu))
                if name == "after":
                    last = stages
                print("run %d %s: %.2f s wall, %.2f s processor" % (i + 1, name, wall, cpu), file=sys.stderr)
    print("%s %s: run 1 and the median of %d runs\n" % (args.results, " ".join(options), args.runs))
    print("| plot.py | wall, run 1 | wall, median | processor, run 1 | processor, median |")
    print("|---|---:|---:|---:|---:|")
    for name, _ in scripts:
        label = "%s (%s)" % (name, args.before) if name == "before" else name
        walls, cpus = zip(*times[name])
        print("| %s | %.2f s | %.2f s | %.2f s | %.2f s |" % (label, walls[0], statistics.median(walls), cpus[0],
                                                              statistics.median(cpus)))
    if last.strip():
        print("\nstages (last run of the current script):\n%s" % last.rstrip())


if __name__ == "__main__":
    main()
