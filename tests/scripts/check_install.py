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

for name in PROGRAMS + ["poisson-plot", "poisson-fluxes", "poisson-probe"]:
    path = os.path.join(bin_dir, name)
    if not os.access(path, os.X_OK):
        failures.append("%s: not installed as an executable" % path)

for name in ("poisson-plot", "poisson-fluxes", "poisson-probe"):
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
for name in PROGRAMS + ["poisson-plot", "poisson-fluxes", "poisson-probe"]:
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

failures.exit()
