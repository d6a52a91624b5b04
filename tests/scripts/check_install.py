"""`cmake --install` into a fresh prefix, then the installed commands alone.

usage: check_install.py CMAKE BUILD_DIR EXAMPLE_DIR WORK_DIR PROGRAM...
PROGRAM...: the compiled programs this build has (poisson, poisson-prep,
poisson-mpi). The installed commands run from a folder outside the source
tree with a plain environment, so a script that leans on the tree fails.
"""

import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
import poisson_io  # noqa: E402

CMAKE, BUILD, EXAMPLE, WORK = sys.argv[1:5]
PROGRAMS = sys.argv[5:]
failures = poisson_io.Failures()
prefix = os.path.join(WORK, "prefix")
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)
env = {"PATH": "/usr/bin:/bin", "HOME": WORK, "LANG": "C.UTF-8",
       "OMPI_ALLOW_RUN_AS_ROOT": "1", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM": "1"}


def run(command):
    """command, run from WORK with the plain environment."""
    return poisson_io.run(command, "", cwd=WORK, env=env, timeout=120)


done = subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], capture_output=True, text=True)
if not failures.check(done.returncode == 0, "cmake --install: %s" % done.stderr.strip()):
    failures.exit()
bin_dir = os.path.join(prefix, "bin")

SCRIPTS = ["poisson-plot", "poisson-fluxes", "poisson-probe", "poisson-converge"]
for name in PROGRAMS + SCRIPTS:
    path = os.path.join(bin_dir, name)
    if not os.access(path, os.X_OK):
        failures.append("%s: not installed as an executable" % path)

for name in SCRIPTS:
    r = run([os.path.join(bin_dir, name), "--help"])
    if r.returncode != 0 or not r.stdout.startswith("usage: %s" % name):
        failures.append("%s --help: status %d, %r %r" % (name, r.returncode, r.stdout[:80], r.stderr[-300:]))

# Each compiled program must at least start: its libraries are found
# without the build tree's paths (status 127 or a loader message otherwise).
for name in PROGRAMS:
    if name == "poisson":
        continue
    r = run([os.path.join(bin_dir, name)])
    if r.returncode == 127 or "error while loading shared libraries" in r.stderr:
        failures.append("%s does not start: %s" % (name, r.stderr.strip()))

# Every command has its manual page, and every guide the README points to
# is installed beside it (its links work in the installed copy too).
man_dir = os.path.join(prefix, "share", "man", "man1")
doc_dir = os.path.join(prefix, "share", "doc", "poisson")
for name in PROGRAMS + SCRIPTS:
    if name == "poisson-mpi-solver":
        continue  # started by poisson-mpi, not by a user
    page = os.path.join(man_dir, name + ".1")
    if not os.path.isfile(page):
        failures.append("%s: no manual page" % page)
        continue
    r = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z", page], capture_output=True, text=True)
    if r.returncode != 0 or r.stderr:
        failures.append("%s: groff: %s" % (page, r.stderr.strip()))
readme = os.path.join(doc_dir, "README.md")
if not os.path.isfile(readme):
    failures.append("%s: not installed" % readme)
else:
    with open(readme, encoding="utf-8") as f:
        links = re.findall(r"\]\(docs/([^)#]+)\)", f.read())
    failures.check(links, "README.md links no guide in docs/")
    for link in links:
        if not os.path.isfile(os.path.join(doc_dir, "docs", link)):
            failures.append("README.md links docs/%s, not installed in %s/docs" % (link, doc_dir))

# The tiny example through the installed solver, fluxes, probe and plot.
case = os.path.join(WORK, "case")
shutil.copytree(EXAMPLE, case)
r = poisson_io.run_folder(os.path.join(bin_dir, "poisson"), case, cwd=WORK, env=env, timeout=120)
if r.returncode != 0 or not os.path.exists(os.path.join(case, "results.vtk")):
    failures.append("installed poisson: status %d, %s" % (r.returncode, r.stderr.strip()))
else:
    r = run([os.path.join(bin_dir, "poisson-fluxes"), case])
    if r.returncode != 0 or "balance" not in r.stdout:
        failures.append("installed poisson-fluxes: status %d, %s" % (r.returncode, r.stderr.strip()))
    # The probe imports its shared readers from beside itself.
    r = run([os.path.join(bin_dir, "poisson-probe"), case, "--at", "1,1"])
    if r.returncode != 0 or not r.stdout.startswith("point,x,y,element,u\n0,1.0,1.0,"):
        failures.append("installed poisson-probe: status %d, %r %s" % (r.returncode, r.stdout, r.stderr.strip()))
    png = os.path.join(WORK, "case.png")
    r = run([os.path.join(bin_dir, "poisson-plot"), os.path.join(case, "results.vtk"), "--out", png])
    if r.returncode != 0 or not os.path.exists(png):
        failures.append("installed poisson-plot: status %d, %s" % (r.returncode, r.stderr.strip()))

# The study finds poisson-prep beside itself, and the flux and probe
# scripts it runs as modules under their installed names.
if "poisson-prep" in PROGRAMS:
    model = os.path.join(WORK, "square.geo")
    with open(model, "w") as f:
        f.write('SetFactory("OpenCASCADE");\nRectangle(1) = {0, 0, 0, 1, 1};\nMesh.MeshSizeMax = 0.25;\n'
                'Physical Curve("left") = {4};\nPhysical Curve("right") = {2};\nPhysical Surface("plate") = {1};\n')
    r = run([os.path.join(bin_dir, "poisson-converge"), model, os.path.join(WORK, "study"), "--levels", "2",
             "--dirichlet", "left=0", "--dirichlet", "right=1", "--at", "0.5,0.5", "--csv"])
    if r.returncode != 0 or not r.stdout.startswith("quantity,kind,value,uncertainty,order,verdict") \
            or "\nleft,heat out," not in r.stdout or "\n\"0.5,0.5\",probe," not in r.stdout:
        failures.append("installed poisson-converge: status %d, %r %s" % (r.returncode, r.stdout, r.stderr[-400:]))

# The quick start's build (scripts/demo.sh) must build every installed
# program, or the README's `cmake --install build` after it stops at the
# first one missing.
demo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "demo.sh")
with open(demo) as fh:
    for line in fh:
        words = line.split()
        if words[:2] != ["cmake", "--build"] or "--target" not in words:
            continue
        named = set(words[words.index("--target") + 1:])
        missing = [p for p in PROGRAMS if p not in named]
        if missing:
            failures.append("scripts/demo.sh builds only %s: cmake --install then misses %s"
                            % (" ".join(sorted(named)), " ".join(missing)))

failures.exit()
