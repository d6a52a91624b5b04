"""poisson-mpi against the console program, run as real processes under
mpirun: nodal agreement at 1, 2 and 3 ranks, clean failure on every rank
for bad input, and the same result file when every node is prescribed."""
import os
import shutil
import subprocess
import tempfile
import unittest
import zlib

from poisson_io import folder_tables, read_table, read_vtk, run_folder, solve, write_folder

EXE = os.environ["POISSON_EXE"]
MPI_EXE = os.environ["POISSON_MPI_EXE"]
MPIRUN = os.environ.get("MPIRUN") or "mpirun"
SOURCE = os.environ["POISSON_SOURCE_DIR"]
EXAMPLES = os.path.join(SOURCE, "examples")


def unit_square(n):
    """Unit square, n x n nodes, counter-clockwise triangles: (xy, triangles)."""
    xy = [[i / (n - 1), j / (n - 1)] for j in range(n) for i in range(n)]
    tris = []
    for j in range(n - 1):
        for i in range(n - 1):
            a = i + n * j
            tris += [[a, a + 1, a + 1 + n], [a, a + 1 + n, a + n]]
    return xy, tris


def square_tables(n, extra_nodes=(), extra_triangles=(), flip_last=False):
    """The unit square with u = y on x = 0, edge loads on x = 1 and y = 1,
    diffusivity and source varying per element. Extra nodes and triangles go
    after the square's; flip_last turns the last triangle clockwise."""
    xy, tris = unit_square(n)
    right = [[n - 1 + n * j, n - 1 + n * (j + 1), 1.5] for j in range(n - 1)]
    top = [[n * (n - 1) + i + 1, n * (n - 1) + i, -0.5] for i in range(n - 1)]
    left = [[n * j, xy[n * j][1]] for j in range(n)]
    xy += list(extra_nodes)
    tris += list(extra_triangles)
    if flip_last:
        a, b, c = tris[-1]
        tris[-1] = [a, c, b]
    return folder_tables(xy, tris, left, line_neumann=right + top,
                         material=[1.0 + 0.1 * (e % 7) for e in range(len(tris))],
                         source=[2.0 - 0.2 * (e % 5) for e in range(len(tris))])


def square(folder, n):
    write_folder(folder, square_tables(n))


def cube(folder, n, prescribed=None):
    write_folder(folder, cube_tables(n, prescribed))


def cube_tables(n, prescribed=None):
    """Unit cube, n^3 nodes, six tetrahedra per cell with a positive triple
    product (negative determinants here); u = x on z = 0, face loads on z = 1.
    With prescribed, every node is held at prescribed(its coordinates)."""
    idx = lambda i, j, k: i + n * j + n * n * k
    xyz = [[i / (n - 1), j / (n - 1), k / (n - 1)] for k in range(n) for j in range(n) for i in range(n)]
    paths = [(0, 1, 3, 7), (0, 1, 5, 7), (0, 2, 3, 7), (0, 2, 6, 7), (0, 4, 5, 7), (0, 4, 6, 7)]
    tets = []
    for k in range(n - 1):
        for j in range(n - 1):
            for i in range(n - 1):
                corner = [idx(i + (c & 1), j + ((c >> 1) & 1), k + ((c >> 2) & 1)) for c in range(8)]
                for p in paths:
                    t = [corner[c] for c in p]
                    a, b, c, d = (xyz[v] for v in t)
                    u, v, w = ([q[m] - a[m] for m in range(3)] for q in (b, c, d))
                    triple = (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0])
                              + u[2] * (v[0] * w[1] - v[1] * w[0]))
                    tets.append(t if triple > 0 else [t[0], t[1], t[3], t[2]])
    faces = []
    for j in range(n - 1):
        for i in range(n - 1):
            a, b, c, d = idx(i, j, n - 1), idx(i + 1, j, n - 1), idx(i + 1, j + 1, n - 1), idx(i, j + 1, n - 1)
            faces += [[a, b, c, 0.75], [a, c, d, 0.75]]
    if prescribed:
        fixed = [[v, prescribed(p)] for v, p in enumerate(xyz)]
    else:
        fixed = [[idx(i, j, 0), xyz[idx(i, j, 0)][0]] for j in range(n) for i in range(n)]
    return folder_tables(xyz, tets, fixed, surf_neumann=faces, source=1.0,
                         material=[1.0 + 0.05 * (e % 3) for e in range(len(tets))])


def vtk_values(folder):
    return read_vtk(os.path.join(folder, "results.vtk")).values


def run_mpi(folder, ranks, options=()):
    return subprocess.run([MPIRUN, "--oversubscribe", "-np", str(ranks), MPI_EXE, folder, *options],
                          capture_output=True, text=True, timeout=120)


class mpi_case(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="poisson-mpi-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def folder(self, name, make):
        path = os.path.join(self.work, name)
        make(path)
        return path


def copy_example(name):
    return lambda path: shutil.copytree(os.path.join(EXAMPLES, name), path,
                                        ignore=shutil.ignore_patterns("results.vtk"))


class agreement(mpi_case):
    def test_nodal_values_match_console_program(self):
        default = [(1, []), (2, []), (3, [])]
        others = default + [(2, ["-pc_type", "hypre"]),
                            (2, ["-ksp_type", "preonly", "-pc_type", "lu", "-pc_factor_mat_solver_type", "mumps"])]
        cases = [
            ("square_2d", copy_example("square_2d"), default),
            ("cube_3d", copy_example("cube_3d"), default),
            ("square_13", lambda p: square(p, 13), others),
            ("cube_6", lambda p: cube(p, 6), others),
            # blocks of thousands of nodes, which the partitioner sees in groups
            ("square_80", lambda p: square(p, 80), default),
            ("cube_20", lambda p: cube(p, 20), default),
        ]
        for name, make, runs in cases:
            folder = self.folder(name, make)
            expected = solve(EXE, folder, timeout=120).values
            scale = max(abs(v) for v in expected)
            self.assertGreater(scale, 0.0, name)
            for ranks, options in runs:
                with self.subTest(case=name, ranks=ranks, options=options):
                    os.remove(os.path.join(folder, "results.vtk"))
                    result = run_mpi(folder, ranks, options)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertIn("Final relative residual", result.stdout)
                    # the partition (groups of nodes, weighted) splits the rows
                    # within PT-Scotch's 1 % of even, give or take a node
                    rows = [int(r) for r in result.stdout.split("Rows per rank:")[1].split("\n")[0].split()]
                    self.assertEqual((len(rows), sum(rows)), (ranks, len(expected)))
                    self.assertLessEqual(max(rows), 1.02 * len(expected) / ranks + 2, rows)
                    got = vtk_values(folder)
                    self.assertEqual(len(got), len(expected))
                    worst = max(abs(a - b) for a, b in zip(got, expected))
                    # results.vtk holds 6 significant digits
                    self.assertLessEqual(worst, 2e-6 * scale, name)


def mixed_orientation(path):
    copy_example("square_2d")(path)
    conn = os.path.join(path, "connectivity.txt")
    rows = open(conn).read().split("\n")
    a, b, c = rows[3].split()
    rows[3] = " ".join([a, c, b])  # one triangle turned clockwise
    open(conn, "w").write("\n".join(rows))


def out_of_range(path):
    copy_example("cube_3d")(path)
    conn = os.path.join(path, "connectivity.txt")
    rows = open(conn).read().split("\n")
    rows[2] = rows[2].rsplit(" ", 1)[0] + " 8"  # the cube has nodes 0..7
    open(conn, "w").write("\n".join(rows))


# Faults the distributed mesh checks find, placed where the last rank holds them.
ISLAND = dict(extra_nodes=[[2.0, 0.0], [3.0, 0.0], [2.0, 1.0]], extra_triangles=[[49, 50, 51]])


class bad_input(mpi_case):
    def test_every_rank_stops_with_the_console_reason(self):
        for name, make, reason in [("mixed", mixed_orientation, "orient"),
                                   ("range", out_of_range, "connectivity.txt"),
                                   ("last_flipped", lambda p: write_folder(p, square_tables(7, flip_last=True)),
                                    "orient"),
                                   ("island", lambda p: write_folder(p, square_tables(7, **ISLAND)),
                                    "no Dirichlet node"),
                                   ("lonely_node", lambda p: write_folder(p, square_tables(7, [[2.0, 2.0]])),
                                    "belongs to no element")]:
            folder = self.folder(name, make)
            console = run_folder(EXE, folder, timeout=60)
            self.assertIn(reason, console.stderr)
            for ranks in (1, 3):
                with self.subTest(case=name, ranks=ranks):
                    result = run_mpi(folder, ranks)
                    self.assertNotEqual(result.returncode, 0)
                    # mpirun appends its own note on the non-zero exit; the
                    # reason comes once, from rank 0, first.
                    reason_line = console.stderr.strip()
                    self.assertTrue(result.stderr.startswith(reason_line + "\n"), result.stderr)
                    self.assertEqual(result.stderr.count(reason_line), 1)
                    self.assertIn("Please check input data..", result.stdout)
                    self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))


def with_table(name, spoil):
    """The square example with one table file replaced by spoil(path)."""
    def make(path):
        copy_example("square_2d")(path)
        table = os.path.join(path, name)
        os.remove(table)
        spoil(table)
    return make


def long_line_then_blank_lines(table):
    # Sized by its line count times its widest row this would be 16 GB.
    with open(table, "w") as f:
        f.write(" ".join(["1"] * 1000) + "\n" * 2_000_000)


class dirichlet_disagreement(mpi_case):
    def test_warns_like_the_console_program_and_the_last_listing_holds(self):
        def make(path):
            tables = square_tables(7)
            left = tables["dirichlet_bc"]
            # Node 14 again with another value, node 0 again with its own value,
            # node 28 again with another: two nodes disagree.
            tables["dirichlet_bc"] = left[:3] + [[14, 5.0], [0, 0.0]] + left[3:] + [[28, -1.0]]
            tables["general"][3] = len(tables["dirichlet_bc"])
            write_folder(path, tables)
        folder = self.folder("twice", make)
        console = run_folder(EXE, folder, timeout=60)
        warning = [line for line in console.stderr.splitlines() if "listed on lines" in line]
        self.assertEqual(len(warning), 1, console.stderr)
        self.assertIn("(2 nodes with different values in all)", warning[0])
        expected = vtk_values(folder)
        self.assertEqual((expected[14], expected[28]), (5.0, -1.0))
        for ranks in (1, 3):
            with self.subTest(ranks=ranks):
                os.remove(os.path.join(folder, "results.vtk"))
                result = run_mpi(folder, ranks)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.count(warning[0] + "\n"), 1, result.stderr)
                got = vtk_values(folder)
                self.assertEqual((got[14], got[28]), (5.0, -1.0))
                self.assertLessEqual(max(abs(a - b) for a, b in zip(got, expected)), 2e-6 * max(map(abs, expected)))


class indefinite_system(mpi_case):
    def test_negative_diffusivities_end_every_rank_with_the_solver_reason(self):
        def make(path):
            tables = square_tables(9)
            for e in range(0, len(tables["material"]), 7):
                tables["material"][e] = -1.0
            write_folder(path, tables)
        folder = self.folder("negative", make)
        for ranks in (1, 3):
            with self.subTest(ranks=ranks):
                result = run_mpi(folder, ranks)  # multigrid's setup once hung here at 3 ranks
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("the solver did not converge", result.stderr)
                self.assertIn("CG runs with Jacobi", result.stderr)


class bad_table_files(mpi_case):
    def test_every_rank_ends_without_hanging_or_running_out_of_memory(self):
        for name, make in [("fifo", with_table("connectivity.txt", os.mkfifo)),
                           ("endless", with_table("material.txt", lambda t: os.symlink("/dev/zero", t))),
                           ("blank_lines", with_table("material.txt", long_line_then_blank_lines))]:
            with self.subTest(case=name):
                folder = self.folder(name, make)
                console = run_folder(EXE, folder, timeout=60)
                reason_line = console.stderr.strip()
                self.assertEqual(console.returncode, 1, console.stderr)
                result = run_mpi(folder, 2)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertTrue(result.stderr.startswith(reason_line + "\n"), result.stderr)
                self.assertIn("Please check input data..", result.stdout)


class usage(unittest.TestCase):
    def test_help_prints_our_usage_then_the_solver_options(self):
        result = subprocess.run([MPIRUN, "--oversubscribe", "-np", "2", MPI_EXE, "-help"], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Usage: mpirun -np N poisson-mpi FOLDER", result.stdout)
        self.assertIn("-poisson_dump_solution FILE", result.stdout)
        self.assertIn("-ksp_rtol <1e-10", result.stdout)
        self.assertIn("-pc_gamg_type", result.stdout)

    def test_double_dash_help_prints_our_usage_alone_once(self):
        # Without mpirun (one rank) and with two ranks: rank 0 prints it, no PETSc option list.
        for launch in ([], [MPIRUN, "-np", "2"]):
            with self.subTest(launch=launch):
                result = subprocess.run(launch + [MPI_EXE, "--help"], capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                self.assertEqual(result.stdout.count("Usage: mpirun -np N poisson-mpi FOLDER"), 1, result.stdout)
                for words in ("-poisson_xdmf", "-poisson_dump_solution FILE", "-poisson_residual_limit L",
                              "-help   this text, then every PETSc option"):
                    self.assertIn(words, result.stdout)
                self.assertNotIn("-pc_gamg_type", result.stdout)

    def test_a_folder_without_general_txt_is_refused_for_that(self):
        empty = tempfile.mkdtemp(prefix="poisson-mpi-")
        try:
            for folder in (os.path.join(empty, "missing"), empty):
                with self.subTest(folder=folder):
                    result = run_mpi(folder, 2)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertTrue(result.stderr.startswith(
                        "cannot open %s/general.txt: No such file or directory\n" % folder), result.stderr)
                    self.assertIn("Please check input data..", result.stdout)
        finally:
            shutil.rmtree(empty)

    def test_no_folder_is_a_usage_error(self):
        # an empty folder argument would name /general.txt
        for arguments in ([], [""]):
            with self.subTest(arguments=arguments):
                result = subprocess.run([MPIRUN, "-np", "1", MPI_EXE, *arguments], capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith("usage: mpirun -np N poisson-mpi FOLDER"), result.stderr)
                self.assertEqual(result.stdout, "")


class solution_txt(mpi_case):
    """FOLDER/solution.txt by default: the console program's values to the
    solver's tolerance, in its "%.17g" lines, replaced through a temporary
    file like results.vtk and not older than it."""

    def test_default_solution_txt_matches_the_console_program(self):
        for name, make in [("square_13", lambda p: square(p, 13)), ("cube_6", lambda p: cube(p, 6))]:
            folder = self.folder(name, make)
            solve(EXE, folder, timeout=120)
            expected = dumped_values(os.path.join(folder, "solution.txt"))
            scale = max(map(abs, expected))
            for ranks in (1, 2, 3):
                with self.subTest(case=name, ranks=ranks):
                    for result_file in ("results.vtk", "solution.txt"):
                        os.remove(os.path.join(folder, result_file))
                    result = run_mpi(folder, ranks)
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    path = os.path.join(folder, "solution.txt")
                    with open(path) as f:
                        lines = f.read().splitlines()
                    self.assertEqual(lines, ["%.17g" % float(line) for line in lines])
                    self.assertEqual(len(lines), len(expected))
                    worst = max(abs(float(a) - b) for a, b in zip(lines, expected))
                    self.assertLessEqual(worst, 1e-8 * scale)
                    self.assertGreaterEqual(os.stat(path).st_mtime_ns,
                                            os.stat(os.path.join(folder, "results.vtk")).st_mtime_ns)
                    self.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [])
                    # The stamp: every table and both results, each rank's
                    # piece of a file combined into the file's own CRC-32.
                    with open(os.path.join(folder, "results.stamp")) as f:
                        stamp = f.read().splitlines()
                    self.assertEqual(stamp[1], "solve passed")
                    described = {}
                    for line in stamp[2:]:
                        kind, name, *digest = line.split()
                        described[name] = digest
                    for name, digest in described.items():
                        if digest != ["absent"]:
                            with open(os.path.join(folder, name), "rb") as f:
                                data = f.read()
                            self.assertEqual(digest, [str(len(data)), "%08x" % zlib.crc32(data)], name)
                    self.assertIn("results.vtk", described)
                    self.assertIn("solution.txt", described)
                    self.assertIn("coordinates.txt", described)

    def test_switched_off_or_sent_elsewhere(self):
        folder = self.folder("square", square_with())
        elsewhere = os.path.join(self.work, "values.txt")
        for options, written in [(["-poisson_solution_txt", "false"], None),
                                 (["-poisson_dump_solution", elsewhere], elsewhere)]:
            with self.subTest(options=options):
                result = run_mpi(folder, 2, options)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertFalse(os.path.exists(os.path.join(folder, "solution.txt")))
                if written:
                    self.assertEqual(len(dumped_values(written)), 49)


    def test_a_dump_replaces_a_longer_file_whole_and_goes_into_a_device(self):
        # A regular file is written through each rank's map of its part, a
        # device through MPI-IO: neither may keep the old file's tail.
        folder = self.folder("square", square_with())
        self.assertEqual(run_mpi(folder, 1).returncode, 0)
        expected = dumped_values(os.path.join(folder, "solution.txt"))
        elsewhere = os.path.join(self.work, "longer.txt")
        for ranks in (1, 3):
            with self.subTest(ranks=ranks):
                with open(elsewhere, "w") as f:
                    f.write("9.5\n" * 5000)
                result = run_mpi(folder, ranks, ["-poisson_dump_solution", elsewhere])
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                got = dumped_values(elsewhere)
                self.assertEqual(len(got), len(expected))
                self.assertLessEqual(max(abs(a - b) for a, b in zip(got, expected)), 1e-9 * max(map(abs, expected)))
        for ranks in (1, 3):
            with self.subTest(device="/dev/null", ranks=ranks):
                result = run_mpi(folder, ranks, ["-poisson_dump_solution", "/dev/null"])
                self.assertEqual((result.returncode, result.stderr), (0, ""))


class dump_target(mpi_case):
    def test_an_unwritable_dump_is_refused_before_the_run_and_names_its_cause(self):
        folder = self.folder("square", square_with())
        missing = os.path.join(self.work, "missing", "values.txt")
        for name, options, line in [
            ("directory", ["-poisson_dump_solution", self.work], "cannot write %s: Is a directory" % self.work),
            ("no value", ["-poisson_dump_solution"], "-poisson_dump_solution needs a file name"),
            ("missing folder", ["-poisson_dump_solution", missing],
             "cannot write %s: No such file or directory" % missing),
        ]:
            with self.subTest(case=name):
                result = run_mpi(folder, 2, options)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith(line + "\n"), result.stderr)
                self.assertEqual(result.stdout, "")  # nothing solved
                self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))

    def test_a_dump_onto_a_file_of_the_run_is_refused_and_the_file_kept(self):
        folder = self.folder("square", square_with())
        self.assertEqual(run_mpi(folder, 2).returncode, 0)
        link, hard = os.path.join(self.work, "link.txt"), os.path.join(self.work, "hard.vtk")
        os.symlink(os.path.join(folder, "coordinates.txt"), link)
        os.link(os.path.join(folder, "results.vtk"), hard)

        def contents():
            found = {}
            for name in os.listdir(folder):
                with open(os.path.join(folder, name), "rb") as f:
                    found[name] = f.read()
            return found

        before = contents()
        for target, named, kind in [
            (os.path.join(folder, "coordinates.txt"), "coordinates.txt", "tables"),
            (link, "coordinates.txt", "tables"),  # the same file under another name
            (hard, "results.vtk", "results"),  # a hard link: the same inode
            (os.path.join(folder, ".", "results.stamp"), "results.stamp", "results"),
            (os.path.join(folder, "line_robin_bc.txt"), "line_robin_bc.txt", "tables"),  # an input yet to be made
        ]:
            with self.subTest(target=target):
                result = run_mpi(folder, 2, ["-poisson_dump_solution", target])
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.splitlines()[0], "-poisson_dump_solution %s: that is %s/%s, one of "
                                 "this run's %s; name another file" % (target, folder, named, kind))
                self.assertEqual(result.stdout, "")
                self.assertEqual(contents(), before)
        # The folder's own solution.txt is the default target, replaced and stamped.
        result = run_mpi(folder, 2, ["-poisson_dump_solution", os.path.join(folder, "solution.txt")])
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with open(os.path.join(folder, "results.stamp")) as f:
            self.assertIn("result solution.txt ", f.read())

    def test_a_full_disk_is_named_in_our_line(self):
        folder = self.folder("square", square_with())
        for ranks in (1, 2):
            with self.subTest(ranks=ranks):
                result = run_mpi(folder, ranks, ["-poisson_dump_solution", "/dev/full"])
                self.assertEqual(result.returncode, 1)
                ours = [line for line in result.stderr.splitlines() if line.startswith("cannot write /dev/full")]
                self.assertEqual(ours, ["cannot write /dev/full: No space left on device"], result.stderr)
                self.assertEqual(len(vtk_values(folder)), 49)  # results.vtk is written before the dump


class identical_file(mpi_case):
    def test_result_file_is_byte_identical_when_every_node_is_prescribed(self):
        folder = self.folder("prescribed", lambda p: cube(p, 4, lambda x: 0.3 + x[0] - 2.0 * x[1] * x[2]))
        expected = solve(EXE, folder, timeout=120).text
        os.remove(os.path.join(folder, "results.vtk"))
        result = run_mpi(folder, 2)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(folder, "results.vtk"), "rb") as f:
            self.assertEqual(f.read(), expected.encode("ascii"))

    def test_points_six_digits_would_move_are_double_at_every_rank_count(self):
        # At a map offset of 4.5e6 six digits merge every point of the small
        # cube; the ranks judge their own shares of the distributed mesh and
        # must reach the console's verdict, and its bytes, together.
        def offset_cube(path):
            tables = cube_tables(4, lambda x: 0.3 + x[0] - 2.0 * x[1] * x[2])
            tables["coordinates"] = [[4.5e6 + x, 5.3e6 + y, z] for x, y, z in tables["coordinates"]]
            write_folder(path, tables)

        folder = self.folder("offset", offset_cube)
        expected = solve(EXE, folder, timeout=120).text.encode("ascii")
        self.assertIn(b"POINTS 64 double\n", expected)
        for ranks in (1, 2, 3):
            with self.subTest(ranks=ranks):
                os.remove(os.path.join(folder, "results.vtk"))
                result = run_mpi(folder, ranks)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(os.path.join(folder, "results.vtk"), "rb") as f:
                    self.assertEqual(f.read(), expected)


class xdmf_option(mpi_case):
    def test_results_xdmf_holds_the_mesh_and_the_solution_in_input_order(self):
        import meshio
        folder = self.folder("cube", lambda p: cube(p, 5))
        dump = os.path.join(self.work, "values.txt")
        result = run_mpi(folder, 3, ["-poisson_xdmf", "-poisson_dump_solution", dump])
        self.assertEqual(result.returncode, 0, result.stderr)
        tables = {name: read_table(os.path.join(folder, name + ".txt")) for name in ("coordinates", "connectivity")}
        mesh = meshio.read(os.path.join(folder, "results.xdmf"))
        self.assertEqual(mesh.points.tolist(), tables["coordinates"])
        self.assertEqual(mesh.cells_dict["tetra"].tolist(), [[int(v) for v in row] for row in tables["connectivity"]])
        with open(dump) as f:
            values = [float(line) for line in f]
        self.assertEqual(mesh.point_data["Ux"].tolist(), values)
        self.assertEqual(len(values), len(vtk_values(folder)))
        # Written under temporary names and renamed: none is left behind.
        self.assertEqual([name for name in os.listdir(folder) if name.startswith(".")], [])

    def test_element_fluxes_and_groups_are_the_console_programs(self):
        import h5py
        import numpy as np

        def element_fields(folder):
            with h5py.File(os.path.join(folder, "results.h5"), "r") as f:
                return f["q"][()], f["q_magnitude"][()], f["group"][()]
        for name, make in [("square_7", lambda p: square(p, 7)), ("cube_4", lambda p: cube(p, 4))]:
            folder = self.folder(name, make)
            console = run_folder(EXE, folder, timeout=60)
            self.assertEqual(console.returncode, 0, console.stderr)
            q, magnitude, group = element_fields(folder)
            for ranks in (1, 3):
                with self.subTest(case=name, ranks=ranks):
                    result = run_mpi(folder, ranks, ["-poisson_xdmf"])
                    self.assertEqual(result.returncode, 0, result.stderr)
                    q_mpi, magnitude_mpi, group_mpi = element_fields(folder)
                    # The iterative solve's field, not the direct one's: to its tolerance.
                    scale = np.abs(magnitude).max()
                    np.testing.assert_allclose(q_mpi, q, rtol=0, atol=1e-6 * scale)
                    np.testing.assert_allclose(magnitude_mpi, magnitude, rtol=0, atol=1e-6 * scale)
                    self.assertEqual(group_mpi.tolist(), group.tolist())
            self.assertGreater(len(set(group.tolist())), 1, name)  # the groups are put to the test


def reversed_copy(make):
    """make's folder with two nodes of every element swapped: every triangle
    clockwise, every tetrahedron of the opposite orientation."""
    def reversed_folder(path):
        make(path)
        conn = os.path.join(path, "connectivity.txt")
        with open(conn) as f:
            rows = [line.split() for line in f if line.strip()]
        with open(conn, "w") as f:
            f.write("\n".join(" ".join([r[1], r[0]] + r[2:]) for r in rows) + "\n")
    return reversed_folder


def dumped_values(path):
    with open(path) as f:
        return [float(line) for line in f]


class reversed_mesh(mpi_case):
    def test_neumann_values_stay_outward_fluxes_on_a_reversed_mesh(self):
        for name, make in [("square_7", lambda p: square(p, 7)), ("cube_4", lambda p: cube(p, 4))]:
            usual = self.folder(name, make)
            turned = self.folder(name + "_reversed", reversed_copy(make))
            for ranks in (1, 2):
                with self.subTest(case=name, ranks=ranks):
                    runs = []
                    for folder in (usual, turned):
                        dump = os.path.join(self.work, "values.txt")
                        result = run_mpi(folder, ranks, ["-poisson_dump_solution", dump])
                        self.assertEqual((result.returncode, result.stderr), (0, ""))
                        runs.append(dumped_values(dump))
                    expected, got = runs
                    scale = max(map(abs, expected))
                    self.assertGreater(scale, 0.0)
                    self.assertLessEqual(max(abs(a - b) for a, b in zip(got, expected)), 1e-9 * scale)


def square_with(material=None):
    def make(path):
        tables = square_tables(7)
        if material is not None:
            tables["material"] = [material] * len(tables["material"])
        write_folder(path, tables)
    return make


class untrusted_solve(mpi_case):
    def test_a_solve_that_did_not_solve_warns_and_fails(self):
        default = "warning: solver cg + gamg gave a solution with relative residual "
        cases = [
            # name, folder, options, start of the warning ("" for a trusted solve), KSP stopped at once
            ("zero_diffusivity", square_with(material=0.0), [],
             "warning: solver cg + jacobi gave a solution with relative residual ", False),
            ("loose_rtol", square_with(), ["-ksp_rtol", "2"], default, True),
            ("huge_atol", square_with(), ["-ksp_atol", "1e10"], default, True),
            ("preonly_jacobi", square_with(), ["-ksp_type", "preonly", "-pc_type", "jacobi"],
             "warning: solver preonly + jacobi gave a solution with relative residual ", False),
            ("preonly_gamg", square_with(), ["-ksp_type", "preonly"],
             "warning: solver preonly + gamg gave a solution with relative residual ", False),
            # diffusivities that overflow the matrix: NaN values, which KSP's preonly does not see
            ("not_finite", square_with(material=1e308), ["-ksp_type", "preonly", "-pc_type", "jacobi"],
             "warning: solver preonly + jacobi gave a solution that is not finite (", False),
            # a limit of its own: the same solve of x = 0 (relative residual 1) is accepted
            ("limit_raised", square_with(), ["-ksp_rtol", "2", "-poisson_residual_limit", "1.5"], "", True),
        ]
        for name, make, options, warning, zeros in cases:
            folder = self.folder(name, make)
            for ranks in (1, 2):
                with self.subTest(case=name, ranks=ranks):
                    result = run_mpi(folder, ranks, options)
                    reported = float(result.stdout.split("Final relative residual:")[1].split()[0])
                    values = vtk_values(folder)  # written whatever the verdict, as the console program does
                    self.assertEqual(len(values), 49)
                    if zeros:  # KSP stopped at once: the free nodes (off x = 0) keep the zero guess
                        self.assertEqual({v for k, v in enumerate(values) if k % 7}, {0.0})
                    if not warning:
                        self.assertEqual((result.returncode, result.stderr), (0, ""))
                        continue
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertFalse(reported <= 1e-8, reported)  # NaN included
                    found = [line for line in result.stderr.splitlines() if line.startswith(warning)]
                    self.assertEqual(len(found), 1, result.stderr)
                    if reported == reported:
                        self.assertIn("relative residual %.3e (" % reported, found[0])

    def test_a_limit_that_is_not_positive_is_refused_before_the_run(self):
        folder = self.folder("square", square_with())
        for limit in ("0", "-1e-3"):
            with self.subTest(limit=limit):
                result = run_mpi(folder, 2, ["-poisson_residual_limit", limit])
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith("-poisson_residual_limit must be a positive number\n"),
                                result.stderr)
                self.assertEqual(result.stdout, "")


class more_ranks_than_nodes(mpi_case):
    def test_ranks_without_rows_still_solve(self):
        triangle = folder_tables([[0, 0], [1, 0], [0, 1]], [[0, 1, 2]], [[0, 0.5]], line_neumann=[[1, 2, 1.5]],
                                 material=2.0, source=1.0)
        tetrahedron = folder_tables([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]], [[0, 1, 2, 3]], [[0, 0.5]],
                                    surf_neumann=[[1, 2, 3, 0.7]], material=2.0, source=1.0)
        for name, tables, rank_counts in [("triangle", triangle, (3, 4)), ("tetrahedron", tetrahedron, (4, 5))]:
            folder = self.folder(name, lambda p: write_folder(p, tables))
            expected = solve(EXE, folder, timeout=60).values
            for ranks in rank_counts:
                with self.subTest(case=name, ranks=ranks):
                    os.remove(os.path.join(folder, "results.vtk"))
                    result = run_mpi(folder, ranks, ["-poisson_xdmf"])
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    self.assertEqual(vtk_values(folder), expected)


if __name__ == "__main__":
    unittest.main()
