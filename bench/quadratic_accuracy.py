#!/usr/bin/python3
"""Quadratic against linear elements at equal node counts: the heat-flow
error of poisson-prep --order 2 meshes of the 3D pipe and the shell
(tests/scripts/data/converge) against that of linear meshes, interpolated
to the same node count, on meshes larger than the test's.

usage: quadratic_accuracy.py BUILD_DIR WORK_DIR
Prints one line per model and size (bench/QUADRATIC.md records them).
"""

import os
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools", "prep", "tests"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import check_quadratic_convergence as q  # noqa: E402

# Quadratic sizes; the linear meshes are size and size / 2.
# (The shell at 0.05, 1.9e5 quadratic nodes, takes over 10 min in LDLT.)
SIZES = {"pipe_3d.geo": (0.125, 0.0625, 0.04), "shell.geo": (0.15, 0.075)}


def main(argv):
    build, work = argv[1:3]
    os.makedirs(work, exist_ok=True)
    programs = (os.path.join(build, "poisson-prep"), os.path.join(build, "poisson"), work)
    for case in q.CASES:
        name, model, _, outer, (exact, heat) = case
        for size in SIZES.get(model, ()):
            start = time.monotonic()
            _, nodes, l2, flow = q.level(programs, name, model, size, 2, outer, exact, heat)
            linear_flow, linear = q.linear_heat_error(programs, case, size, nodes)
            print("%s: --order 2 --size %g: %d nodes, L2 %.3g, heat-flow error %.3g; linear at %d and %d nodes: "
                  "%.3g and %.3g, at %d nodes %.3g; ratio 1/%.0f (%.0f s)"
                  % (name, size, nodes, l2, flow, linear[0][1], linear[1][1], linear[0][3], linear[1][3], nodes,
                     linear_flow, linear_flow / flow, time.monotonic() - start), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
