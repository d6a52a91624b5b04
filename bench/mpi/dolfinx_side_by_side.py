#!/usr/bin/python3
"""poisson-mpi against DOLFINx 0.5 (Debian's python3-dolfinx, driven by the
peer scripts of PEERS_DIR, see its README) on the same folder, as Markdown
for bench/mpi/RESULTS.md. For each rank count both programs run --repeat
times, interleaved, pinned with taskset to the same processors, with one
partitioner and one OpenMP thread a rank; tables give the median whole
process and output stage with the first (cold) run in brackets, and the
ratios of the medians.

DOLFINx solves with CG + GAMG to a relative residual of 1e-8 (as the peer
takes it), poisson-mpi with its defaults (CG to 1e-10 of the same
unpreconditioned residual). The peer handles constant D and s and Dirichlet
nodes only: FOLDER must be such a folder, with dolfinx_mesh.xdmf written by
the peer's tables2xdmf.py.

Usage: dolfinx_side_by_side.py BUILD_DIR PEERS_DIR FOLDER... [--ranks 1,2,4,8]
                               [--repeat 3] [--cores N | --cpus LIST]
"""
import argparse
import os
import re
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scaling  # noqa: E402

DOLFINX_STAGES = re.compile(r"DOLFINX stages (.*)")
DOLFINX_ITERATIONS = re.compile(r"DOLFINX its (\d+)")


def dolfinx_run(peers, folder, ranks, cpus):
    done = scaling.run(["mpirun", "--bind-to", "none", "-x", "SCOTCH_PTHREAD_NUMBER", "-x", "OMP_NUM_THREADS", "-np",
                        str(ranks), "taskset", "-c", scaling.cpu_list(cpus), "/usr/bin/python3",
                        os.path.join(peers, "dolfinx", "dolfinx_poisson.py"), folder, "--pc", "gamg", "--rtol",
                        "1e-8"])
    words = DOLFINX_STAGES.search(done["out"]).group(1).split()
    done["stages"] = {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}
    done["iterations"] = DOLFINX_ITERATIONS.search(done["out"]).group(1)
    return done


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("peers")
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--ranks", default="1,2,4,8")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--cores", type=int, default=8)
    parser.add_argument("--cpus")
    given = parser.parse_args()
    cpus = scaling.usable_cpus(given.cpus, given.cores)
    requested = [int(r) for r in given.ranks.split(",")]
    counts = [r for r in requested if r <= len(cpus)]
    skipped = [r for r in requested if r > len(cpus)]
    export = "Exporting to results in vtk format"
    for folder in given.folders:
        before = scaling.load()
        ours = {c: [] for c in counts}
        theirs = {c: [] for c in counts}
        for _ in range(given.repeat):
            for c in counts:
                ours[c].append(scaling.mpi_run(given.build, folder, c, cpus, []))
                theirs[c].append(dolfinx_run(given.peers, folder, c, cpus))
        print("### %s (%d nodes): poisson-mpi against DOLFINx" % (os.path.basename(os.path.normpath(folder)),
                                                                    scaling.node_count(folder)))
        print()
        print("Processors used: %s (taskset); load average before %s, after %s; %s" %
              (scaling.cpu_list(cpus), before, scaling.load(), scaling.now()))
        if skipped:
            print("Not measured: %s ranks (this process may use %d processors)." %
                  (", ".join(str(r) for r in skipped), len(cpus)))
        print()
        print("| ranks | poisson-mpi whole process s | DOLFINx whole process s | ratio | poisson-mpi export s | "
              "DOLFINx output s | ratio | CG iterations (ours / DOLFINx) |")
        print("|---|---|---|---|---|---|---|---|")
        for c in counts:
            wall = [r["wall"] for r in ours[c]]
            peer_wall = [r["wall"] for r in theirs[c]]
            out = [r["stages"].get(export, 0.0) for r in ours[c]]
            peer_out = [r["stages"].get("output", 0.0) for r in theirs[c]]
            print("| %d | %s | %s | %.2f | %s | %s | %.2f | %s / %s |" %
                  (c, scaling.cell(wall), scaling.cell(peer_wall),
                   statistics.median(wall) / statistics.median(peer_wall), scaling.cell(out), scaling.cell(peer_out),
                   statistics.median(out) / max(statistics.median(peer_out), 1e-9), ours[c][0]["iterations"],
                   theirs[c][0]["iterations"]))
        print()
        stages = list(theirs[counts[0]][0]["stages"])
        print("DOLFINx stages (median s): " + "; ".join(
            "%d ranks: %s" % (c, ", ".join("%s %.3f" % (s, statistics.median(r["stages"][s] for r in theirs[c]))
                                          for s in stages)) for c in counts))
        print()
        sys.stdout.flush()


if __name__ == "__main__":
    main()
