"""scripts/plot.py on two hand-written result files (2D and 3D).

usage: check_plot.py PLOT_SCRIPT DATA_DIR WORK_DIR
Each run must write a PNG of exactly the requested size that is not blank;
asking for a field the file lacks must fail with a message. The script is
loaded once and its main() called per case: one interpreter start and one
matplotlib import for all cases.
"""

import contextlib
import io
import os
import struct
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402
import numpy as np  # noqa: E402

PLOT, DATA, WORK = sys.argv[1:4]
os.makedirs(WORK, exist_ok=True)
failures = []

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(PLOT)))
import plot  # noqa: E402


def run_plot(args):
    """Calls plot.main(args); returns (exit status or message, stdout text)."""
    out = io.StringIO()
    try:
        with contextlib.redirect_stdout(out):
            plot.main(args)
    except SystemExit as e:
        return e.code, out.getvalue()
    return 0, out.getvalue()


cases = [  # file, extra options, expected (width, height)
    ("square2d.vtk", ["--edges"], (640, 480)),
    ("two_tets.vtk", [], (900, 400)),
    ("two_tets.vtk", ["--cut", "y"], (500, 500)),
]
for number, (name, extra, (w, h)) in enumerate(cases):
    out = os.path.join(WORK, "plot%d.png" % number)
    if os.path.exists(out):
        os.remove(out)
    status, printed = run_plot([os.path.join(DATA, name), "--out", out,
                                "--size", "%dx%d" % (w, h), *extra])
    label = "%s %s" % (name, " ".join(extra))
    if status != 0 or not os.path.exists(out) or printed.strip() != out:
        failures.append("%s: plot failed: %s %s" % (label, status, printed))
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

status, _ = run_plot([os.path.join(DATA, "square2d.vtk"), "--field", "T",
                     "--out", os.path.join(WORK, "none.png")])
if status == 0 or "Ux" not in str(status):
    failures.append("missing field: exit %r" % (status,))

for message in failures:
    print("FAIL:", message)
print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
