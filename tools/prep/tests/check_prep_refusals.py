"""poisson-prep refuses bad models and command lines cleanly, one case a row.

usage: check_prep_refusals.py POISSON_PREP DATA_DIR WORK_DIR
Every refusal must end with exit status 1 (model) or 2 (command line), never
by a signal or a hang, print exactly one line on standard error naming the
cause, and leave no output folder behind; a refused rewrite of a folder
leaves that folder as it was. A .geo command that would act on the machine
must be refused before Gmsh runs it: its side effect must not happen.
"""

import fcntl
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
from poisson_io import Failures  # noqa: E402

PREP, DATA, WORK = sys.argv[1:4]
os.makedirs(WORK, exist_ok=True)
failures = Failures()
check = failures.check


def model_with(name, line):
    """two_materials.geo plus one line, written to WORK."""
    with open(os.path.join(DATA, "two_materials.geo")) as f:
        text = f.read()
    path = os.path.join(WORK, name + ".geo")
    with open(path, "w") as f:
        f.write(text + line + "\n")
    return path


def trace(name):
    """A file a forbidden command would create; it must never appear."""
    path = os.path.join(WORK, name + ".trace")
    if os.path.exists(path):
        os.remove(path)
    return path


with open(os.path.join(WORK, "included.geo"), "w") as f:
    f.write('SystemCall "touch %s";\n' % trace("include"))

# cube.geo asking for elements of size 1e-5 itself.
with open(os.path.join(DATA, "cube.geo")) as f:
    fine_cube = os.path.join(WORK, "fine_cube.geo")
    with open(fine_cube, "w") as g:
        g.write(f.read().replace("Mesh.MeshSizeMax = 0.5;", "Mesh.MeshSizeMax = 1e-5;"))

LINES = 1 + len(open(os.path.join(DATA, "two_materials.geo")).read().splitlines())
fixed = ["--dirichlet", "left=0"]
D = lambda name: os.path.join(DATA, name)  # noqa: E731

# (case, model, arguments, exit status, fragments of the message, trace file)
cases = [
    ("open curve loop", D("open_loop.geo"), ["--dirichlet", "bottom=0"], 1,
     ["open_loop.geo", "meshing 2D", "closed loop"], None),
    ("self-intersecting loop", D("crossed_loop.geo"), fixed, 1,
     ["crossed_loop.geo", "meshing 2D"], None),
    ("size beyond memory", D("two_materials.geo"), fixed + ["--size", "1e-300"], 1,
     ["--size 1e-300", "memory"], None),
    ("3D size beyond memory", D("cube.geo"), ["--dirichlet", "bottom=0", "--size", "1e-4"], 1,
     ["--size 0.0001", "memory"], None),
    ("model's own size beyond memory", fine_cube, ["--dirichlet", "bottom=0"], 1,
     ["Mesh.MeshSizeMax", "1e-05", "memory"], None),
    # At order 2 the guard counts the edge nodes, whether --order or the
    # model's own Mesh.ElementOrder asks for them.
    ("quadratic size beyond memory", D("cube.geo"), ["--dirichlet", "bottom=0", "--size", "1e-4", "--order", "2"], 1,
     ["--size 0.0001", "elements of order 2 with about", "nodes", "memory"], None),
    # 1e6 tetrahedra at that size; split 4 times, 4e9.
    ("split beyond memory", D("cube.geo"), ["--dirichlet", "bottom=0", "--size", "0.02", "--split", "4"], 1,
     ["--size 0.02 with --split 4", "memory"], None),
    ("model's own order 2 beyond memory", model_with("order_two", "Mesh.ElementOrder = 2;"),
     fixed + ["--size", "1e-300"], 1, ["--size 1e-300", "of order 2", "memory"], None),
    (".msh without domain group", D("boundary_only.msh"), fixed, 1,
     ["boundary_only.msh", "'left' (dim 1), 'right' (dim 1)", "Mesh.SaveAll"], None),
    ("repeated diffusivity", D("two_materials.geo"),
     fixed + ["--diffusivity", "soft=5", "--diffusivity", "soft=7"], 2, ["--diffusivity soft", "twice"], None),
    ("repeated with equal values", D("two_materials.geo"),
     fixed + ["--diffusivity", "soft=5", "--diffusivity", "soft=5"], 2, ["twice"], None),
    ("hexadecimal value", D("two_materials.geo"), fixed + ["--size", "0x10"], 2, ["'0x10'"], None),
    ("infinite value", D("two_materials.geo"), ["--dirichlet", "left=inf"], 2, ["'inf'"], None),
    ("trailing garbage", D("two_materials.geo"), ["--dirichlet", "left=1k"], 2, ["'1k'"], None),
    ("zero default diffusivity", D("two_materials.geo"), fixed + ["--default-diffusivity", "0"], 2,
     ["--default-diffusivity", "positive"], None),
    ("negative default diffusivity", D("two_materials.geo"), fixed + ["--default-diffusivity", "-2"], 2,
     ["--default-diffusivity", "positive"], None),
    ("negative group diffusivity", D("two_materials.geo"), fixed + ["--diffusivity", "hard=-1"], 2,
     ["--diffusivity hard", "positive"], None),
    ("curve with a zero D", D("two_materials.geo"), fixed + ["--diffusivity", "soft=0:1,1:0"], 2,
     ["--diffusivity soft", "positive", "1:0"], None),
    ("curve with u not increasing", D("two_materials.geo"), fixed + ["--diffusivity", "soft=1:1,0:2"], 2,
     ["--diffusivity soft", "increase", "0:2 after 1:1"], None),
    ("curve point without a colon", D("two_materials.geo"), fixed + ["--diffusivity", "soft=0:1,2"], 2,
     ["point '2' is not u:D"], None),
    # Kept from the first version of the tool.
    ("unknown group", D("two_materials.geo"), ["--dirichlet", "hole=0"], 1,
     ["hole", "'left' (dim 1)", "'soft' (dim 2)"], None),
    ("conflicting Dirichlet", D("two_materials.geo"), ["--dirichlet", "left=0", "--dirichlet", "bottom=1"], 1,
     ["(0, 0)", "'left'", "'bottom'"], None),
    ("no Dirichlet", D("two_materials.geo"), ["--neumann", "right=1"], 1, ["no Dirichlet node"], None),
    ("2D model off z = 0", D("lifted.geo"), ["--dirichlet", "edge=0"], 1, ["z = 0"], None),
    ("missing model", D("absent.geo"), fixed, 1, ["no such file"], None),
    ("nothing to mesh in 2D or 3D", D("curve_only.geo"), ["--dirichlet", "wire=0"], 1,
     ["no surface or volume"], None),
    # Mesh control: elements of order 1 or 2; sizes and numbers need a target.
    ("model of order 3", model_with("order3", "Mesh.ElementOrder = 3;"), fixed, 1,
     ["order3.geo", "order 3", "order 1 or 2"], None),
    ("order 3 by --setnumber", D("cube.geo"), ["--dirichlet", "bottom=0", "--setnumber", "Mesh.ElementOrder=3"],
     1, ["order 3", "order 1 or 2"], None),
    ("--order 3", D("cube.geo"), ["--dirichlet", "bottom=0", "--order", "3"], 2, ["--order", "'3'", "1 or 2"], None),
    ("--size-in unknown group", D("two_materials.geo"), fixed + ["--size-in", "core=0.1"], 1,
     ["--size-in core", "no physical group", "'soft' (dim 2)"], None),
    ("--size-in beyond memory", D("two_materials.geo"), fixed + ["--size-in", "soft=1e-300"], 1,
     ["--size-in soft=1e-300", "memory"], None),
    ("--size-in of zero", D("two_materials.geo"), fixed + ["--size-in", "soft=0"], 2,
     ["--size-in soft", "positive"], None),
    ("--setnumber without a number", D("two_materials.geo"), fixed + ["--setnumber", "lc=fine"], 2,
     ["--setnumber lc", "'fine'"], None),
    ("--setnumber twice", D("two_materials.geo"), fixed + ["--setnumber", "lc=1", "--setnumber", "lc=2"], 2,
     ["--setnumber lc", "twice"], None),
    # Convection: H,UINF both plain decimals, H not negative, one condition a boundary.
    ("convection without the ambient value", D("two_materials.geo"), fixed + ["--convection", "right=1"], 2,
     ["--convection right=1", "NAME=H,UINF"], None),
    ("negative film coefficient", D("two_materials.geo"), fixed + ["--convection", "right=-1,20"], 2,
     ["--convection right", "must not be negative"], None),
    ("infinite ambient value", D("two_materials.geo"), fixed + ["--convection", "right=1,inf"], 2,
     ["--convection right UINF", "'inf'"], None),
    ("convection and Dirichlet on one group", D("two_materials.geo"), fixed + ["--convection", "left=1,0"], 2,
     ["group left", "--dirichlet and --convection"], None),
    ("convection on a domain group", D("two_materials.geo"), fixed + ["--convection", "soft=1,0"], 1,
     ["--convection soft", "not with dimension 1"], None),
    ("convection with H = 0 alone", D("two_materials.geo"), ["--convection", "right=0,1"], 1,
     ["no Dirichlet node", "H > 0"], None),
]

# Commands that reach outside the model, each on the last line of a copy of
# two_materials.geo; the message names that file and line, and what the
# command would have left behind ({trace}) must not exist.
keep = os.path.join(WORK, "keep.me")
open(keep, "w").close()
for number, (name, line) in enumerate([
    ("System", 'System "touch {trace}";'),
    ("SystemCall", 'SystemCall "touch {trace}";'),
    ("Printf", 'Printf("x") > "{trace}";'),
    ("Printf", 'Printf("x") >> "{trace}";'),
    ("Save", 'Save "{trace}";'),
    ("Print", 'Print "{trace}";'),
    ("CreateDir", 'CreateDir "{trace}";'),
    ("DeleteFile", 'DeleteFile "%s";' % keep),
    ("Exit", "Exit;"),
    ("Include", 'Include StrCat("inc", "luded.geo");'),
]):
    label = "geo command " + line.split('"')[0].strip()
    tag = "%d_%s" % (number, name)
    tr = trace(tag)
    model = model_with("command_" + tag, line.replace("{trace}", tr))
    cases.append((label, model, fixed, 1,
                  ["%s:%d: %s" % (os.path.basename(model), LINES, name), "--allow-geo-commands"], tr))
# Gmsh must never be handed what is not a regular file: a FIFO would hang
# it, /dev/zero fill the memory.
fifo = os.path.join(WORK, "pipe.geo")
if not os.path.exists(fifo):
    os.mkfifo(fifo)
folder_model = os.path.join(WORK, "folder.msh")
os.makedirs(folder_model, exist_ok=True)
zero_model = os.path.join(WORK, "zero.geo")
if not os.path.lexists(zero_model):
    os.symlink("/dev/zero", zero_model)
plain = D("two_materials.geo")
tiny_points = os.path.join(WORK, "tiny_points.geo")
with open(plain) as fh, open(tiny_points, "w") as g:
    g.write(fh.read().replace("lc = 0.25;", "lc = 1e-7;"))
cases += [
    ("FIFO as model", fifo, fixed, 1, [fifo + " is not a regular file (a FIFO)"], None),
    ("folder as model", folder_model, fixed, 1, [folder_model + " is not a regular file (a directory)"], None),
    ("device as model", zero_model, fixed, 1, [zero_model + " is not a regular file (a character device)"], None),
    ("Include of /dev/zero", model_with("include_zero", 'Include "/dev/zero";'), fixed, 1,
     ["include_zero.geo:%d: Include of /dev/zero is not a regular file (a character device)" % LINES], None),
    ("Merge of a FIFO, commands allowed", model_with("merge_fifo", 'Merge "pipe.geo";'),
     fixed + ["--allow-geo-commands"], 1, ["merge_fifo.geo:%d: Merge of %s is not a regular file (a FIFO)"
                                           % (LINES, fifo)], None),
    ("unknown option last", plain, fixed + ["--frobnicate"], 2, ["unknown option --frobnicate"], None),
    ("unknown option with a value", plain, fixed + ["--frobnicate", "1"], 2, ["unknown option --frobnicate"], None),
    ("second '=' in a mapping", plain, ["--dirichlet", "left=1=2"], 2,
     ["--dirichlet left=1=2: more than one '='"], None),
    ("one group, two conditions", plain, fixed + ["--neumann", "left=1"], 2,
     ["group left is given both --dirichlet and --neumann"], None),
    # Every source of a size counts in the estimate before meshing.
    ("--size with a tiny Mesh.MeshSizeFactor", plain, fixed + ["--size", "0.1", "--setnumber",
     "Mesh.MeshSizeFactor=1e-6"], 1, ["--size 0.1 times Mesh.MeshSizeFactor 1e-06", "memory"], None),
    ("the model's own Mesh.MeshSizeFactor", model_with("factor", "Mesh.MeshSizeFactor = 1e-6;"), fixed, 1,
     ["Mesh.MeshSizeFactor", "memory"], None),
    ("tiny sizes on the model's points", tiny_points, fixed, 1, ["the model's own sizes", "memory"], None),
    ("--size-in on a curve", plain, fixed + ["--size-in", "right=1e-7"], 1, ["--size-in right=1e-07", "memory"],
     None),
    ("--size-in on a face in 3D", D("cube.geo"), ["--dirichlet", "bottom=0", "--size-in", "top=1e-5"], 1,
     ["--size-in top=1e-05", "memory"], None),
    ("unknown Gmsh option", plain, fixed + ["--setnumber", "Mesh.NoSuchOption=3"], 1,
     ["--setnumber Mesh.NoSuchOption: Gmsh has no number option"], None),
    ("unknown 2D algorithm", plain, fixed + ["--setnumber", "Mesh.Algorithm=99"], 1,
     ["Mesh.Algorithm = 99 is not one of Gmsh's algorithms"], None),
    ("--size-in on a mesh", D("sliver.msh"), fixed + ["--size-in", "plate=0.1"], 1,
     ["--size-in applies to a .geo model", "sliver.msh is meshed already"], None),
    ("flux on a curve held fixed", model_with("west", 'Physical Curve("west") = {6};'),
     fixed + ["--neumann", "west=1"], 1, ["--neumann west", "also belongs to 'left'", "one condition"], None),
]


def prep(*args):
    """poisson-prep with ARGS; a hang counts as a failure (returns None)."""
    try:
        return subprocess.run([PREP, *args], capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None


cases.append(("geo command in an included file", model_with("command_include", 'Include "included.geo";'),
              fixed, 1, ["included.geo:1: SystemCall"], trace("include")))

for case, model, args, status, fragments, trace_file in cases:
    out = os.path.join(WORK, "refused")
    shutil.rmtree(out, ignore_errors=True)
    run = prep(model, out, *args)
    if not check(run is not None, "%s: poisson-prep did not end" % case):
        continue
    if not check(run.returncode >= 0, "%s: killed by signal %d" % (case, -run.returncode)):
        continue
    check(run.returncode == status, "%s: exit status %d, expected %d" % (case, run.returncode, status))
    lines = run.stderr.splitlines()
    check(len(lines) == 1 and lines[0].startswith("poisson-prep: "),
          "%s: expected one line on standard error, got %r" % (case, run.stderr))
    for frag in fragments:
        check(frag in run.stderr, "%s: message %r lacks %r" % (case, run.stderr.strip(), frag))
    check(not os.path.exists(out), "%s: a folder was written" % case)
    check(trace_file is None or not os.path.exists(trace_file), "%s: the command ran" % case)
check(os.path.exists(keep), "DeleteFile: the model deleted a file")

# Settings that change nothing are written, with one warning line each.
for case, args, fragment in [
    ("variable the model never uses", ["--setnumber", "lcc=0.1"], "two_materials.geo never uses lcc"),
    ("--size-in coarser than --size", ["--size", "0.2", "--size-in", "right=0.5"],
     "--size-in right=0.5 is coarser than --size 0.2"),
]:
    out = os.path.join(WORK, "idle")
    shutil.rmtree(out, ignore_errors=True)
    run = prep(plain, out, *fixed, *args)
    if not check(run is not None, "%s: poisson-prep did not end" % case):
        continue
    lines = run.stderr.splitlines()
    check(run.returncode == 0 and len(lines) == 1 and fragment in lines[0],
          "%s: status %d, stderr %r" % (case, run.returncode, run.stderr))

# --allow-geo-commands lets the model act: the file its Printf writes appears.
note = trace("allowed")
model = model_with("allowed", 'Printf("written") > "%s";' % note)
out = os.path.join(WORK, "allowed_out")
shutil.rmtree(out, ignore_errors=True)
run = prep(model, out, "--dirichlet", "left=0", "--allow-geo-commands")
check(run.returncode == 0, "--allow-geo-commands: poisson-prep failed: %s" % run.stderr)
check(os.path.exists(note), "--allow-geo-commands: the model's Printf wrote nothing")

# Rewriting a solved folder. A folder standing in a table's place stops the
# run before any file changes; once a rewrite succeeds, the old mesh's
# results are gone and the user's own files stay.
def contents(folder):
    """Every entry of FOLDER: file name -> bytes, or None for a folder."""
    out = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        out[name] = None if os.path.isdir(path) else open(path, "rb").read()
    return out


folder = os.path.join(WORK, "rewritten")
shutil.rmtree(folder, ignore_errors=True)
run = prep(plain, folder, *fixed)
check(run.returncode == 0, "rewrite: first run failed: %s" % run.stderr)
results = ["results.vtk", "results.h5", "results.xdmf", "solution.txt"]
for name in results + ["notes.txt"]:
    with open(os.path.join(folder, name), "w") as f:
        f.write("from before\n")
source = os.path.join(folder, "source.txt")
os.remove(source)
os.makedirs(os.path.join(source, "inside"))
before = contents(folder)
run = prep(plain, folder, "--dirichlet", "left=1")
check(run.returncode == 1, "rewrite over a folder: exit status %d, expected 1" % run.returncode)
check(run.stderr == "poisson-prep: error: cannot write %s: Is a directory\n" % source,
      "rewrite over a folder: stderr %r" % run.stderr)
check(contents(folder) == before, "rewrite over a folder: the folder changed")

shutil.rmtree(source)
run = prep(plain, folder, "--dirichlet", "left=1")
check(run.returncode == 0, "rewrite: second run failed: %s" % run.stderr)
left = contents(folder)
check(not any(name in left for name in results), "rewrite: old results stayed: %s" % sorted(left))
check(left.get("notes.txt") == b"from before\n", "rewrite: the user's notes.txt changed")
check(left.get("dirichlet_bc.txt", b"").split()[1:2] == [b"1"], "rewrite: dirichlet_bc.txt not rewritten")

# A folder locked by another run (a solve holds it shared, another prep
# exclusively): the rewrite is refused at once and nothing changes.
before = contents(folder)
for held in (fcntl.LOCK_SH, fcntl.LOCK_EX):
    lock = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(lock, held)
    run = prep(plain, folder, "--dirichlet", "left=2")
    os.close(lock)
    if not check(run is not None, "locked folder: poisson-prep did not end"):
        continue
    check(run.returncode == 1 and run.stderr.count("\n") == 1 and "is in use" in run.stderr,
          "locked folder: status %d, stderr %r" % (run.returncode, run.stderr))
    check(contents(folder) == before, "locked folder: the folder changed")

failures.exit()
