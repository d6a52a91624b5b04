#!/usr/bin/python3
"""What a D(u) + radiation folder costs poisson-mpi against its linear run
on the same mesh: gen_mesh.py's structured unit cube (about NODES nodes,
six tetrahedra a cell) held at u = 1 on x = 0 and u = 3 on x = 1, once with
the constant D = D0 (1 + 2 beta) and once with every element on the curve
D0 (1 + beta u) through (0, D0) and (3, D0 (1 + 3 beta)) and radiation
(eps 0.8, surroundings at 0, u in degrees C) from the y = 0 faces. The two
folders run alternately, RANKS ranks pinned to CPUS (a taskset list); the
table gives the medians, the first (cold) run beside them, of the solve
(the solver set-up and linear solve stages, plus the SNES stage for the
nonlinear folder) and of the whole run, with their ratios against the
target of 5.

  /usr/bin/python3 bench/nonlinear_mpi_cost.py MPI_EXE NODES WORKDIR RANKS CPUS [RUNS]
  e.g. bench/nonlinear_mpi_cost.py build/poisson-mpi 1e6 /tmp/nl-mpi 8 0-7
"""
import os
import re
import statistics
import subprocess
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import gen_mesh  # noqa: E402
import nonlinear_cost  # noqa: E402

SETUP = re.compile(r"Setting up the solver: \.\.\.[^\n]*?DONE in (\S+) seconds")
LINEAR_SOLVE = re.compile(r"Solving linear system of equations: \.\.\.[^\n]*?DONE in (\S+) seconds")
SNES_STAGE = re.compile(r"Solving the nonlinear problem \(SNES\): \.\.\.[^\n]*?DONE in (\S+) seconds\n  Newton steps:(\d+)")
TOTAL = re.compile(r"TOTAL TIME: (\S+) seconds")


def write(folder, xyz, tets, nonlinear):
    """The cube's tables with numpy's writer (the same 17-digit doubles)."""
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name + ".txt")
    fixed = np.concatenate([np.nonzero(xyz[:, 0] == 0.0)[0], np.nonzero(xyz[:, 0] == 1.0)[0]])
    values = np.where(xyz[fixed, 0] == 0.0, nonlinear_cost.LEFT, nonlinear_cost.RIGHT)
    sides = nonlinear_cost.radiating_sides(xyz, tets, 3) if nonlinear else np.zeros((0, 3), dtype=int)
    general = [10, len(xyz), len(tets), len(fixed), 0, 0, 0] + ([0, 0, 0, len(sides)] if nonlinear else [])
    np.savetxt(path("general"), np.array(general)[:, None], fmt="%d")
    np.savetxt(path("coordinates"), xyz, fmt="%.17g")
    np.savetxt(path("connectivity"), tets, fmt="%d")
    np.savetxt(path("dirichlet_bc"), np.column_stack([fixed, values]), fmt=["%d", "%.17g"])
    D = nonlinear_cost.D0 * (1 + 2 * nonlinear_cost.BETA)
    np.savetxt(path("material"), np.full(len(tets), D), fmt="%.17g")
    np.savetxt(path("source"), np.zeros(len(tets)), fmt="%g")
    for name in ("line_neumann_bc", "surf_neumann_bc"):
        with open(path(name), "w") as f:
            f.write("0\n")
    if not nonlinear:
        return folder
    with open(path("material_curves"), "w") as f:
        f.write("0 0 %r\n0 %r %r\n" % (nonlinear_cost.D0, nonlinear_cost.RIGHT,
                                        nonlinear_cost.D0 * (1 + nonlinear_cost.BETA * nonlinear_cost.RIGHT)))
    np.savetxt(path("element_curves"), np.zeros(len(tets), dtype=int), fmt="%d")
    np.savetxt(path("surf_radiation_bc"), np.column_stack([sides, np.full((len(sides), 2), [nonlinear_cost.EPS, 0.0])]),
               fmt=["%d", "%d", "%d", "%.17g", "%.17g"])
    with open(path("temperature_unit"), "w") as f:
        f.write("%r\n" % nonlinear_cost.CELSIUS)
    return folder


def run(exe, folder, ranks, cpus):
    env = dict(os.environ, OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1")
    done = subprocess.run(["taskset", "-c", cpus, "mpirun", "--oversubscribe", "--bind-to", "none", "-np",
                           str(ranks), exe, folder], capture_output=True, text=True, env=env, timeout=7200)
    if done.returncode != 0:
        sys.exit("%s failed:\n%s\n%s" % (folder, done.stdout[-2000:], done.stderr[-2000:]))
    text = done.stdout + done.stderr
    # The preconditioner's set-up is a stage of its own before the linear
    # solve; each Newton step's is inside the SNES stage.
    solve = float(SETUP.search(done.stdout).group(1)) + float(LINEAR_SOLVE.search(done.stdout).group(1))
    snes = SNES_STAGE.search(done.stdout)
    steps = int(snes.group(2)) if snes else 0
    return solve + (float(snes.group(1)) if snes else 0.0), float(TOTAL.search(text).group(1)), steps


def main():
    exe, nodes, work, ranks, cpus = sys.argv[1], float(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5]
    runs = int(sys.argv[6]) if len(sys.argv) > 6 else 3
    n = gen_mesh.side_count(3, nodes)
    folders = [os.path.join(work, "linear_%d" % n), os.path.join(work, "nonlinear_%d" % n)]
    if not all(os.path.exists(os.path.join(f, "general.txt")) for f in folders):
        xyz = gen_mesh.grid_coordinates(3, n)
        tets = gen_mesh.tetrahedra(n, xyz)
        for folder, nonlinear in zip(folders, (False, True)):
            write(folder, xyz, tets, nonlinear)
    times = {f: [] for f in folders}
    steps = 0
    for _ in range(runs):
        for folder in folders:
            solve, total, done_steps = run(exe, folder, ranks, cpus)
            times[folder].append((solve, total))
            steps = max(steps, done_steps)
    print("3D, %d nodes, %d ranks on CPUs %s: median of %d (cold)" % (n ** 3, ranks, cpus, runs))
    medians = {}
    for name, folder in zip(("linear", "D(u) + radiation"), folders):
        rest = times[folder][1:] or times[folder]
        medians[folder] = [statistics.median(t[k] for t in rest) for k in (0, 1)]
        print("  %-17s solve %.2f s (%.2f), whole run %.2f s (%.2f)"
              % (name, medians[folder][0], times[folder][0][0], medians[folder][1], times[folder][0][1]))
    lin, non = medians[folders[0]], medians[folders[1]]
    print("  %d Newton steps; ratio: solve %.2f, whole run %.2f (target 5)" % (steps, non[0] / lin[0], non[1] / lin[1]))


if __name__ == "__main__":
    main()
