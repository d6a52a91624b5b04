"""Two builds of the console program side by side on one input folder: the
runs alternate (before, after, after, before, ...) so that both see the same
spells of a shared machine and go first equally often, and the table gives each stage's median, the
stages before the solve, the total and the share of the run outside the
solve, with the first (cold) run beside the median.

  /usr/bin/python3 bench/compare_builds.py BEFORE_EXE AFTER_EXE FOLDER METHOD SOLVER [RUNS]
"""
import statistics
import sys

from measure import STAGES, run_poisson

BEFORE_SOLVE = [n for n, _ in STAGES if n <= 11]


def summary(run):
    stages = run["stages"]
    before_solve = sum(stages[n] for n in BEFORE_SOLVE)
    return {**{f"{n}": stages[n] for n, _ in STAGES}, "1-11": before_solve, "total": run["total"],
            "share": (run["total"] - stages[12]) / run["total"]}


def main():
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__)
    before, after, folder, method, solver = sys.argv[1:6]
    runs = int(sys.argv[6]) if len(sys.argv) == 7 else 3
    results = {"before": [], "after": []}
    for i in range(runs):
        # Which build goes first changes every round: the first run of a pair
        # meets memory the machine has taken back, the second does not.
        pair = (("before", before), ("after", after))
        for name, exe in pair if i % 2 == 0 else reversed(pair):
            results[name].append(summary(run_poisson(exe, folder, int(method), int(solver))))
            print(f"run {i + 1} {name}: total {results[name][-1]['total']:.3f} s", file=sys.stderr)
    names = dict(STAGES)
    rows = [(f"{n}", f"{n}. {names[n][:-5]}") for n, _ in STAGES] + [
        ("1-11", "stages 1-11"), ("total", "TOTAL TIME"), ("share", "all but the solve / total")]
    print(f"{folder}, method {method}, solver {solver}: median of {runs} alternating runs (first run)\n")
    print("| | before | after |\n|---|---:|---:|")
    for key, label in rows:
        cells = []
        for name in ("before", "after"):
            values = [r[key] for r in results[name]]
            cells.append(f"{statistics.median(values):.3f} ({values[0]:.3f})")
        print(f"| {label} | {cells[0]} | {cells[1]} |")


if __name__ == "__main__":
    main()
