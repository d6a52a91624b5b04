"""The Python tools read the input tables from poisson_results.INPUT_TABLES,
a mirror of the solver's registry: both must list the same tables, in the
same order, with the same roles, counts and columns.

Usage: check_table_mirror.py SCRIPTS_DIR PRINT_INPUT_TABLES"""

import subprocess
import sys

sys.path.insert(0, sys.argv[1])
import poisson_results  # noqa: E402

printed = subprocess.run([sys.argv[2]], capture_output=True, text=True, check=True).stdout.split("\n")
registry = [line.split() for line in printed if line]
mirror = [[stem, role, ",".join(map(str, lines)) or "-", str(dim), str(nodes), str(values)]
          for stem, role, lines, dim, nodes, values in poisson_results.INPUT_TABLES]
failures = [f"registry {r} != mirror {m}" for r, m in zip(registry, mirror) if r != m]
if len(registry) != len(mirror):
    failures.append(f"{len(registry)} tables in the registry, {len(mirror)} in the mirror")
for line in failures:
    print(line)
sys.exit(1 if failures else 0)
