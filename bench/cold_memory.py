"""Cold and warm memory: how much the state of the machine's
memory moves build/poisson's non-solve share.

On a virtual machine whose host reclaims memory the guest has left unused for
a while, the first write to such memory is slow whatever the process does.
This script shows it twice and writes bench/COLD_MEMORY.md:
  1. first_touch over a block, huge and small pages, right after another
     process used and freed that much memory ("warm") and after the machine
     has sat idle for --settle seconds ("cold");
  2. the 2D 1e6 case with LDLT, once after the idle spell and once straight
     after that run, with the share of everything but the solve.
Run through bench/cold_memory.sh."""
import argparse
import os
import subprocess
import time

import measure
from suite import BENCH, WORK, machine_info


def touch(helper, mib, mode):
    out = subprocess.run([helper, str(mib), mode], capture_output=True, text=True, check=True)
    # "<mode> <n> MiB: first write <x> s/GiB, second <y> s/GiB"
    words = out.stdout.split()
    return float(words[words.index("write") + 1])


def warm_up(helper, mib):
    """Uses and frees twice the block, so that the next block is recently used memory."""
    touch(helper, 2 * mib, "huge")


def settle(seconds, helper, mib):
    warm_up(helper, mib)
    time.sleep(seconds)


def non_solve(run):
    return run["total"] - run["stages"][12]


def main():
    p = argparse.ArgumentParser(description=__doc__)
    p.add_argument("--binary", required=True)
    p.add_argument("--helper", required=True, help="path of first_touch")
    p.add_argument("--folder", default=os.path.join(WORK, "2d_1e6"))
    p.add_argument("--mib", type=int, default=1536)
    p.add_argument("--settle", type=float, default=40)
    args = p.parse_args()

    rows = []
    for mode in ("huge", "small"):
        warm_up(args.helper, args.mib)
        warm = touch(args.helper, args.mib, mode)
        settle(args.settle, args.helper, args.mib)
        cold = touch(args.helper, args.mib, mode)
        rows.append((mode, warm, cold))
        print(f"{mode}: warm {warm:.3f} s/GiB, cold {cold:.3f} s/GiB", flush=True)

    settle(args.settle, args.helper, args.mib)
    runs = []
    for state in ("after the idle spell", "straight after"):
        run = measure.run_poisson(args.binary, args.folder, 2, 5)
        runs.append((state, run))
        print(f"poisson {state}: non-solve {non_solve(run):.2f} s of {run['total']:.2f} s", flush=True)

    machine = machine_info()
    lines = [
        "# Cold and warm memory",
        "",
        f"Written by `bench/cold_memory.sh` on {machine['date']}, commit {machine['commit']}, "
        f"{machine['nproc']} cores ({machine['cpu']}), {machine['mem_gib']} GiB. "
        f"\"Cold\" follows {args.settle:.0f} s "
        "of an idle machine; \"warm\" follows a process that used and freed the memory "
        "moments before.",
        "",
        f"## First write to a fresh {args.mib} MiB block (`first_touch`)",
        "",
        "| pages | warm (s/GiB) | cold (s/GiB) |",
        "|---|---:|---:|",
    ]
    lines += [f"| {mode} | {warm:.3f} | {cold:.3f} |" for mode, warm, cold in rows]
    lines += [
        "",
        f"## {os.path.basename(os.path.normpath(args.folder))}, row substitution and LDLT",
        "",
        "| stage | " + " | ".join(state for state, _ in runs) + " |",
        "|---|" + "---:|" * len(runs),
    ]
    for number, message in measure.STAGES:
        if number == 16:  # the teardown is not part of the total
            continue
        lines.append(f"| {number}. {message.rstrip(': .')} | "
                     + " | ".join(f"{run['stages'][number]:.3f}" for _, run in runs) + " |")
    lines.append("| **all but the solve** | "
                 + " | ".join(f"**{non_solve(run):.2f}**" for _, run in runs) + " |")
    lines.append("| total | " + " | ".join(f"{run['total']:.2f}" for _, run in runs) + " |")
    lines.append("| share of all but the solve | "
                 + " | ".join(f"{non_solve(run) / run['total']:.3f}" for _, run in runs) + " |")
    lines.append("| peak resident memory (MiB) | "
                 + " | ".join(f"{run['rss_kib'] / 1024:.0f}" for _, run in runs) + " |")
    with open(os.path.join(BENCH, "COLD_MEMORY.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote bench/COLD_MEMORY.md")


if __name__ == "__main__":
    main()
