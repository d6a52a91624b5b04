"""scripts/plot.py on two hand-written result files (2D and 3D).

usage: check_plot.py PLOT_SCRIPT DATA_DIR WORK_DIR
Each run must write a PNG of exactly the requested size that is not blank;
asking for a field the file lacks must fail with a message.
"""

import os
import struct
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402
import numpy as np  # noqa: E402

PLOT, DATA, WORK = sys.argv[1:4]
os.makedirs(WORK, exist_ok=True)
failures = []

cases = [  # file, extra options, expected (width, height)
    ("square2d.vtk", ["--edges"], (640, 480)),
    ("two_tets.vtk", [], (900, 400)),
    ("two_tets.vtk", ["--cut", "y"], (500, 500)),
]
for number, (name, extra, (w, h)) in enumerate(cases):
    out = os.path.join(WORK, "plot%d.png" % number)
    if os.path.exists(out):
        os.remove(out)
    run = subprocess.run([sys.executable, PLOT, os.path.join(DATA, name), "--out", out,
                          "--size", "%dx%d" % (w, h), *extra], capture_output=True, text=True)
    label = "%s %s" % (name, " ".join(extra))
    if run.returncode != 0 or not os.path.exists(out):
        failures.append("%s: plot failed: %s" % (label, run.stderr[-1000:]))
        continue
    with open(out, "rb") as f:
        head = f.read(24)
    size = struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else None
    if size != (w, h):
        failures.append("%s: PNG size %s, expected %s" % (label, size, (w, h)))
    image = mpimg.imread(out)
    colours = len(np.unique(image.reshape(-1, image.shape[2]), axis=0))
    if colours < 50:  # a field drawn with a colour map has many shades
        failures.append("%s: only %d distinct colours, looks blank" % (label, colours))

run = subprocess.run([sys.executable, PLOT, os.path.join(DATA, "square2d.vtk"), "--field", "T",
                      "--out", os.path.join(WORK, "none.png")], capture_output=True, text=True)
if run.returncode == 0 or "Ux" not in run.stderr:
    failures.append("missing field: status %d, message %r" % (run.returncode, run.stderr))

for message in failures:
    print("FAIL:", message)
print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
