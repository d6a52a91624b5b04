#!/usr/bin/python3
"""Draws the nodal field of a solver result file (results.vtk) into a PNG.

2D meshes: the field over the triangles (Gouraud shading), mesh edges on
request. 3D meshes: the field on the boundary surface and on the mid-plane
cut normal to z (or x or y). Colour bar and the field's min and max in the title.

usage: /usr/bin/python3 scripts/plot.py RESULTS.vtk [--out FILE.png]
       [--field Ux] [--edges] [--size 800x600] [--cut x|y|z] [--title TEXT]

Runs without a display (Agg backend); needs Debian's python3-meshio,
python3-matplotlib and python3-numpy.
"""

import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.tri as mtri  # noqa: E402
import meshio  # noqa: E402
import numpy as np  # noqa: E402
from matplotlib.colors import Normalize  # noqa: E402
from mpl_toolkits.mplot3d.art3d import Poly3DCollection  # noqa: E402

DPI = 100


def parse_args(argv):
    p = argparse.ArgumentParser(description="Plot a results.vtk nodal field to a PNG.")
    p.add_argument("results", help="legacy VTK file written by the solver")
    p.add_argument("--out", help="PNG to write (default: beside the results file)")
    p.add_argument("--field", default="Ux", help="point field to draw (default Ux)")
    p.add_argument("--edges", action="store_true", help="draw the mesh edges (2D)")
    p.add_argument("--size", default="800x600", help="image size in pixels, WxH")
    p.add_argument("--cut", choices="xyz", default="z",
                   help="3D: the mid-plane cut is normal to this axis (default z)")
    p.add_argument("--title", help="title text before the min/max")
    args = p.parse_args(argv)
    try:
        w, h = (int(v) for v in args.size.lower().split("x"))
        if w < 100 or h < 100:
            raise ValueError
    except ValueError:
        p.error("--size must be WIDTHxHEIGHT in pixels, at least 100x100")
    args.pixels = (w, h)
    if args.out is None:
        args.out = os.path.splitext(args.results)[0] + ".png"
    return args


def cells_of(mesh, kind):
    blocks = [c.data for c in mesh.cells if c.type == kind]
    return np.concatenate(blocks) if blocks else np.empty((0, 0), dtype=int)


def boundary_faces(tets):
    """Triangles that belong to exactly one tetrahedron."""
    faces = np.concatenate([tets[:, [0, 1, 2]], tets[:, [0, 1, 3]],
                            tets[:, [0, 2, 3]], tets[:, [1, 2, 3]]])
    keys = np.sort(faces, axis=1)
    _, first, counts = np.unique(keys, axis=0, return_index=True, return_counts=True)
    return faces[first[counts == 1]]


def plane_cut(points, tets, values, axis, level):
    """Triangles (as in-plane points and values) of the section of the mesh by
    the plane where coordinate `axis` equals `level`: each crossed tetrahedron
    gives a triangle or a quadrilateral split in two."""
    pairs = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3)]
    plane = [k for k in range(3) if k != axis]
    xy, val, tris = [], [], []
    zt = points[tets, axis] - level
    crossed = np.nonzero((zt.min(axis=1) < 0) & (zt.max(axis=1) > 0))[0]
    for t in crossed:
        cut = []
        for a, b in pairs:
            za, zb = zt[t, a], zt[t, b]
            if (za < 0) != (zb < 0) and za != zb:
                s = za / (za - zb)
                na, nb = tets[t, a], tets[t, b]
                cut.append(((1 - s) * points[na, plane] + s * points[nb, plane],
                            (1 - s) * values[na] + s * values[nb]))
        if len(cut) < 3:
            continue
        # Order the section polygon's corners around its centre.
        c = sum(p for p, _ in cut) / len(cut)
        cut.sort(key=lambda pv: np.arctan2(pv[0][1] - c[1], pv[0][0] - c[0]))
        base = len(xy)
        for p, v in cut:
            xy.append(p)
            val.append(v)
        for k in range(1, len(cut) - 1):
            tris.append((base, base + k, base + k + 1))
    return np.array(xy).reshape(-1, 2), np.array(val), np.array(tris, dtype=int).reshape(-1, 3)


def draw_2d(fig, points, tris, values, norm, edges):
    ax = fig.add_subplot(1, 1, 1)
    tri = mtri.Triangulation(points[:, 0], points[:, 1], tris)
    art = ax.tripcolor(tri, values, shading="gouraud", cmap="viridis", norm=norm)
    if edges:
        ax.triplot(tri, color="k", linewidth=0.3, alpha=0.5)
    ax.set_aspect("equal")
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    return [ax], art


def draw_3d(fig, points, tets, values, norm, axis):
    cmap = plt.get_cmap("viridis")
    ax = fig.add_subplot(1, 2, 1, projection="3d")
    faces = boundary_faces(tets)
    polys = Poly3DCollection(points[faces], linewidths=0.1, edgecolors=(0, 0, 0, 0.25))
    polys.set_facecolor(cmap(norm(values[faces].mean(axis=1))))
    ax.add_collection3d(polys)
    lo, hi = points.min(axis=0), points.max(axis=0)
    ax.set_xlim(lo[0], hi[0])
    ax.set_ylim(lo[1], hi[1])
    ax.set_zlim(lo[2], hi[2])
    ax.set_box_aspect(hi - lo)
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    ax.set_zlabel("z")
    ax.set_title("boundary", fontsize=10)
    ax.tick_params(labelsize=7)

    names = "xyz"
    plane = [k for k in range(3) if k != axis]
    level = 0.5 * (lo[axis] + hi[axis])
    cut_ax = fig.add_subplot(1, 2, 2)
    xy, val, tris = plane_cut(points, tets, values, axis, level)
    if len(tris):
        tri = mtri.Triangulation(xy[:, 0], xy[:, 1], tris)
        cut_ax.tripcolor(tri, val, shading="gouraud", cmap=cmap, norm=norm)
    cut_ax.set_aspect("equal")
    cut_ax.set_xlim(lo[plane[0]], hi[plane[0]])
    cut_ax.set_ylim(lo[plane[1]], hi[plane[1]])
    cut_ax.set_xlabel(names[plane[0]])
    cut_ax.set_ylabel(names[plane[1]])
    cut_ax.set_title("cut at %s = %.4g" % (names[axis], level), fontsize=10)
    art = plt.cm.ScalarMappable(norm=norm, cmap=cmap)
    return [ax, cut_ax], art


def main(argv):
    args = parse_args(argv)
    mesh = meshio.read(args.results)
    if args.field not in mesh.point_data:
        sys.exit("plot.py: no point field %r in %s (has: %s)"
                 % (args.field, args.results, ", ".join(mesh.point_data) or "none"))
    values = np.asarray(mesh.point_data[args.field], dtype=float).reshape(-1)
    points = np.asarray(mesh.points, dtype=float)
    tets, tris = cells_of(mesh, "tetra"), cells_of(mesh, "triangle")
    lo, hi = float(values.min()), float(values.max())
    norm = Normalize(vmin=lo, vmax=hi if hi > lo else lo + 1)

    w, h = args.pixels
    fig = plt.figure(figsize=(w / DPI, h / DPI), dpi=DPI, layout="constrained")
    if len(tets):
        axes, art = draw_3d(fig, points, tets, values, norm, "xyz".index(args.cut))
    elif len(tris):
        axes, art = draw_2d(fig, points, tris, values, norm, args.edges)
    else:
        sys.exit("plot.py: %s holds no triangles or tetrahedra" % args.results)
    fig.colorbar(art, ax=axes, label=args.field, shrink=0.85)
    title = args.title or os.path.basename(os.path.dirname(os.path.abspath(args.results)))
    fig.suptitle("%s   %s min %.6g, max %.6g" % (title, args.field, lo, hi), fontsize=11)
    fig.savefig(args.out, dpi=DPI)
    print(args.out)


if __name__ == "__main__":
    main(sys.argv[1:])
