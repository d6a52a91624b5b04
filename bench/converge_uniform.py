#!/usr/bin/python3
"""Uniform refinement of a model for comparison with poisson-converge's
refinement to a target: the model meshed by poisson-prep at sizes x F for
each F given, solved as poisson-prep suggests, and one group's heat out
(poisson-fluxes) against an exact value: nodes, heat out, error.

usage: converge_uniform.py PREP MODEL WORK GROUP EXACT F... -- PREP_OPTIONS...
Prints one CSV row per size: factor,nodes,heat_out,error,relative.
"""

import csv
import io
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "scripts"))
sys.dont_write_bytecode = True
import converge  # noqa: E402


def main(argv):
    split = argv.index("--")
    prep, model, work, group, exact = argv[:5]
    exact = float(exact)
    factors = [float(f) for f in argv[5:split]]
    options = argv[split + 1:]
    os.makedirs(work, exist_ok=True)
    print("factor,nodes,heat_out,error,relative")
    for f in factors:
        folder = os.path.join(work, "f%g" % f)
        os.makedirs(folder, exist_ok=True)
        log = os.path.join(folder, "prep.log")
        with open(log, "w") as out:
            subprocess.run([prep, model, folder] + options + ["--setnumber", "%s=%.17g" % (converge.FACTOR, f)],
                           stdout=out, check=True)
        lines = open(log).read().splitlines()
        command = lines[lines.index("solve with:") + 1].strip()
        subprocess.run(command, shell=True, check=True, stdout=subprocess.DEVNULL)
        status, text, err = converge.captured(converge.fluxes.main, [folder, "--csv"])
        rows = {r["group"]: r for r in csv.DictReader(io.StringIO(text))}
        value = float(rows[group]["heat_out"])
        nodes = int([ln for ln in lines if ln.startswith("  nodes")][0].split()[1])
        print("%g,%d,%.12g,%.4g,%.4g" % (f, nodes, value, abs(value - exact), abs(value - exact) / abs(exact)),
              flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
