"""scripts/plot.py: its options on small solved boxes and on hand-written
result files, the geometry behind the cuts, their traces on the 3D view and
the region outlines, the labels the options put on the axes, the 3D layout
with one or more cuts, and refusals.

usage: check_plot_options.py PLOT_SCRIPT POISSON DATA_DIR WORK_DIR
DATA_DIR holds the hand-written square2d.vtk (2D) and two_tets.vtk (3D),
which need no solver run. The script is loaded once and its functions
called directly: one interpreter start and one matplotlib import for all
cases.
"""

import contextlib
import io
import os
import shutil
import struct
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

sys.dont_write_bytecode = True  # keep the source tree free of __pycache__
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from box_folder import box_mesh, write_folder  # noqa: E402
from poisson_io import Failures, solve  # noqa: E402

PLOT, SOLVER, DATA, WORK = sys.argv[1:5]
sys.path.insert(0, os.path.dirname(os.path.abspath(PLOT)))
import plot  # noqa: E402

failures = Failures()
shutil.rmtree(WORK, ignore_errors=True)
os.makedirs(WORK)


def run_plot(args):
    """(exit status or message, stdout, stderr) of plot.main(args)."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            plot.main(args)
            status = 0
        except SystemExit as e:
            status = e.code
    return status, out.getvalue(), err.getvalue()


def two_materials(name, lengths, cells, constant=False):
    """A solved box, D = 1 for x < 1 and 4 beyond, held at 0 and 1 at its ends."""
    coords, elements, sides = box_mesh(lengths, cells)
    right = coords[elements].mean(axis=1)[:, 0] > 1
    ends = [(n, 1.0 if constant else 0.0) for n in np.unique(sides["x0"])] + \
        [(n, 1.0) for n in np.unique(sides["x1"])]
    folder = os.path.join(WORK, name)
    write_folder(folder, coords, elements, np.where(right, 4.0, 1.0), 0.0, ends)
    solve(SOLVER, folder, timeout=60)
    return os.path.join(folder, "results.vtk")


plate = two_materials("plate", (2.0, 1.0), (8, 4))
block = two_materials("block", (2.0, 1.0, 1.0), (4, 2, 2))
# Slender parts: a rod 10 x 1 x 0.2, a sheet 1 x 1 x 0.02, a strip 20 x 0.5.
rod = two_materials("rod", (10.0, 1.0, 0.2), (10, 2, 1))
sheet = two_materials("sheet", (1.0, 1.0, 0.02), (4, 4, 1))
strip = two_materials("strip", (20.0, 0.5), (20, 2))
flat = two_materials("flat", (2.0, 1.0), (4, 2), constant=True)
square2d = os.path.join(DATA, "square2d.vtk")
two_tets = os.path.join(DATA, "two_tets.vtk")

# Pictures: (results, options, size). Each must be a PNG of that size with
# the many shades of a colour map, drawn without a word on standard error
# (a cut that no isoline crosses, x = 0.3 below, once drew matplotlib's
# warning).
pictures = [
    (plate, ["--contours", "5", "--label", "T [°C]"], (640, 360)),
    (plate, ["--edges", "--no-regions"], (400, 300)),
    (flat, ["--contours", "3"], (300, 200)),  # no isolines in a constant field, no failure either
    (block, ["--cut", "x=0.3", "--view", "20,-120", "--contours", "4"], (900, 400)),
    (block, ["--cut", "y", "--label", "T [K]"], (500, 500)),
    (block, ["--cut", "z=0.5"], (800, 600)),  # a plane through nodes and faces
    (block, ["--cut", "z", "--cut", "x=0.3", "--cut", "y", "--edges", "--unit", "m"], (800, 600)),
    (square2d, ["--edges"], (640, 480)),
    (two_tets, [], (900, 400)),
    (two_tets, ["--cut", "y"], (500, 500)),
    (rod, ["--cut", "x", "--cut", "y", "--cut", "z", "--contours", "5"], (800, 600)),
    (block, ["--cut", "x=0", "--cut", "y=1", "--contours", "3"], (800, 600)),  # cuts on the box's faces
    (strip, ["--contours", "4"], (800, 600)),
]
for number, (results, extra, (w, h)) in enumerate(pictures):
    out = os.path.join(WORK, "picture%d.png" % number)
    label = "%s %s" % (os.path.join(*results.split(os.sep)[-2:]), " ".join(extra))
    status, printed, said = run_plot([results, "--out", out, "--size", "%dx%d" % (w, h), *extra])
    if status != 0 or printed.strip() != out or said:
        failures.append("%s: plot failed: %s %s %r" % (label, status, printed, said))
        continue
    with open(out, "rb") as f:
        head = f.read(24)
    size = struct.unpack(">II", head[16:24]) if head[:8] == b"\x89PNG\r\n\x1a\n" else None
    colours = len(np.unique(mpimg.imread(out).reshape(-1, 4), axis=0))
    if size != (w, h) or colours < 50:
        failures.append("%s: PNG size %s, %d colours" % (label, size, colours))


# A vector picture holds the field and the mesh edges as an embedded
# picture: 20 000 triangles with --edges and isolines in about 2 MB (34 MB
# when each triangle was a gradient of its own); isolines stay lines.
dense = two_materials("dense", (1.0, 1.0), (100, 100))
for ending in ("svg", "pdf"):
    vector = os.path.join(WORK, "dense." + ending)
    status, printed, said = run_plot([dense, "--out", vector, "--edges", "--contours", "4"])
    with open(vector, "rb") as f:
        text = f.read()
    embedded = b"<image" in text if ending == "svg" else b"/Subtype /Image" in text
    lines = text.count(b"<path") if ending == "svg" else 4
    if status != 0 or len(text) > 4e6 or not embedded or lines < 4:
        failures.append("dense mesh as .%s: status %s, %.1f MB, %s picture inside, %d paths"
                        % (ending, status, len(text) / 1e6, "a" if embedded else "no", lines))


def pixels(args):
    out = os.path.join(WORK, "compare.png")
    run_plot(args + ["--out", out, "--size", "400x300"])
    return mpimg.imread(out)


# Isolines and outlines must show: the picture changes with them.
for option, other in ((["--contours", "6"], []), ([], ["--no-regions"])):
    changed = (pixels([plate] + option) != pixels([plate] + other)).any(axis=2).mean()
    if changed < 0.002:
        failures.append("%s: only %.4f of the pixels change" % (option or other, changed))

# The cut of the box [0,2]x[0,1]x[0,1] by a plane z = c is the rectangle
# 2 x 1, and a linear field is exact on it.
coords, elements, _ = box_mesh((2.0, 1.0, 1.0), (2, 2, 2))
u = coords @ [1.0, 2.0, 3.0]
for axis, level, area in ((2, 0.3, 2.0), (2, 0.5, 2.0), (0, 1.7, 1.0)):
    xy, val, tris, _ = plot.plane_cut(coords, elements, u, axis, level)
    e1, e2 = xy[tris[:, 1]] - xy[tris[:, 0]], xy[tris[:, 2]] - xy[tris[:, 0]]
    got = 0.5 * np.abs(e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0]).sum()
    used = np.unique(tris)
    error = np.abs(np.insert(xy[used], axis, level, axis=1) @ [1.0, 2.0, 3.0] - val[used]).max()
    if abs(got - area) > 1e-12 or error > 1e-12:
        failures.append("cut at %s = %g: area %g (expected %g), largest field error %g"
                        % ("xyz"[axis], level, got, area, error))

# A cut on a face of the box (x = 0, x = 2) shows the field there: the face's
# rectangle, with the values of the face's nodes.
for level in (0.0, 2.0):
    ((axis, shown, at),) = plot.cut_levels(coords, [(0, level)])
    xy, val, tris, _ = plot.plane_cut(coords, elements, u, axis, at)
    e1, e2 = xy[tris[:, 1]] - xy[tris[:, 0]], xy[tris[:, 2]] - xy[tris[:, 0]]
    got = 0.5 * np.abs(e1[:, 0] * e2[:, 1] - e1[:, 1] * e2[:, 0]).sum()
    used = np.unique(tris)
    error = np.abs(np.insert(xy[used], 0, level, axis=1) @ [1.0, 2.0, 3.0] - val[used]).max()
    if shown != level or abs(got - 1.0) > 1e-6 or error > 1e-6:
        failures.append("cut on the face x = %g: titled %g, area %g (expected 1), largest field error %g"
                        % (level, shown, got, error))

# Region outlines: two materials meeting at x = 1 give the segment x = 1,
# 0 <= y <= 1 in 2D and on any cut normal to z in 3D.
for dim, level in ((2, None), (3, 0.4), (3, 0.5)):
    coords, elements, _ = box_mesh((2.0, 1.0, 1.0)[:dim], (2, 2, 2)[:dim])
    region = (coords[elements].mean(axis=1)[:, 0] > 1).astype(int)
    segments = plot.region_edges_2d(coords, elements, region) if dim == 2 else \
        plot.region_edges_cut(coords, elements, region, 2, level)
    length = np.linalg.norm(segments[:, 1] - segments[:, 0], axis=1).sum()
    if abs(length - 1) > 1e-12 or np.abs(segments[:, :, 0] - 1).max() > 1e-12:
        failures.append("%dD outline at %s: length %g, x from %g to %g" % (
            dim, level, length, segments[:, :, 0].min(), segments[:, :, 0].max()))

# What the options write on the picture: (results, options, the labels of
# each panel's axes in order, the cut panels' titles, the colour bar's label).
def axes_texts(fig):
    """Axis labels per panel (the colour bar last), and the cut panels' titles."""
    labels = [[a.get_label_text() for a in ((ax.xaxis, ax.yaxis, ax.zaxis) if hasattr(ax, "zaxis")
                                            else (ax.xaxis, ax.yaxis))] for ax in fig.axes]
    titles = [ax.get_title() for ax in fig.axes[1:-1]] if hasattr(fig.axes[0], "zaxis") else []
    return labels[:-1], titles, fig.axes[-1].get_ylabel()


texts = [
    (plate, [], [["x", "y"]], [], "u"),
    (plate, ["--unit", "mm", "--label", "T [K]"], [["x [mm]", "y [mm]"]], [], "T [K]"),
    (block, ["--unit", "m"], [["x [m]", "y [m]", "z [m]"], ["x [m]", "y [m]"]], ["cut at z = 0.5 m"], "u"),
    (block, ["--cut", "z=0.25", "--cut", "x", "--cut", "y=0.75", "--unit", "km"],
     [["x [km]", "y [km]", "z [km]"], ["x [km]", "y [km]"], ["y [km]", "z [km]"], ["x [km]", "z [km]"]],
     ["cut at z = 0.25 km", "cut at x = 1 km", "cut at y = 0.75 km"], "u"),
    (block, ["--cut", "y", "--label", "T [K]"], [["x", "y", "z"], ["x", "z"]], ["cut at y = 0.5"], "T [K]"),
]
for results, extra, labels, titles, bar_label in texts:
    fig = plot.figure(plot.parse_args([results, *extra]), plot.Stages())
    got = axes_texts(fig)
    if got != (labels, titles, bar_label):
        failures.append("%s %s: axes labels, cut titles and bar label %s, expected %s"
                        % (os.path.basename(os.path.dirname(results)), " ".join(extra), got,
                           (labels, titles, bar_label)))
    plt.close(fig)

# The cut planes' traces on the 3D view lie on the faces turned towards the
# eye: seen from elevation 30 and azimuth -60 those are x = 2, y = 0 and
# z = 1 of the box [0,2]x[0,1]x[0,1], so the plane z = 0.4 leaves a trace
# of length 1 + 2, the plane x = 0.3 one of 1 + 1 and y = 0.6 one of 1 + 2.
fig = plot.figure(plot.parse_args([block, "--cut", "z=0.4", "--cut", "x=0.3", "--cut", "y=0.6"]), plot.Stages())
traces = fig.axes[0].cut_traces
for (axis, level, length), trace in zip(((2, 0.4, 3.0), (0, 0.3, 2.0), (1, 0.6, 3.0)), traces):
    segments = np.array(trace._segments3d)
    got = np.linalg.norm(segments[:, 1] - segments[:, 0], axis=1).sum()
    if abs(got - length) > 1e-12 or np.abs(segments[:, :, axis] - level).max() > 1e-12:
        failures.append("trace of %s = %g: length %g (expected %g), off the plane by %g"
                        % ("xyz"[axis], level, got, length, np.abs(segments[:, :, axis] - level).max()))
if len(traces) != 3:
    failures.append("%d traces for 3 cuts" % len(traces))
plt.close(fig)

# A face turned towards the eye can still lie behind another part of a body
# that is not convex: a groove x in [1, 2], z in [1, 2] along y through the
# box [0,3]x[0,3]x[0,2], seen from elevation 10 and azimuth -60 (from +x, -y,
# slightly above), hides its floor and the low part of its wall x = 1 behind
# the block x > 2, and nothing else of what faces the eye.
coords, elements, _ = box_mesh((3.0, 3.0, 2.0), (3, 3, 2))
centre = coords[elements].mean(axis=1)
elements = elements[~((centre[:, 0] > 1) & (centre[:, 0] < 2) & (centre[:, 2] > 1))]
fig = plt.figure()
ax = fig.add_subplot(projection="3d")
ax.view_init(elev=10, azim=-60)
eye = plot.view_direction(ax)
plt.close(fig)
front = plot.facing(coords, plot.boundary_faces(coords, elements), eye)
probes = [((1.0, 2.5, 1.2), True), ((1.5, 2.5, 1.0), True), ((1.0, 2.5, 1.9), False),
          ((0.5, 2.5, 2.0), False), ((0.5, 0.0, 0.5), False), ((2.5, 1.5, 2.0), False), ((3.0, 1.5, 1.0), False)]
hidden = plot.hidden_points(coords, front, eye, np.array([p for p, _ in probes]))
for (probe, expected), got in zip(probes, hidden):
    if got != expected:
        failures.append("groove seen from 10,-60: %s %s, expected %s" % (probe, "hidden" if got else "seen",
                                                                          "hidden" if expected else "seen"))

# The 3D panel's tick labels stay readable where they fall on the surface
# (seen from elevation 10, the z labels lie over the body): each keeps at
# least 85 % of the black pixels it has with the surface hidden (under the
# surface, a label kept 78 %).
def black_label_pixels(fig):
    buffer = io.BytesIO()
    fig.savefig(buffer, format="png", dpi=plot.DPI)
    buffer.seek(0)
    image = mpimg.imread(buffer)[:, :, :3]
    renderer, height, ax, counts = fig.canvas.get_renderer(), image.shape[0], fig.axes[0], []
    for along in (ax.xaxis, ax.yaxis, ax.zaxis):
        lo, hi = sorted(along.get_view_interval())
        for tick in along.get_major_ticks():
            if tick.label1.get_visible() and tick.label1.get_text() and lo - 1e-9 <= tick.get_loc() <= hi + 1e-9:
                b = tick.label1.get_window_extent(renderer)
                counts.append((image[int(height - b.y1):int(height - b.y0), int(b.x0):int(b.x1)].max(axis=2)
                               < 0.15).sum())
    return np.array(counts)


fig = plot.figure(plot.parse_args([block, "--size", "400x700", "--view", "10,90"]), plot.Stages())
drawn = black_label_pixels(fig)
for c in fig.axes[0].collections:
    c.set_visible(False)
alone = black_label_pixels(fig)
plt.close(fig)
if len(drawn) != len(alone) or (drawn < 0.85 * alone).any():
    failures.append("3D tick labels over the surface keep %s of their %s black pixels" % (drawn, alone))

# Faces seen from the eye: of a box with a cavity seen from elevation 30 and
# azimuth -60, the faces on x = 3, y = 0 and z = 3, none of the cavity's
# (whose far walls turn towards the eye behind the box's near sides). Only
# these are drawn with edges, last: no edge of the cavity shows through.
coords, elements, _ = box_mesh((3.0, 3.0, 3.0), (3, 3, 3))
centre = coords[elements].mean(axis=1)
elements = elements[~(np.abs(centre - 1.5) < 0.5).all(axis=1)]
fig = plt.figure()
ax = fig.add_subplot(projection="3d")
ax.view_init(elev=30, azim=-60)
eye = plot.view_direction(ax)
plt.close(fig)
faces = plot.boundary_faces(coords, elements)
seen = plot.seen_faces(coords, faces, eye)
corner = coords[faces]
near_side = (corner[:, :, 0] == 3).all(axis=1) | (corner[:, :, 1] == 0).all(axis=1) | (corner[:, :, 2] == 3).all(axis=1)
if not np.array_equal(seen, near_side):
    failures.append("box with a cavity seen from 30,-60: %d faces seen, %d of them not on the near sides, %d of the "
                    "near sides' %d not seen" % (seen.sum(), (seen & ~near_side).sum(), (near_side & ~seen).sum(),
                                                 near_side.sum()))

# Boundary faces turn their right-hand normal outwards whatever the
# orientation of their tetrahedron and the integer type of the node ids, and
# cover the box's surface once. In 32 bits, ids above 46341 overflow a key
# made in their own type: the second case numbers the box's nodes from
# 50000 on, after as many unused points.
coords, elements, _ = box_mesh((2.0, 1.0, 1.0), (2, 2, 2))
elements[::2, [0, 1]] = elements[::2, [1, 0]]  # half of them numbered the other way round
for ids, unused in ((np.int64, 0), (np.int32, 50000)):
    points = np.concatenate([np.zeros((unused, 3)), coords])
    faces = plot.boundary_faces(points, (elements + unused).astype(ids))
    corner = points[faces]
    normal = 0.5 * np.cross(corner[:, 1] - corner[:, 0], corner[:, 2] - corner[:, 0])
    outward = np.einsum("ij,ij->i", normal, corner.mean(axis=1) - [1.0, 0.5, 0.5])
    if (outward <= 0).any() or abs(np.linalg.norm(normal, axis=1).sum() - 10.0) > 1e-12:
        failures.append("boundary faces, %s ids from %d: %d of %d turned inwards, area %g (expected 10)"
                        % (np.dtype(ids).name, unused, (outward <= 0).sum(), len(faces),
                           np.linalg.norm(normal, axis=1).sum()))

# --edges on a cut draws the sides of each section polygon, closed and
# without the diagonal that splits a quadrilateral: the tetrahedron below,
# cut at z = 0.5, gives a triangle with sides 0.5, 0.5 and sqrt(0.5) (none
# of its corners above a node, where a stray side could hide); the second
# the square 0.5 x 0.5.
for corners, perimeter in (([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0.2, 0.3, 1]], 1 + np.sqrt(0.5)),
                           ([[0, 0, 0], [1, 0, 0], [0, 1, 1], [0, 0, 1]], 2.0)):
    xy, _, _, count = plot.plane_cut(np.array(corners, float), np.array([[0, 1, 2, 3]]), np.zeros(4), 2, 0.5)
    sides = plot.polygon_sides(xy, count)
    got = np.linalg.norm(sides[:, 1] - sides[:, 0], axis=1).sum()
    if abs(got - perimeter) > 1e-12:
        failures.append("section sides of %s: length %g, expected %g" % (corners, got, perimeter))

# --edges is honoured in 3D too: the picture changes, on the boundary and on the cut.
for results, size in ((block, "800x600"), (two_tets, "400x300")):
    out = os.path.join(WORK, "edges.png")
    plain, edged = [(run_plot([results, "--out", out, "--size", size, *extra]), mpimg.imread(out))[1]
                    for extra in ([], ["--edges"])]
    changed = (plain != edged).any(axis=2)
    half = changed.shape[1] // 2
    if changed[:, :half].mean() < 0.002 or changed[:, half:].mean() < 0.002:
        failures.append("--edges on %s changes %.4f of the 3D half and %.4f of the cut half"
                        % (os.path.basename(results), changed[:, :half].mean(), changed[:, half:].mean()))

# 3D layout: every panel's ticks, labels and title stay inside the picture,
# left of the colour bar and clear of every other panel's, whatever the
# view, the picture's shape and the number of cuts; no two tick labels of
# one axis overlap.
def label_boxes(fig, renderer):
    to_fig = fig.transFigure.inverted()
    boxes = []
    for ax in fig.axes[:-1]:
        parts = [ax.get_tightbbox(renderer)]
        if hasattr(ax, "zaxis"):  # a 3D axes' own box leaves out its tick labels
            parts += [a.get_tightbbox(renderer) for a in (ax.xaxis, ax.yaxis, ax.zaxis)]
        boxes.append([b.transformed(to_fig) for b in parts if b])
    return boxes


def crowded_ticks(ax, renderer):
    """The first axis whose tick labels overlap each other (in 3D, or those
    of another axis), or whose label covers one of the panel's tick labels;
    None when all are apart."""
    axes = (ax.xaxis, ax.yaxis, ax.zaxis) if hasattr(ax, "zaxis") else (ax.xaxis, ax.yaxis)
    def drawn(a, t):  # the locator's list runs past the axis's ends, which are not drawn
        lo, hi = sorted(a.get_view_interval())
        return t.label1.get_visible() and t.label1.get_text() and lo - 1e-9 * (hi - lo) <= t.get_loc() <= \
            hi + 1e-9 * (hi - lo)
    ticks = {a.axis_name: [t.label1.get_window_extent(renderer) for t in a.get_major_ticks() if drawn(a, t)]
             for a in axes}
    every = [b for boxes in ticks.values() for b in boxes]
    for along in axes:
        boxes = ticks[along.axis_name]
        others = [b for name, bs in ticks.items() if name != along.axis_name for b in bs] if len(axes) == 3 else []
        if any(a.overlaps(b) for k, a in enumerate(boxes) for b in boxes[k + 1:]) or \
                any(along.label.get_window_extent(renderer).overlaps(b) for b in every) or \
                any(a.overlaps(b) for a in boxes for b in others):
            return along.axis_name
    return None


layouts = [(view, size, [], 1) for view in ("30,-60", "20,-120", "10,90") for size in ("800x600", "900x400", "400x700")]
# Slender parts: thin cut panels and short 3D axes hold few ticks, or one.
layouts = [(block, *layout) for layout in layouts]
layouts += [(part, view, size, ["--cut", "x", "--cut", "y", "--cut", "z", *aspect], 3) for part in (rod, sheet)
            for view in ("30,-60", "20,-120")
            for size, aspect in (("800x600", []), ("1200x900", ["--aspect", "auto"]), ("800x600", ["--aspect", "5"]))]
layouts += [(block, "20,-120", "800x600", ["--cut", "z", "--cut", "x=1.5"], 2)]  # a flat box seen from low
layouts += [(block, "30,-60", size, cuts, len(cuts) // 2) for size in ("800x600", "900x400", "400x700", "1200x900")
            for cuts in (["--cut", "z", "--cut", "x=0.3"], ["--cut", "z", "--cut", "x=0.3", "--cut", "y=0.7"])]
for part, view, size, cuts, count in layouts:
    fig = plot.figure(plot.parse_args([part, "--view", view, "--size", size, "--unit", "mm", *cuts]), plot.Stages())
    fig.draw_without_rendering()
    renderer = fig.canvas.get_renderer()
    panels = label_boxes(fig, renderer)
    bar = fig.axes[-1].get_position()
    problems = []
    if len(panels) != 1 + count:
        problems.append("%d panels for %d cuts" % (len(panels), count))
    for k, boxes in enumerate(panels):
        if min(b.x0 for b in boxes) < -0.005 or max(b.x1 for b in boxes) > bar.x0 or \
                min(b.y0 for b in boxes) < -0.005 or max(b.y1 for b in boxes) > 1.005:
            problems.append("panel %d outside" % k)
        for j, others in enumerate(panels[k + 1:], k + 1):
            if any(a.overlaps(b) for a in boxes for b in others):
                problems.append("panels %d and %d overlap" % (k, j))
        crowded = crowded_ticks(fig.axes[k], renderer)
        if crowded:
            problems.append("panel %d: %s axis labels overlap" % (k, crowded))
    if problems:
        failures.append("%s, view %s, %s, %d cuts: %s" % (os.path.basename(os.path.dirname(part)), view, size,
                                                          count, "; ".join(problems)))
    plt.close(fig)
for size in ("800x600", "400x300"):
    fig = plot.figure(plot.parse_args([strip, "--size", size]), plot.Stages())
    fig.draw_without_rendering()
    crowded = crowded_ticks(fig.axes[0], fig.canvas.get_renderer())
    if crowded:
        failures.append("strip 20 x 0.5, %s: %s axis labels overlap" % (size, crowded))
    plt.close(fig)

# --aspect: the part's own proportions, panels filled, or the vertical
# axes stretched; the 3D box's drawn sides follow.
for extra, cut_aspect, box in (([], 1.0, [10, 1, 0.2]), (["--aspect", "auto"], "auto", [10, 10 / 3, 10 / 3]),
                               (["--aspect", "5"], 5.0, [10, 1, 1])):
    fig = plot.figure(plot.parse_args([rod, "--cut", "x", *extra]), plot.Stages())
    got_box = fig.axes[0].get_box_aspect()
    if fig.axes[1].get_aspect() != cut_aspect or not np.allclose(got_box / got_box[0], np.divide(box, box[0])):
        failures.append("rod %s: cut panel aspect %r, 3D box %s, expected %r and %s"
                        % (extra, fig.axes[1].get_aspect(), got_box, cut_aspect, box))
    plt.close(fig)

# Isolines lie at round levels, as ticks do, and carry their values.
for lo, hi, count, expected in ((0, 1, 5, [0.2, 0.4, 0.6, 0.8]), (0, 13, 5, [2.5, 5, 7.5, 10, 12.5]),
                                (-0.37, 2.2, 6, [0, 0.5, 1, 1.5, 2]), (0, 1, 1, [0.5]), (2, 2, 3, [])):
    got = list(plot.contour_levels(lo, hi, count))
    if not np.allclose(got, expected, rtol=0, atol=1e-12) or len(got) != len(expected):
        failures.append("isolines from %g to %g, %d asked: levels %s, expected %s" % (lo, hi, count, got, expected))
for results, extra, panel in ((plate, ["--contours", "4"], 0), (block, ["--cut", "z", "--contours", "4"], 1)):
    fig = plot.figure(plot.parse_args([results, *extra]), plot.Stages())
    labels = sorted({t.get_text() for t in fig.axes[panel].texts})
    if labels != ["0.2", "0.4", "0.6", "0.8"]:
        failures.append("%s %s: isoline labels %s" % (os.path.basename(os.path.dirname(results)), extra, labels))
    plt.close(fig)

# results.vtk as the solver lays it out is parsed by plot.py itself, any
# other VTK file by meshio; both must give meshio's mesh and fields (meshio
# keeps "float" numbers in single precision). A file that leaves the
# solver's layout, or stops short, goes to meshio whole: never half read.
def meshio_reading(path):
    import meshio
    mesh = meshio.vtk.read(path)
    return mesh, [np.concatenate([c.data for c in mesh.cells if c.type == kind] or [np.empty((0, 0), int)])
                  for kind in ("tetra", "triangle")]


for results in (plate, block, two_tets):
    mesh, cells = meshio_reading(results)
    other = os.path.join(WORK, "meshio_written.vtk")
    mesh.write(other, file_format="vtk", binary=False)  # VTK 5.1: OFFSETS and CONNECTIVITY
    for path, own in ((results, True), (other, False)):
        with open(path, "rb") as f:
            parsed = plot.solver_layout(f.read()) is not None
        points, tets, tris, fields = plot.read_results(path)
        same = np.array_equal(points.astype(np.float32), mesh.points) and \
            all(np.array_equal(a, b) for a, b in zip((tets, tris), cells)) and list(fields) == ["Ux"] and \
            np.array_equal(np.asarray(fields["Ux"], np.float32).reshape(-1), mesh.point_data["Ux"].reshape(-1))
        if parsed != own or not same:
            failures.append("%s: read by %s, %s meshio's reading" % (
                path, "plot.py" if parsed else "meshio", "as" if same else "unlike"))
with open(block) as f:
    lines = f.read().splitlines()
cells_at = next(k for k, line in enumerate(lines) if line.startswith("CELLS"))
for what, text in (("a field value short", lines[:-1]), ("a cell short", lines[:cells_at + 1] + ["4 0 1 2"] +
                                                         lines[cells_at + 2:]),
                   ("a triangle among tetrahedra", lines[:cells_at + 1] + ["3 0 1 2"] + lines[cells_at + 2:])):
    if plot.solver_layout(("\n".join(text) + "\n").encode()) is not None:
        failures.append("results.vtk with %s: read as the solver's layout" % what)

# Big meshes say what is being done; small ones stay quiet.
for big, quiet in ((plot.BIG, True), (0, False)):
    plot.BIG = big
    status, _, err = run_plot([plate, "--out", os.path.join(WORK, "stages.png")])
    said = all(word in err for word in ("triangulating", "drawing", "rendering"))
    if status != 0 or (err.strip() != "" if quiet else not said):
        failures.append("stages with %d cells as big: status %s, stderr %r" % (big, status, err))


def moved(name, source, where):
    """A copy of the results file `source` with its points moved by
    where(points): coordinates written with too few digits, say."""
    with open(source) as f:
        lines = f.read().splitlines()
    head = next(k for k, line in enumerate(lines) if line.startswith("POINTS"))
    count = int(lines[head].split()[1])
    points = np.array([[float(v) for v in line.split()] for line in lines[head + 1:head + 1 + count]])
    lines[head + 1:head + 1 + count] = [" ".join("%.6g" % c for c in p) for p in where(points)]
    path = os.path.join(WORK, name + ".vtk")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def onto_neighbour(points):
    """Node 1 moved onto node 0: the cells sharing their edge lose their area."""
    points = points.copy()
    points[1] = points[0]
    return points


# Refusals: (what, results file text change or None, options, words of the
# one line, status: 2 for usage, 1 for data or output that fail).
def spoiled(name, old, new):
    path = os.path.join(WORK, name + ".vtk")
    with open(plate) as f:
        lines = f.read().splitlines()
    at = lines.index("LOOKUP_TABLE default") + 3
    lines[at] = new
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


refusals = [
    ("NaN in the field", spoiled("nan", None, "nan"), [], "1 NaN or infinite value (first: node 2", 1),
    ("inf in the field", spoiled("inf", None, "-inf"), [], "NaN or infinite", 1),
    ("cut outside", block, ["--cut", "x=2.5"], "outside the mesh, whose x runs from 0 to 2", 1),
    ("second cut outside", block, ["--cut", "z", "--cut", "y=-1"], "--cut y=-1 is outside the mesh", 1),
    ("too many cuts", block, ["--cut", "z"] * 9, "at most 8 cuts", 2),
    ("cut axis", block, ["--cut", "w=1"], "--cut must be x, y or z", 2),
    ("cut at infinity", block, ["--cut", "z=inf"], "--cut z: 'inf' is not a finite number", 2),
    ("view", block, ["--view", "30"], "--view must be ELEVATION,AZIMUTH", 2),
    ("aspect", block, ["--aspect", "0"], "--aspect must be equal, auto or a positive number", 2),
    ("cut just past the face", block, ["--cut", "x=2.0000000000000004"],
     "--cut x=2.0000000000000004 is outside the mesh, whose x runs from 0 to 2", 1),
    ("view NaN", block, ["--view", "nan,0"], "--view must be ELEVATION,AZIMUTH", 2),
    ("isoline count", plate, ["--contours", "-2"], "--contours must be", 2),
    ("isoline count above the limit", plate, ["--contours", "101"], "--contours must be a count from 0 to 100", 2),
    ("huge picture", plate, ["--size", "100000x100000"], "--size must be WIDTHxHEIGHT", 2),
    ("unknown picture format", plate, ["--out", os.path.join(WORK, "refused.docx")], "cannot write .docx pictures", 2),
    ("format that needs LaTeX", plate, ["--out", os.path.join(WORK, "refused.pgf")], "cannot write .pgf pictures", 2),
    ("missing file", os.path.join(WORK, "none.vtk"), [], "no such file", 1),
    ("not VTK", PLOT, [], "not a readable VTK file", 1),
    ("missing field", square2d, ["--field", "T"], "(has: Ux)", 1),
    ("output in a missing folder", plate, ["--out", os.path.join(WORK, "none", "p.png")], "no folder", 1),
    ("output onto a folder", plate, ["--out", WORK], "it is a folder", 1),
    ("output the system refuses", plate, ["--out", "/proc/picture.png"], "cannot write /proc/picture.png", 1),
    # 6 digits merge the nodes of a mesh far from the origin: no cell keeps an area.
    ("2D nodes merged", moved("far2d", plate, lambda p: p * 1e-6 + 4.5e6), [], "64 of the 64 cells have no area", 1),
    ("3D nodes merged", moved("far3d", block, lambda p: p * [1, 1, 1e-6] + 4.5e6), [],
     "96 of the 96 cells have no volume", 1),
    ("one node on another", moved("torn", plate, onto_neighbour), [],
     "1 of the 64 cells has no area (first: cell 1, nodes 1 0 6", 1),
]
for what, results, extra, words, expected in refusals:
    out = os.path.join(WORK, "refused.png")
    if os.path.exists(out):
        os.remove(out)
    status, printed, err = run_plot([results, "--out", out, *extra])
    message = status if isinstance(status, str) else err.strip()
    # sys.exit(message) is status 1; usage errors print and exit with 2.
    right = status == 2 if expected == 2 else isinstance(status, str)
    if not right or "\n" in message or words not in message or os.path.exists(out):
        failures.append("%s: status %r, message %r, expected one line with %r" % (what, status, message, words))
left = [name for name in os.listdir(WORK) if name.endswith(".tmp")]
if left:
    failures.append("temporary pictures left behind: %s" % left)

status, printed, _ = run_plot(["--help"])
if status != 0 or not printed.startswith("usage:") or "--contours" not in printed:
    failures.append("--help: status %r, %r" % (status, printed[:80]))

failures.exit()
