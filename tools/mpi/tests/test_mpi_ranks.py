"""poisson-mpi gives the same answer at every rank count: the console
program's verdict on meshes of separate pieces (anchored by a Dirichlet
node, by convection, floating, joined by a record bridging two pieces in
either node order) at 1, 2, 3, 5 and 8 ranks; the 1-rank solution at 3 and
5 ranks on every bundled example; the console program's refusals of
convection records whose terms are zero and of boundary terms beyond
double. Also the threads each rank runs and the warning when the ranks
outnumber the processors they may use."""
import os
import shlex
import subprocess
import unittest

from poisson_io import folder_tables, run_folder, write_folder
from test_mpi import EXAMPLES, EXE, MPI_EXE, MPIRUN, copy_example, cube_tables, mpi_case, unit_square

PREP_EXE = os.path.join(os.path.dirname(EXE), "poisson-prep")
RANKS = (1, 2, 3, 5, 8)
GRAPH = ["-poisson_partition", "graph"]  # PT-Scotch's parts instead of runs of the curve
# (ranks, options): every count on the default parts, and the graph partitioner's at one.
RUNS = [(ranks, []) for ranks in RANKS] + [(3, GRAPH)]
CROWDED = "ranks run on host"  # the start of the warning about too few processors


def reason(stderr):
    """The refusal line of a run: its first line on standard error that is
    not a warning (mpirun's own notes come after it); None without one."""
    for line in stderr.splitlines():
        if line and not line.startswith("warning:") and "listed on lines" not in line:
            return line
    return None


def run_mpi(folder, ranks, options=()):
    """poisson-mpi at `ranks` ranks over shared memory alone, which spares
    each start the probe of the network transports."""
    return subprocess.run([MPIRUN, "--mca", "pml", "ob1", "--mca", "btl", "self,vader", "--oversubscribe", "-np",
                           str(ranks), MPI_EXE, folder, *options], capture_output=True, text=True, timeout=120)


def solution(folder):
    with open(os.path.join(folder, "solution.txt")) as f:
        return [float(line) for line in f]


# ------------------------------------------------------------ separate pieces

def square_piece(n, shift):
    xy, tris = unit_square(n)
    return [[x + shift, y] for x, y in xy], tris


def cube_piece(n, shift):
    t = cube_tables(n)
    return [[x + shift, y, z] for x, y, z in t["coordinates"]], t["connectivity"]


def pieces_tables(dim, anchors, bridges=(), n=None, interleave=False, relist=False, flip_last=False):
    """Pieces side by side, 2 apart: a square of n x n nodes each in 2D, a
    cube of n^3 in 3D. anchors[p]: "dirichlet" (u = p on one node), "convection"
    (one boundary record, h = 2, u_inf = 3), or "floating". bridges: (a, b,
    h) records from the piece a's first node to piece b's first (and to one
    more of b, off their line, in 3D): their order is the record's node
    order.
    interleave: the pieces' nodes take turns in the node numbering, so that
    every rank's slice of the tables holds nodes of every piece. relist:
    the first Dirichlet node listed twice more, with other values (the last
    holds). flip_last: the last element turned the other way round."""
    n = n or (6 if dim == 2 else 3)
    piece = square_piece if dim == 2 else cube_piece
    xyz, elements, firsts = [], [], []
    for p in range(len(anchors)):
        pxyz, pelements = piece(n, 2.0 * p)
        firsts.append(len(xyz))
        elements += [[v + len(xyz) for v in e] for e in pelements]
        xyz += pxyz
    size = len(xyz) // len(anchors)
    # Node v of piece p is input node v * pieces + p when interleaved.
    new = ([(v % size) * len(anchors) + v // size for v in range(len(xyz))] if interleave
           else list(range(len(xyz))))
    coordinates = [None] * len(xyz)
    for old, to in enumerate(new):
        coordinates[to] = xyz[old]
    elements = [[new[v] for v in e] for e in elements]
    dirichlet, records = [], []
    for p, kind in enumerate(anchors):
        first = firsts[p]
        if kind == "dirichlet":
            dirichlet.append([new[first + 1], float(p)])
        elif kind == "convection":  # the side x = 0 of the piece's first cell
            side = [first, first + n] if dim == 2 else [first, first + n, first + n * n]
            records.append([new[v] for v in side] + [2.0, 3.0])
    if relist:
        dirichlet += [[dirichlet[0][0], 7.0], [dirichlet[0][0], -2.0]]
    if flip_last:
        elements[-1][0], elements[-1][1] = elements[-1][1], elements[-1][0]
    for a, b, h in bridges:
        ends = [firsts[a], firsts[b]] + ([firsts[b] + n] if dim == 3 else [])
        records.append([new[v] for v in ends] + [h, 1.0])
    convection = {"line_robin" if dim == 2 else "surf_robin": records} if records else {}
    tables = folder_tables(coordinates, elements, dirichlet, source=1.0, **convection)
    if not dirichlet:
        tables["general"][3:5] = [0, 0]
        tables["dirichlet_bc"] = [0]
    return tables


# (name, dim, anchors, bridges, options of pieces_tables)
LAYOUTS = [
    ("every piece held", 2, ["dirichlet", "dirichlet", "dirichlet"], [], {}),
    ("convection holds the middle", 2, ["dirichlet", "convection", "dirichlet"], [], {}),
    ("floating first", 2, ["floating", "dirichlet", "dirichlet"], [], {}),
    ("floating middle", 2, ["dirichlet", "floating", "dirichlet"], [], {}),
    ("floating last, interleaved", 2, ["dirichlet", "convection", "floating"], [], {"interleave": True}),
    ("two floating of five", 2, ["dirichlet", "floating", "dirichlet", "floating", "convection"], [], {}),
    ("bridge from the floating piece", 2, ["floating", "dirichlet"], [(0, 1, 1.5)], {}),
    ("bridge to the floating piece", 2, ["dirichlet", "floating"], [(0, 1, 1.5)], {}),
    ("bridge of h = 0", 2, ["floating", "dirichlet"], [(0, 1, 0.0)], {}),
    ("relisted, interleaved", 2, ["convection", "dirichlet", "dirichlet"], [], {"interleave": True, "relist": True}),
    ("last element flipped", 2, ["dirichlet", "dirichlet", "dirichlet"], [], {"flip_last": True}),
    ("every piece held", 3, ["dirichlet", "convection", "dirichlet"], [], {}),
    ("floating middle, interleaved", 3, ["dirichlet", "floating", "convection"], [], {"interleave": True}),
    ("bridge from the floating piece", 3, ["floating", "dirichlet"], [(0, 1, 1.5)], {}),
    ("bridge to the floating piece", 3, ["dirichlet", "floating"], [(0, 1, 1.5)], {}),
    ("relisted, last element flipped", 3, ["dirichlet", "dirichlet"], [], {"relist": True, "flip_last": True}),
    ("relisted", 3, ["dirichlet", "dirichlet"], [], {"relist": True}),
]


def relisting(stderr):
    """The warning about nodes listed more than once with other values."""
    return [line for line in stderr.splitlines() if "listed on lines" in line]


class separate_pieces(mpi_case):
    def test_verdict_is_the_console_programs_at_every_rank_count(self):
        for name, dim, anchors, bridges, options in LAYOUTS:
            folder = self.folder("%dd %s" % (dim, name),
                                 lambda p: write_folder(p, pieces_tables(dim, anchors, bridges, **options)))
            console = run_folder(EXE, folder, timeout=60)
            expected = (console.returncode, reason(console.stderr), relisting(console.stderr))
            values = solution(folder) if console.returncode == 0 else None
            for ranks, run_options in RUNS:
                with self.subTest(layout=name, dim=dim, ranks=ranks, options=run_options):
                    for result_file in ("results.vtk", "solution.txt"):
                        if os.path.exists(os.path.join(folder, result_file)):
                            os.remove(os.path.join(folder, result_file))
                    result = run_mpi(folder, ranks, run_options)
                    self.assertEqual((result.returncode, reason(result.stderr), relisting(result.stderr)), expected,
                                     result.stderr)
                    if values is not None:
                        got = solution(folder)
                        self.assertLessEqual(max(abs(a - b) for a, b in zip(got, values)),
                                             1e-8 * max(map(abs, values)))

    def test_the_layouts_mean_what_they_say(self):
        # The console program's own verdicts, so that the comparison above
        # covers every outcome: a floating piece is refused by its lowest
        # node, a record bridging it to a held piece holds it in either
        # order, one of h = 0 does not; the last listing of a node holds; a
        # flipped element is refused by its line.
        verdicts, values = {}, {}
        for name, dim, anchors, bridges, options in LAYOUTS:
            folder = self.folder("%dd %s" % (dim, name),
                                 lambda p: write_folder(p, pieces_tables(dim, anchors, bridges, **options)))
            result = run_folder(EXE, folder, timeout=60)
            verdicts[dim, name] = (result.returncode, reason(result.stderr))
            if result.returncode == 0:
                values[dim, name] = solution(folder)
        held = (0, None)
        floating = "dirichlet_bc.txt: the part of the mesh that holds node %d has no Dirichlet node"
        self.assertEqual(verdicts[2, "every piece held"], held)
        self.assertEqual(verdicts[2, "convection holds the middle"], held)
        self.assertEqual(verdicts[2, "bridge from the floating piece"], held)
        self.assertEqual(verdicts[2, "bridge to the floating piece"], held)
        self.assertEqual(verdicts[3, "bridge from the floating piece"], held)
        self.assertEqual(verdicts[3, "bridge to the floating piece"], held)
        for dim, name, node in [(2, "floating first", 0), (2, "floating middle", 36),
                                (2, "floating last, interleaved", 2), (2, "two floating of five", 36),
                                (2, "bridge of h = 0", 0), (3, "floating middle, interleaved", 1)]:
            status, line = verdicts[dim, name]
            self.assertEqual(status, 1, name)
            self.assertTrue(line.startswith(floating % node), (name, line))
        # node 1 of piece 1 (input node 1 * 3 + 1) relisted: -2 holds
        self.assertEqual(verdicts[2, "relisted, interleaved"], held)
        self.assertEqual(values[2, "relisted, interleaved"][4], -2.0)
        self.assertEqual(values[3, "relisted"][1], -2.0)
        for dim, line in [(2, "connectivity.txt line 150: "), (3, "connectivity.txt line 96: ")]:
            name = "last element flipped" if dim == 2 else "relisted, last element flipped"
            self.assertEqual(verdicts[dim, name][0], 1)
            self.assertTrue(verdicts[dim, name][1].startswith(line), verdicts[dim, name])


# ------------------------------------------------------- the bundled examples

def prep_arguments(model):
    """The poisson-prep options the model's header comment gives."""
    words, on = [], False
    with open(model) as f:
        for line in f:
            text = line.lstrip("/ ").rstrip()
            on = on or text.startswith("build/poisson-prep")
            if on:
                words.append(text.rstrip("\\"))
                if not text.endswith("\\"):
                    break
    return shlex.split(" ".join(words))[3:]


class rank_count_agreement(mpi_case):
    def test_three_and_five_ranks_give_the_one_rank_solution_on_every_example_with_either_partition(self):
        cases = [(name, copy_example(name)) for name in ("square_2d", "cube_3d")]
        models = os.path.join(EXAMPLES, "gmsh")
        if os.path.exists(PREP_EXE):
            for model in sorted(os.listdir(models)):
                path = os.path.join(models, model)
                cases.append((model, lambda out, path=path: subprocess.run(
                    [PREP_EXE, path, out, *prep_arguments(path)], check=True, capture_output=True, timeout=120)))
        for name, make in cases:
            folder = self.folder(name, make)
            one = run_mpi(folder, 1)
            self.assertEqual(one.returncode, 0, one.stderr)
            expected = solution(folder)
            scale = max(map(abs, expected))
            self.assertGreater(scale, 0.0, name)
            for ranks, run_options in [(3, []), (5, []), (3, GRAPH), (5, GRAPH)]:
                with self.subTest(example=name, ranks=ranks, options=run_options):
                    os.remove(os.path.join(folder, "solution.txt"))
                    result = run_mpi(folder, ranks, run_options)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    got = solution(folder)
                    self.assertEqual(len(got), len(expected))
                    # within what the solver's tolerance leaves (1e-11 measured)
                    self.assertLessEqual(max(abs(a - b) for a, b in zip(got, expected)), 1e-8 * scale, name)


# --------------------------------------------------- terms that add no anchor

def film_square(records, dirichlet=(), neumann=(), side=1.0):
    """A square of 5 x 5 nodes and the given side, no source, D = 1, with
    convection `records` ([a, b, h, u_inf]), edge loads `neumann` ([a, b,
    value]) and no Dirichlet node unless given."""
    xy, tris = unit_square(5)
    xy = [[x * side, y * side] for x, y in xy]
    tables = folder_tables(xy, tris, list(dirichlet), line_neumann=list(neumann), line_robin=records)
    if not dirichlet:
        tables["general"][3:5] = [0, 0]
        tables["dirichlet_bc"] = [0]
    return tables


RIGHT = [[4 + 5 * j, 9 + 5 * j] for j in range(4)]  # the edges of x = 1


class anchoring_terms(mpi_case):
    def test_records_whose_terms_are_zero_leave_the_system_singular_in_both_programs(self):
        undetermined = ("dirichlet_bc.txt: the part of the mesh that holds node 0 has no Dirichlet node and no "
                        "convection record whose terms (h times its size) are non-zero, so its solution is not "
                        "determined")
        cases = [
            ("underflowing h", [e + [5e-324, 3.0] for e in RIGHT], (1, undetermined)),
            ("zero length", [[4, 4, 2.0, 3.0]], (1, undetermined)),
            ("h = 0 beside zero length", [[4, 9, 0.0, 3.0], [9, 9, 2.0, 3.0]], (1, undetermined)),
            # a weak film that does add terms holds the square at u_inf
            ("weak film", [e + [1e-3, 3.0] for e in RIGHT], (0, None)),
        ]
        for name, records, verdict in cases:
            folder = self.folder(name, lambda p: write_folder(p, film_square(records)))
            console = run_folder(EXE, folder, timeout=60)
            with self.subTest(case=name, program="console"):
                self.assertEqual((console.returncode, reason(console.stderr)), verdict, console.stderr)
                if verdict[0] == 0:
                    self.assertLessEqual(max(abs(v - 3.0) for v in solution(folder)), 1e-8)
            for ranks in (1, 3):
                with self.subTest(case=name, ranks=ranks):
                    for result_file in ("results.vtk", "solution.txt"):
                        if os.path.exists(os.path.join(folder, result_file)):
                            os.remove(os.path.join(folder, result_file))
                    result = run_mpi(folder, ranks)
                    self.assertEqual((result.returncode, reason(result.stderr)), verdict, result.stderr)
                    if verdict[0] == 0:
                        self.assertLessEqual(max(abs(v - 3.0) for v in solution(folder)), 1e-8)
                    else:
                        self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))

    def test_overflowing_boundary_terms_are_refused_as_the_console_program_refuses_them(self):
        held = [[5 * j, 0.0] for j in range(5)]
        tables = lambda records, neumann=(): film_square(records, held, neumann, side=1e3)
        fine = [e + [1.0, 2.0] for e in RIGHT]
        cases = [
            # h u_inf beyond double on the third record, h alone is not
            ("load", tables(fine[:2] + [RIGHT[2] + [1e300, 1e10]] + fine[3:]),
             "line_robin_bc.txt line 3: the convection terms (h or h times the ambient value, times size) are "
             "beyond the range of double"),
            ("negative load", tables(fine[:3] + [RIGHT[3] + [1e10, -1e300]]),
             "line_robin_bc.txt line 4: the convection terms (h or h times the ambient value, times size) are "
             "beyond the range of double"),
            # the Neumann table's fault comes first, as the console program
            # reads it (1e308 on an edge of 250)
            ("neumann", tables(fine[:2] + [RIGHT[2] + [1e300, 1e10]] + fine[3:],
                               [[20, 21, 1.0], [21, 22, 1e308], [22, 23, 1e308]]),
             "line_neumann_bc.txt line 2: the load (value times size) is beyond the range of double"),
        ]
        for name, folder_tables_, line in cases:
            folder = self.folder(name, lambda p: write_folder(p, folder_tables_))
            console = run_folder(EXE, folder, timeout=60)
            self.assertEqual((console.returncode, reason(console.stderr)), (1, line), console.stderr)
            for ranks in (1, 3):
                with self.subTest(case=name, ranks=ranks):
                    result = run_mpi(folder, ranks)
                    self.assertEqual((result.returncode, reason(result.stderr)), (1, line), result.stderr)
                    self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))


# ------------------------------------------------------------------- threads

HOSTILE = {"SCOTCH_PTHREAD_NUMBER": "6", "OMP_NUM_THREADS": "6", "OPENBLAS_NUM_THREADS": "6"}


def thread_lines(stderr):
    return [line for line in stderr.splitlines() if line.startswith("rank ")]


class threads(mpi_case):
    def run_shown(self, launch, options, environment=HOSTILE):
        folder = os.path.join(self.work, "square")
        if not os.path.exists(folder):
            copy_example("square_2d")(folder)
        env = {k: v for k, v in os.environ.items() if k not in HOSTILE}
        return subprocess.run(launch + [MPI_EXE, folder, "-poisson_show_threads", *options], capture_output=True,
                              text=True, timeout=120, env=dict(env, **environment))

    def test_one_thread_a_rank_whatever_the_environment_holds_unless_asked(self):
        for launch, ranks in [([MPIRUN, "--oversubscribe", "-np", "2"], 2), ([], 1)]:
            for environment in (HOSTILE, {}):
                for options, count in [([], 1), (["-poisson_threads", "3"], 3)]:
                    with self.subTest(launch=launch, environment=environment, options=options):
                        result = self.run_shown(launch, options, environment)
                        self.assertEqual(result.returncode, 0, result.stderr)
                        expected = ["rank %d: SCOTCH_PTHREAD_NUMBER=%d OMP_NUM_THREADS=%d OPENBLAS_NUM_THREADS=%d "
                                    "OpenMP threads %d" % (r, count, count, count, count) for r in range(ranks)]
                        self.assertEqual(thread_lines(result.stderr), expected)
        # PETSC_OPTIONS may ask too; the command line overrides it, as in PETSc
        for options, count in [([], 2), (["-poisson_threads", "4"], 4)]:
            with self.subTest(petsc_options=True, options=options):
                result = self.run_shown([MPIRUN, "--oversubscribe", "-np", "2"], options,
                                        dict(HOSTILE, PETSC_OPTIONS="-poisson_threads 2"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual([line.rsplit(" ", 1)[1] for line in thread_lines(result.stderr)], [str(count)] * 2)

    def test_an_unknown_partition_method_is_refused_in_one_line(self):
        for value in ("metis", "Graph", ""):
            with self.subTest(value=value):
                result = self.run_shown([MPIRUN, "--oversubscribe", "-np", "2"], ["-poisson_partition", value])
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith("-poisson_partition must be curve or graph\n"), result.stderr)
                self.assertEqual(result.stdout, "")

    def test_a_thread_count_out_of_range_is_refused_in_one_line(self):
        for value in ("0", "-2", "many", "5000"):
            with self.subTest(value=value):
                result = self.run_shown([MPIRUN, "--oversubscribe", "-np", "2"], ["-poisson_threads", value])
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith("-poisson_threads must be a whole number from 1 to 4096\n"),
                                result.stderr)
                self.assertEqual(result.stdout, "")


class crowded_host(mpi_case):
    def run_pinned(self, processors, ranks, options=()):
        folder = self.folder("square %s %d %s" % (processors, ranks, " ".join(options)),
                             copy_example("square_2d"))
        pinned = ["taskset", "-c", ",".join(map(str, processors))]
        return subprocess.run(pinned + [MPIRUN, "--oversubscribe", "--bind-to", "none", "-np", str(ranks), MPI_EXE,
                                        folder, *options], capture_output=True, text=True, timeout=120)

    def test_warns_when_the_ranks_outnumber_the_processors_they_may_use(self):
        usable = sorted(os.sched_getaffinity(0))
        result = self.run_pinned(usable[:1], 2)
        self.assertEqual(result.returncode, 0, result.stderr)
        warnings = [line for line in result.stderr.splitlines() if CROWDED in line]
        self.assertEqual(len(warnings), 1, result.stderr)
        self.assertTrue(warnings[0].startswith("warning: 2 ranks run on host "), warnings[0])
        self.assertTrue(warnings[0].endswith("where they may use 1 processor: they take turns, and 1 rank there "
                                             "would be faster"), warnings[0])
        if len(usable) < 2:
            self.skipTest("one processor: the quiet cases need two")
        for processors, ranks, options in [(usable[:2], 2, ()), (usable[:1], 1, ())]:
            with self.subTest(processors=processors, ranks=ranks):
                result = self.run_pinned(processors, ranks, options)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
        # threads count too
        result = self.run_pinned(usable[:2], 2, ("-poisson_threads", "2"))
        self.assertIn("warning: 2 ranks of 2 threads each run on host ", result.stderr)


if __name__ == "__main__":
    unittest.main()
