"""The parallel result writers under mpirun, through their test program
poisson-mpi-write-check: results.vtk byte for byte the console program's
whatever the ranks' (uneven, partly empty) slices, results.xdmf and
results.h5 holding exactly the input mesh and values, and failures that
leave the old file, report once and end every rank."""
import os
import stat
import subprocess
import unittest
import xml.etree.ElementTree as ET

from poisson_io import folder_tables, read_table, reachable_by_others, solve, write_folder
from test_mpi import cube, mpi_case, unit_square

EXE = os.environ["POISSON_EXE"]
CHECK_EXE = os.environ["POISSON_WRITE_CHECK_EXE"]
MPIRUN = os.environ.get("MPIRUN") or "mpirun"
RANKS = (1, 2, 3)


def varied(p):
    """Values of many magnitudes and signs, so the text of each line differs
    in length (what the offsets of the ranks' parts depend on)."""
    return 1e6 * p[0] - p[1] / 3 + 1e-5 * p[-1] - 0.25


def plate(folder, n, prescribed):
    """Unit square, n x n nodes, counter-clockwise triangles, every node
    held at prescribed(its coordinates)."""
    xy, tris = unit_square(n)
    write_folder(folder, folder_tables(xy, tris, [[v, prescribed(p)] for v, p in enumerate(xy)]))


MESHES = [("2d", lambda path: plate(path, 7, varied)), ("3d", lambda path: cube(path, 4, varied))]


def run_check(folder, ranks, preexec_fn=None, options=()):
    # Run beside the folder: a run dropped to another user must be able to
    # enter its working directory.
    return subprocess.run([MPIRUN, "--oversubscribe", "-np", str(ranks), CHECK_EXE, folder, *options],
                          capture_output=True, text=True, timeout=120, preexec_fn=preexec_fn,
                          cwd=os.path.dirname(folder))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def temporaries(folder):
    return [name for name in os.listdir(folder) if name.startswith(".results.vtk.")]


class output_case(mpi_case):
    def written(self, folder, ranks):
        result = run_check(folder, ranks)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(temporaries(folder), [])


class vtk_file(output_case):
    def test_same_bytes_as_the_console_program_and_the_old_mode(self):
        for name, make in MESHES:
            folder = self.folder(name, make)
            target = os.path.join(folder, "results.vtk")
            expected = solve(EXE, folder, timeout=120).text.encode("ascii")
            for ranks in RANKS:
                with self.subTest(mesh=name, ranks=ranks):
                    with open(target, "w") as f:
                        f.write("old result, longer than nothing\n" * 1000)
                    # The permission bits carry over; set-id bits never do.
                    os.chmod(target, 0o6640)
                    self.written(folder, ranks)
                    self.assertEqual(read_bytes(target), expected)
                    self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o640)


    def test_map_coordinates_and_a_value_beyond_float_as_double_the_same_bytes(self):
        # 6 digits would merge every point at a map offset of 4.5e6, and one
        # value, held by the last rank only, overflows a float: each section
        # is declared double on every rank's say, byte for byte the console's.
        def map_plate(folder):
            xy, tris = unit_square(5)
            xy = [[4.5e6 + x, 5.3e6 + y] for x, y in xy]
            last = len(xy) - 1
            write_folder(folder, folder_tables(xy, tris, [[v, 1e39 if v == last else varied(p) / 1e6]
                                                          for v, p in enumerate(xy)]))

        folder = self.folder("map", map_plate)
        target = os.path.join(folder, "results.vtk")
        expected = solve(EXE, folder, timeout=120).text.encode("ascii")
        self.assertIn(b"POINTS 25 double\n", expected)
        self.assertIn(b"SCALARS Ux double\n", expected)
        for ranks in RANKS:
            with self.subTest(ranks=ranks):
                os.remove(target)
                self.written(folder, ranks)
                self.assertEqual(read_bytes(target), expected)


def dataset(h5, path):
    """(type class, element size, dimensions, values) of a dataset of h5."""
    done = subprocess.run([CHECK_EXE, "--dump", h5, path], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError("no dataset %s in %s: %s" % (path, h5, done.stderr))
    lines = done.stdout.split("\n")
    head = lines[0].split()
    return head[0], int(head[1]), [int(d) for d in head[2:]], [float(v) for v in lines[1:] if v]


class xdmf_file(output_case):
    def expected(self, folder):
        coordinates = read_table(os.path.join(folder, "coordinates.txt"))
        cells = read_table(os.path.join(folder, "connectivity.txt"))
        values = dict((int(n), v) for n, v in read_table(os.path.join(folder, "dirichlet_bc.txt")))
        return coordinates, cells, [values[n] for n in range(len(coordinates))]

    def test_datasets_hold_the_input_exactly_where_the_xdmf_says(self):
        for name, make in MESHES:
            folder = self.folder(name, make)
            coordinates, cells, values = self.expected(folder)
            dim = len(coordinates[0])
            for ranks in RANKS:
                with self.subTest(mesh=name, ranks=ranks):
                    self.written(folder, ranks)
                    grid = ET.parse(os.path.join(folder, "results.xdmf")).getroot().find("Domain/Grid")
                    topology, geometry = grid.find("Topology"), grid.find("Geometry")
                    attribute = grid.find("Attribute")
                    self.assertEqual(topology.get("TopologyType"), {2: "Triangle", 3: "Tetrahedron"}[dim])
                    self.assertEqual(int(topology.get("NumberOfElements")), len(cells))
                    self.assertEqual(geometry.get("GeometryType"), {2: "XY", 3: "XYZ"}[dim])
                    self.assertEqual((attribute.get("Name"), attribute.get("Center")), ("Ux", "Node"))
                    for element, kind, rows in [(topology, "Int", cells), (geometry, "Float", coordinates),
                                                (attribute, "Float", values)]:
                        item = element.find("DataItem")
                        self.assertEqual(item.get("Format"), "HDF")
                        h5_name, path = item.text.strip().split(":")
                        got = dataset(os.path.join(folder, h5_name), path)
                        dims = [int(d) for d in item.get("Dimensions").split()]
                        self.assertEqual(got[:3], (kind, int(item.get("Precision")), dims), path)
                        self.assertEqual(item.get("NumberType"), kind)
                        flat = [v for row in rows for v in (row if isinstance(row, list) else [row])]
                        self.assertEqual(got[3], flat, path)

    def test_meshio_reads_the_mesh_back(self):
        import meshio
        import numpy
        for name, make in MESHES:
            folder = self.folder(name, make)
            coordinates, cells, values = self.expected(folder)
            with self.subTest(mesh=name):
                self.written(folder, 3)
                mesh = meshio.read(os.path.join(folder, "results.xdmf"))
                self.assertTrue(numpy.array_equal(mesh.points, numpy.array(coordinates)))
                self.assertEqual(len(mesh.cells), 1)
                self.assertEqual(mesh.cells[0].type, {2: "triangle", 3: "tetra"}[len(coordinates[0])])
                self.assertTrue(numpy.array_equal(mesh.cells[0].data, numpy.array(cells, dtype=int)))
                self.assertTrue(numpy.array_equal(mesh.point_data["Ux"], numpy.array(values)))


def as_nobody():
    os.setgid(65534)
    os.setuid(65534)


class failure(output_case):
    def test_old_file_stays_reason_comes_once_and_every_rank_ends(self):
        old = b"old result\n"

        def read_only(folder):
            # root writes anywhere: then the run drops to nobody, for whom
            # a root-owned folder is not writable.
            os.chmod(self.work, 0o755)
            os.chmod(folder, 0o555)
            return as_nobody if os.geteuid() == 0 else None, "cannot create a file in %s: Permission denied" % folder

        def not_theirs(folder):
            # nobody may write the folder, but not the old result root owns.
            os.chmod(self.work, 0o755)
            os.chmod(folder, 0o777)
            return as_nobody, "cannot write %s/results.vtk: Permission denied" % folder

        def directory_in_the_way(folder):
            os.remove(os.path.join(folder, "results.vtk"))
            os.mkdir(os.path.join(folder, "results.vtk"))
            return None, "cannot write %s/results.vtk: Is a directory" % folder

        def h5_in_the_way(folder):
            os.mkdir(os.path.join(folder, "results.h5"))
            return None, "cannot write %s/results.h5: Is a directory" % folder

        # (case, spoil, whether results.vtk keeps the old bytes); the
        # listing of the folder never changes.
        for name, spoil, kept in [("read_only", read_only, True), ("not_theirs", not_theirs, True),
                                  ("directory", directory_in_the_way, False),
                                  ("h5_directory", h5_in_the_way, False)]:
            for ranks in (1, 3):
                with self.subTest(case=name, ranks=ranks):
                    if name == "not_theirs" and os.geteuid() != 0:
                        self.skipTest("needs root to hand the old result to another user")
                    if name in ("read_only", "not_theirs") and os.geteuid() == 0 and not reachable_by_others(CHECK_EXE):
                        self.skipTest("the build is not reachable by user nobody (a checkout in a private folder)")
                    folder = self.folder("%s_%d" % (name, ranks), lambda p: plate(p, 5, varied))
                    target = os.path.join(folder, "results.vtk")
                    with open(target, "wb") as f:
                        f.write(old)
                    preexec_fn, reason = spoil(folder)
                    before = sorted(os.listdir(folder))
                    result = run_check(folder, ranks, preexec_fn)
                    self.assertNotEqual(result.returncode, 0)
                    # mpirun adds its own note on the non-zero exit after it.
                    self.assertTrue(result.stderr.startswith(reason + "\n"), result.stderr)
                    self.assertEqual(result.stderr.count("cannot"), 1, result.stderr)
                    if kept:
                        self.assertEqual(read_bytes(target), old)
                    self.assertEqual(sorted(os.listdir(folder)), before)

    def test_a_rank_that_cannot_write_its_part_ends_every_rank(self):
        # The last rank may write no file past 2000 bytes. Whether its part
        # reaches the file through it or through another rank is MPI-IO's
        # choice, so results.vtk is either the old file or the whole new one,
        # never a truncated one, and no rank waits for ever.
        old = b"old result\n"
        for ranks in (1, 3):
            with self.subTest(ranks=ranks):
                folder = self.folder("limited_%d" % ranks, lambda p: cube(p, 4, varied))
                target = os.path.join(folder, "results.vtk")
                expected = solve(EXE, folder, timeout=120).text.encode("ascii")
                with open(target, "wb") as f:
                    f.write(old)
                result = run_check(folder, ranks, options=["-last_rank_file_limit", "2000"])
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(read_bytes(target), (old, expected))
                self.assertEqual(temporaries(folder), [])
                if ranks == 1:
                    reason = "cannot write %s: File too large" % target  # the cause, not MPI-IO's class
                    self.assertEqual(read_bytes(target), old)
                    self.assertEqual(result.stderr.count(reason), 1, result.stderr)


if __name__ == "__main__":
    unittest.main()
