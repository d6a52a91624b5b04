"""Runs the commands of the README's "From a Gmsh model to a picture" as
written there, so that the walkthrough and the tools cannot drift apart.

usage: check_readme_walkthrough.py README POISSON_PREP POISSON WORK_DIR
Takes the ```sh blocks of that section, puts the directory of the two
programs in place of `build/`, and runs each block with `sh -e` in WORK_DIR,
which holds a copy of examples/gmsh and scripts. Checks that every block
succeeds, that each solved folder has results.vtk and each --out picture is
a PNG, that the solve command poisson-prep suggests is the one the README
runs, and that every flux table lists the Dirichlet, Neumann, convection
and source groups of its folder's poisson-prep command, closes its balance, and names
the same rows as the table the README shows for it.
"""

import os
import re
import shlex
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from poisson_io import Failures  # noqa: E402

README, PREP, SOLVER, WORK = (os.path.abspath(a) for a in sys.argv[1:5])
SECTION = "## From a Gmsh model to a picture"
failures = Failures()
check = failures.check


def section_blocks(path):
    """(language, text) of each fenced block of the section, in order."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = lines.index(SECTION)
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    blocks, fence = [], None
    for line in lines[start + 1:end]:
        if fence is None and line.startswith("```"):
            fence, body = line[3:].strip(), []
        elif fence is not None and line.strip() == "```":
            blocks.append((fence, "\n".join(body)))
            fence = None
        elif fence is not None:
            body.append(line)
    return blocks


def commands(script):
    """The logical lines of a shell block (backslash continuations joined)."""
    return [c.strip() for c in script.replace("\\\n", " ").splitlines() if c.strip()]


def flux_tables(text):
    """(rows as (group, kind), relative balance) of each fluxes.py report."""
    tables = []
    for m in re.finditer(r"^group +kind .*\n((?:.+\n)+)\nbalance, sources \+ boundary fluxes: (\S+)"
                         r"(?: \((\S+) of the largest term\))?", text, re.M):
        rows = [tuple(re.split(r"  +", row.strip())[:2]) for row in m.group(1).splitlines()]
        tables.append((rows, float(m.group(3) if m.group(3) else m.group(2))))
    return tables


def mapped_groups(command):
    """Output folder of a poisson-prep command (MODEL OUTDIR [options]) and
    the groups it maps that get a row of their own in the flux table."""
    words = shlex.split(command)
    names = [words[k + 1].split("=")[0] for k, w in enumerate(words[:-1])
             if w in ("--dirichlet", "--neumann", "--convection", "--source")]
    return words[2], names


bin_dir = os.path.dirname(PREP)
if not check(os.path.dirname(SOLVER) == bin_dir,
             "poisson (%s) and poisson-prep (%s) are not side by side, as the README's build/ has them"
             % (SOLVER, PREP)):
    failures.exit()
build = shlex.quote(bin_dir) + "/"


def substitute(text):
    return re.sub(r"(?<![\w./-])build/", lambda m: build, text)


blocks = section_blocks(README)
shell = [(k, text) for k, (lang, text) in enumerate(blocks) if lang == "sh"]
check(shell, "no ```sh block in the README's section %r" % SECTION)

shutil.rmtree(WORK, ignore_errors=True)
root = os.path.dirname(README)
for part in ("examples", "scripts"):  # the sections also solve and probe the example folders
    shutil.copytree(os.path.join(root, part), os.path.join(WORK, part),
                    ignore=shutil.ignore_patterns("__pycache__"))

all_commands = [substitute(c) for _, text in shell for c in commands(text)]
prep_commands = [c for c in all_commands if shlex.split(c)[0] == PREP]
folders = {}
for c in prep_commands:
    folder, names = mapped_groups(c)
    folders[os.path.join(WORK, folder)] = names
    shutil.rmtree(os.path.join(WORK, folder), ignore_errors=True)  # results must be new
pictures = [os.path.join(WORK, p) for c in all_commands for p in re.findall(r"--out\s+(\S+\.png)", c)]
for p in pictures:
    if os.path.exists(p):
        os.remove(p)

outputs = []
for k, text in shell:
    run = subprocess.run(["sh", "-e", "-c", substitute(text)], cwd=WORK, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    outputs.append(run.stdout)
    if not check(run.returncode == 0, "block %d failed with status %d:\n%s\n--- output:\n%s"
                 % (k, run.returncode, text, run.stdout[-3000:])):
        break
    print("ok   block %d: %s" % (k, " ".join(commands(text)[0].split())[:100]))

if not failures:
    def head(path, size):
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read(size)

    for folder in folders:
        check(head(os.path.join(folder, "results.vtk"), 22) == b"# vtk DataFile Version",
              "%s: no results.vtk after the walkthrough" % folder)
    for p in pictures:
        check(head(p, 8) == b"\x89PNG\r\n\x1a\n", "%s: no PNG picture after the walkthrough" % p)
    check(pictures, "the section draws no picture (--out FILE.png)")

    # The suggested solve must be a command the README runs.
    run_words = [shlex.split(c) for c in all_commands]
    for text in outputs:
        for suggested in re.findall(r"^solve with:\n  (.*)$", text, re.M):
            check(shlex.split(suggested) in run_words,
                  "poisson-prep suggests %r, which the README does not run" % suggested)

    # Flux tables, in the order the README's fluxes.py commands print them.
    flux_commands = [c for c in all_commands if "scripts/fluxes.py" in c]
    tables = [t for text in outputs for t in flux_tables(text)]
    check(len(tables) == len(flux_commands), "%d fluxes.py commands printed %d flux tables"
          % (len(flux_commands), len(tables)))
    for command, (rows, balance) in zip(flux_commands, tables):
        folder = os.path.join(WORK, shlex.split(command)[-1])
        listed = [name for name, _ in rows]
        for name in folders.get(folder, []):
            check(name in listed, "%s: group %r is not in the flux table %s" % (command, name, listed))
        check(abs(balance) < 1e-3, "%s: balance %g of the largest term" % (command, balance))
        print("ok   %s: rows %s, balance %.2g of the largest term"
              % (os.path.basename(folder), ", ".join(listed), balance))

    # A table the README shows right after a fluxes.py block must be today's.
    shown = {}
    for (lang, text), next_block in zip(blocks, blocks[1:] + [("sh", "")]):
        if lang == "sh" and "scripts/fluxes.py" in text and next_block[0] == "":
            printed = flux_tables(next_block[1] + "\n")
            if printed:
                shown[substitute(commands(text)[-1])] = printed[0][0]
    for command, (rows, _) in zip(flux_commands, tables):
        if command in shown:
            check(shown[command] == rows, "the README shows the rows %s for %r, the run printed %s"
                  % (shown[command], command, rows))

failures.exit()
