#!/usr/bin/python3
"""What convection boundaries add to a run: the structured unit square of
gen_mesh.py (its diffusivity and source) twice, with the Dirichlet values on
the side x = 0 only in both, and in the second a convection record on every
boundary edge (x = 0 included, where row substitution overrides it), so both
systems have the same size and pattern. The two folders are solved
alternately (insulated, convection, convection, insulated, ...) by one
build; the table gives each stage's median with the first (cold) run
beside it, and what convection adds to the total and to the Neumann stage.
Row substitution and LDLT, one thread.

  /usr/bin/python3 bench/convection_cost.py EXE NODES WORKDIR [RUNS]

RUNS: runs of each folder, 3 unless told. Writes WORKDIR/insulated and
WORKDIR/convection.
"""
import os
import shutil
import statistics
import sys

import numpy as np

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import gen_mesh  # noqa: E402  (also puts tests/support on the path)
from compare_builds import summary  # noqa: E402
from measure import STAGES, run_poisson  # noqa: E402
from poisson_io import folder_tables, write_folder  # noqa: E402

FILM, AMBIENT = 2.0, 0.25
METHOD, SOLVER = 2, 5  # row substitution, LDLT


def boundary_edges(n):
    """The 4 (n - 1) boundary edges of gen_mesh's n x n grid (node i + n j),
    counter-clockwise."""
    k = np.arange(n - 1)
    top = n * (n - 1)
    return np.concatenate([
        np.column_stack([k, k + 1]),                                 # y = 0
        np.column_stack([n - 1 + n * k, n - 1 + n * (k + 1)]),       # x = 1
        np.column_stack([top + k + 1, top + k]),                     # y = 1
        np.column_stack([n * (k + 1), n * k]),                       # x = 0
    ])


def write_folders(nodes, workdir):
    """The insulated and the convection folder; returns their paths and the
    number of convection records."""
    n = gen_mesh.side_count(2, nodes)
    xyz = gen_mesh.grid_coordinates(2, n)
    elements = gen_mesh.triangles(n)
    material, source = gen_mesh.element_data(xyz, elements)
    bnd, g = gen_mesh.boundary_values(xyz)
    left = xyz[bnd, 0] == 0.0
    tables = folder_tables(xyz.tolist(), elements.tolist(), list(zip(bnd[left].tolist(), g[left].tolist())),
                           material=material.tolist(), source=source.tolist())
    insulated, convection = os.path.join(workdir, "insulated"), os.path.join(workdir, "convection")
    write_folder(insulated, tables)
    shutil.rmtree(convection, ignore_errors=True)
    shutil.copytree(insulated, convection)
    edges = boundary_edges(n)
    records = [[int(a), int(b), FILM, AMBIENT] for a, b in edges]
    write_folder(convection, {"general": tables["general"] + [len(records), 0], "line_robin_bc": records})
    return insulated, convection, len(xyz), len(elements), len(records)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    exe, nodes, workdir = sys.argv[1], int(float(sys.argv[2])), sys.argv[3]
    runs = int(sys.argv[4]) if len(sys.argv) == 5 else 3
    insulated, convection, nv, ne, nr = write_folders(nodes, workdir)
    folders = {"insulated": insulated, "convection": convection}
    results = {name: [] for name in folders}
    for i in range(runs):
        # Which folder goes first changes every round: the first run of a pair
        # meets memory the machine has taken back, the second does not.
        order = list(folders) if i % 2 == 0 else list(reversed(folders))
        for name in order:
            results[name].append(summary(run_poisson(exe, folders[name], METHOD, SOLVER)))
            print(f"run {i + 1} {name}: total {results[name][-1]['total']:.3f} s", file=sys.stderr)

    def median(name, key):
        return statistics.median(r[key] for r in results[name])

    names = dict(STAGES)
    rows = [(f"{n}", f"{n}. {names[n][:-5]}") for n, _ in STAGES] + [("1-11", "stages 1-11"),
                                                                        ("total", "TOTAL TIME")]
    print(f"{nv} nodes, {ne} triangles, {nr} convection edges; row substitution, LDLT: "
          f"median of {runs} alternating runs (first run)\n")
    print("| | insulated | convection on every boundary edge |\n|---|---:|---:|")
    for key, label in rows:
        cells = [f"{median(name, key):.3f} ({results[name][0][key]:.3f})" for name in folders]
        print(f"| {label} | {cells[0]} | {cells[1]} |")
    base = median("insulated", "total")
    for key, label in (("total", "total"), ("10", "Neumann stage"), ("1-11", "stages 1-11")):
        added = median("convection", key) - median("insulated", key)
        print(f"\nconvection adds {added:+.3f} s to the {label}: {100.0 * added / base:+.2f} % of the insulated total")


if __name__ == "__main__":
    main()
