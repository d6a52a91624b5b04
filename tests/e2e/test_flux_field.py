"""The heat-flux field of results.h5 / results.xdmf: q = -D grad u per
element. Integrated over a Dirichlet side it must give the side's reaction
as poisson-fluxes computes it from K u - f: to rounding for a linear field
(P1 holds it exactly), and within the discretisation error, falling with the
mesh size, when a source bends the field. Both dimensions, since the 3D
system carries the opposite sign of the 2D one and the flux must not."""

import json
import math
import os
import subprocess
import unittest

import h5py
import meshio
import numpy as np

from poisson_io import answers, folder_tables
from poisson_run import TempDirTest, cube_mesh, run, source_dir, square_boundary_edges, square_mesh

FLUXES = os.path.join(source_dir(), "scripts", "fluxes.py")


def write_groups(folder, dim, sides, values):
    """groups.json naming each Dirichlet side by its nodes and value."""
    groups = [{"name": name, "kind": "dirichlet", "value": values[name], "nodes": sorted(nodes)}
              for name, nodes in sides.items()]
    with open(os.path.join(folder, "groups.json"), "w") as f:
        json.dump({"format": 1, "dimension": dim, "groups": groups}, f)


def heat_out(folder):
    """group name -> heat out, from poisson-fluxes --csv."""
    done = subprocess.run(["/usr/bin/python3", FLUXES, folder, "--csv"], capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError("poisson-fluxes failed:\n" + done.stderr)
    rows = [line.split(",") for line in done.stdout.splitlines()[1:]]
    return {r[0]: float(r[5]) for r in rows if r[5]}


def flux_through(folder, facets, normal):
    """Integral of q.n over boundary facets (node tuples), q taken from the
    element that holds each facet."""
    with h5py.File(os.path.join(folder, "results.h5"), "r") as f:
        topology, geometry, q = f["topology"][()], f["geometry"][()], f["q"][()]
    owner = {}
    for e, cell in enumerate(topology):
        for skip in range(len(cell)):
            owner.setdefault(frozenset(np.delete(cell, skip).tolist()), e)
    total = 0.0
    for facet in facets:
        p = geometry[list(facet)]
        measure = (np.linalg.norm(p[1] - p[0]) if len(facet) == 2
                   else 0.5 * np.linalg.norm(np.cross(p[1] - p[0], p[2] - p[0])))
        total += measure * float(np.dot(q[owner[frozenset(facet)]], normal))
    return total


class FluxField(TempDirTest):
    def solve(self, tables, dim, sides):
        folder = self.folder(tables)
        prescribed = dict(map(tuple, tables["dirichlet_bc"]))
        write_groups(folder, dim, sides, {s: prescribed[min(nodes)] for s, nodes in sides.items()})
        done = run(answers(folder))
        self.assertEqual(done.returncode, 0, done.stderr)
        return folder

    def square(self, n, source, field):
        """[0,1]^2, u given by `field` on the left and right sides, the top and
        bottom insulated (the fields here have no y-gradient there)."""
        coords, conn = square_mesh(n, n)
        edges, normals = square_boundary_edges(n, n)
        nodes = {s: {v for e in edges[s] for v in e} for s in ("left", "right")}
        dirichlet = [[v, field(coords[v])] for s in nodes for v in sorted(nodes[s])]
        tables = folder_tables(coords, conn, dirichlet, material=2.5, source=source)
        return self.solve(tables, 2, nodes), edges, normals

    def test_linear_field_gives_each_sides_reaction_exactly(self):
        # u = 1 + 2x in the square, u = 1 - 0.5 z in the cube: q = -D grad u.
        folder, edges, normals = self.square(6, 0.0, lambda p: 1.0 + 2.0 * p[0])
        reactions = heat_out(folder)
        for side in ("left", "right"):
            self.assertAlmostEqual(flux_through(folder, edges[side], normals[side]), reactions[side], delta=1e-12)
        self.assertAlmostEqual(reactions["right"], -5.0, delta=1e-12)  # q.n = -2.5 * 2 over a unit side
        mesh = meshio.read(os.path.join(folder, "results.xdmf"))
        np.testing.assert_allclose(mesh.cell_data["q"][0], np.tile([-5.0, 0.0], (72, 1)), atol=1e-12)
        np.testing.assert_allclose(mesh.cell_data["q_magnitude"][0], 5.0, atol=1e-12)

        coords, conn, faces = cube_mesh(3)
        nodes = {s: {v for t in faces[s][0] for v in t} for s in ("z0", "z1")}
        dirichlet = [[v, 1.0 - 0.5 * coords[v][2]] for s in nodes for v in sorted(nodes[s])]
        folder = self.solve(folder_tables(coords, conn, dirichlet, material=0.5), 3, nodes)
        reactions = heat_out(folder)
        for side in ("z0", "z1"):
            tris, normal = faces[side]
            self.assertAlmostEqual(flux_through(folder, tris, normal), reactions[side], delta=1e-12)
        self.assertAlmostEqual(reactions["z1"], 0.25, delta=1e-12)

    def test_bent_field_gives_the_reaction_within_the_discretisation_error(self):
        # s = 1, u = 0 at x = 0 and 1: each side takes away half the source;
        # the element beside a side holds the mean slope over its width, h/2
        # from the side's own, so the integral misses by about s h / 2.
        gaps = []
        for n in (4, 8, 16):
            folder, edges, normals = self.square(n, 1.0, lambda p: 0.0)
            reactions = heat_out(folder)
            self.assertAlmostEqual(reactions["right"], 0.5, delta=1e-12)
            gap = abs(flux_through(folder, edges["right"], normals["right"]) - reactions["right"])
            self.assertLess(gap, 1.0 / n)
            gaps.append(gap)
        for coarse, fine in zip(gaps, gaps[1:]):
            self.assertAlmostEqual(math.log2(coarse / fine), 1.0, delta=0.1)


if __name__ == "__main__":
    unittest.main()
