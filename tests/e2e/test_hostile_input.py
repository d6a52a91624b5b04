"""Input a careless or hostile user gives: nothing may crash, hang, overwrite
the wrong file or report success for a wrong or missing result. Each case
checks standard output, the one line on standard error, the exit status and
whether results.vtk changed."""

import copy
import fcntl
import math
import os
import resource
import signal
import stat
import subprocess
import time
import unittest

from poisson_io import answers, reachable_by_others, read_vtk
from poisson_run import (BAD_PATH, SQUARE, Mesh, SQUARE_TRANSCRIPT, SQUARE_VTK, INSPECT_PROMPT, LinearField,
                         TempDirTest, bad_data_transcript, executable, linear_cube, linear_square,
                         mask_summary, mask_times, run, stage, DIALOGUE, MASKED_SUMMARY, BAD_DATA_ENDING)

CUBE = linear_cube(1, LinearField(1.0, (1.0, 2.0, 3.0)))
OLD_RESULT = "an earlier result\n"

# The four edges of the square as Gmsh writes them: corners first, so the
# table's first value is node 0, as the placeholder "0" of no records.
SQUARE_EDGES = [[0, 1, -0.5], [1, 2, 0.5], [2, 3, 0.5], [3, 0, -0.5]]


def general_of(mesh, **entries):
    general = list(mesh.tables()["general"])
    for key, value in entries.items():
        general[int(key[1:])] = value
    return general


def tables_with(mesh, general=None, **tables):
    result = {**mesh.tables(), **tables}
    if general is not None:
        result["general"] = general
    return result


def as_nobody():
    os.setgid(65534)
    os.setuid(65534)


def is_sanitized_build():
    with open(executable(), "rb") as f:
        return b"__asan_init" in f.read()


class HostileInputTest(TempDirTest):

    def folder_with_old_result(self, tables, name=None):
        folder = self.folder(tables, name)
        with open(os.path.join(folder, "results.vtk"), "w") as f:
            f.write(OLD_RESULT)
        return folder

    def result_text(self, folder):
        with open(os.path.join(folder, "results.vtk")) as f:
            return f.read()

    def assert_refused(self, folder, culprit, timeout=30):
        """Bad-data ending on stdout, one line on stderr matching culprit,
        exit status 1, the earlier results.vtk untouched."""
        result = run(answers(folder), timeout=timeout)
        expected = DIALOGUE + stage("Importing data: ...") + MASKED_SUMMARY + BAD_DATA_ENDING
        self.assertEqual(mask_summary(mask_times(result.stdout)), mask_times(expected))
        lines = result.stderr_lines()
        self.assertEqual(len(lines), 1, result.stderr[:2000])
        self.assertRegex(lines[0], culprit)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(self.result_text(folder), OLD_RESULT)

    def test_tables_that_would_be_misread_are_refused(self):
        cube_faces = CUBE.tables()["surf_neumann_bc"]
        cases = [
            # name, tables, pattern of the standard-error line
            ("real edges against a count of 0",
             tables_with(SQUARE, general_of(SQUARE, e5=0)), r"^line_neumann_bc\.txt has 4 rows.*line 6 announces none"),
            ("real edges against a smaller count",
             tables_with(SQUARE, general_of(SQUARE, e5=2)), r"^line_neumann_bc\.txt has 4 rows.*announces 2 records"),
            ("real faces against a count of 0",
             tables_with(CUBE, general_of(CUBE, e6=0)), r"^surf_neumann_bc\.txt has %d rows" % len(cube_faces)),
            ("Dirichlet rows beyond the two counts",
             tables_with(SQUARE, dirichlet_bc=[[0, 0], [2, 1], [1, 0.5]]), r"^dirichlet_bc\.txt has 3 rows"),
            ("edge records in a tetrahedron mesh",
             tables_with(CUBE, general_of(CUBE, e5=1), line_neumann_bc=[[0, 1, 2.0]]),
             r"^line_neumann_bc\.txt: .*tetrahedron"),
            ("node id 1.9", tables_with(SQUARE, connectivity=[[0, 1.9, 2], [0, 2, 3]]),
             r"^connectivity\.txt line 1: node id 1\.9 .*not a whole number"),
            ("Dirichlet node 0.99", tables_with(SQUARE, dirichlet_bc=[[0.99, 0], [2, 1]]),
             r"^dirichlet_bc\.txt line 1: node id 0\.99 "),
            ("element type 5.9", tables_with(SQUARE, general_of(SQUARE, e0=5.9)),
             r"^general\.txt line 1: element type 5\.9 is not a whole number"),
            ("face count 0.5", tables_with(CUBE, general_of(CUBE, e6=0.5)),
             r"^general\.txt line 7: .* 0\.5 is not a whole number"),
            ("no Dirichlet condition at all",
             tables_with(SQUARE, general_of(SQUARE, e3=0, e4=0), dirichlet_bc=[0]), r"^general\.txt.*singular"),
            ("coordinates too far apart for a Jacobian",
             tables_with(SQUARE, coordinates=[[0, 0], [1e300, 0], [1e300, 1e300], [0, 1e300]]),
             r"^connectivity\.txt line 1: element 0: .*overflows"),
        ]
        for name, tables, culprit in cases:
            with self.subTest(name):
                self.assert_refused(self.folder_with_old_result(tables), culprit)

    def test_table_files_that_cannot_be_read_are_refused(self):
        def missing(folder):
            os.remove(os.path.join(folder, "coordinates.txt"))

        def dangling(folder):
            os.remove(os.path.join(folder, "coordinates.txt"))
            os.symlink(os.path.join(folder, "nowhere.txt"), os.path.join(folder, "coordinates.txt"))

        def fifo(folder):
            os.remove(os.path.join(folder, "connectivity.txt"))
            os.mkfifo(os.path.join(folder, "connectivity.txt"))

        def endless(folder):
            os.remove(os.path.join(folder, "material.txt"))
            os.symlink("/dev/zero", os.path.join(folder, "material.txt"))

        def blank_lines_after_a_long_line(folder):
            # Sized by its line count times its widest row this would be 16 GB.
            with open(os.path.join(folder, "material.txt"), "w") as f:
                f.write(" ".join(["1"] * 1000) + "\n" * 2_000_000)

        def proc_file(folder):
            # It claims 0 bytes; read by that size it was the placeholder and passed.
            os.remove(os.path.join(folder, "surf_neumann_bc.txt"))
            os.symlink("/proc/sys/kernel/pid_max", os.path.join(folder, "surf_neumann_bc.txt"))

        cases = [
            ("missing coordinates", missing, r"^cannot open .*/coordinates\.txt: No such file"),
            ("a /proc file holding a number as surface records", proc_file, r"^surf_neumann_bc\.txt"),
            ("dangling link as coordinates", dangling, r"^cannot open .*/coordinates\.txt: No such file"),
            ("FIFO as connectivity", fifo, r"connectivity\.txt: is a FIFO"),
            ("/dev/zero as material", endless, r"material\.txt: is a character device"),
            ("a long line, then two million blank lines", blank_lines_after_a_long_line,
             r"^material\.txt has 1 row,"),
        ]
        for name, spoil, culprit in cases:
            with self.subTest(name):
                folder = self.folder_with_old_result(SQUARE.tables())
                spoil(folder)
                self.assert_refused(folder, culprit, timeout=20)

    def test_general_table_as_a_fifo_is_a_bad_path_not_a_hang(self):
        folder = self.folder({**SQUARE.tables(), "general": None})
        os.mkfifo(os.path.join(folder, "general.txt"))
        result = run(answers(folder), timeout=20)
        self.assertEqual(result.stdout, BAD_PATH)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr.strip(), r"general\.txt is not a regular file")


class FolderAnswerTest(TempDirTest):

    def test_folder_name_with_a_blank_is_one_answer(self):
        # "trap" also holds tables: reading one word would solve it instead.
        trap = self.folder(SQUARE.tables(), "trap")
        folder = self.folder(SQUARE.tables(), "trap 2")
        for name, stdin in [("one answer per line", answers(folder)),
                            ("blanks around the line", f"  {folder}\t\n2\n5\n1\n-1\n")]:
            with self.subTest(name):
                result = run(stdin)
                self.assertEqual(mask_times(result.stdout), SQUARE_TRANSCRIPT)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(self.result_text(folder), SQUARE_VTK)
                self.assertFalse(os.path.exists(os.path.join(trap, "results.vtk")))

    def test_answers_typed_ahead_after_a_folder_word_still_work(self):
        folder = self.folder(SQUARE.tables(), "case")
        result = run(f"{folder} 2 5 1 -1\n")
        self.assertEqual(mask_times(result.stdout), SQUARE_TRANSCRIPT)
        self.assertEqual(result.returncode, 0)

    def result_text(self, folder):
        with open(os.path.join(folder, "results.vtk")) as f:
            return f.read()


class RunLimitsTest(TempDirTest):

    def test_absurd_thread_count_is_capped(self):
        mesh = linear_square(20, 20, LinearField(1.0, (1.0, 2.0)))
        folder = self.folder(mesh.tables())
        for threads in (1000, 1000000):
            with self.subTest(threads=threads):
                result = run(answers(folder, solver=4, threads=threads), timeout=120)
                self.assertIn(" TOTAL TIME: ", result.stdout)
                lines = result.stderr_lines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertRegex(lines[0], rf"^{threads} threads asked, .*: using \d+$")
                self.assertEqual(result.returncode, 0)

    def test_out_of_memory_ends_with_the_stage_and_the_need(self):
        if is_sanitized_build():
            self.skipTest("the sanitizers reserve more address space than the limit allows")
        mesh = linear_square(300, 300, LinearField(1.0, (1.0, 2.0)))
        folder = self.folder(mesh.tables())
        # The runtime libraries alone take some tens of megabytes of address
        # space: step the limit up until the run gets through.
        stages = []
        for megabytes in range(60, 600, 10):
            limit = megabytes << 20
            result = run(answers(folder), preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
            if result.returncode == 0:
                break
            with self.subTest(megabytes=megabytes):
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr_lines()
                self.assertEqual(len(lines), 1, result.stderr)
                # Stage names hold no colon, but may hold quotes ("Comptuting local K's' and f's").
                self.assertRegex(lines[0], r"^out of memory in stage '[A-Z][^:]+': ")
                self.assertTrue(result.stdout.endswith("\n"), "the transcript's last line is closed")
                self.assertNotIn(" TOTAL TIME: ", result.stdout)
                stages.append(lines[0])
        later = [line for line in stages if "'Importing data'" not in line]
        self.assertNotEqual(later, [], f"no limit ran out after the import: {stages}")
        for line in later:
            self.assertRegex(line, r"the mesh of 90601 nodes and 180000 elements needs about \d+\.\d+ GB")


class EndingsTest(TempDirTest):
    """Exit status 0 only for a trusted solve written to results.vtk; the
    element prompt may be left any way after that."""

    def test_leaving_the_element_prompt_after_a_good_solve(self):
        folder = self.folder(SQUARE.tables())
        cases = [
            # name, ids typed, stderr pattern ("" for none)
            ("-1", ["-1"], ""),
            ("end of input", [], ""),
            ("a word", ["abc"], r"'abc' is not a whole number"),
            ("3.7 is not element 3", ["3.7"], r"'3\.7' is not a whole number"),
            ("1e30 is not element 1", ["1e30"], r"'1e30' is not a whole number"),
            ("0x1 is not element 0", ["0x1"], r"'0x1' is not a whole number"),
        ]
        for name, ids, culprit in cases:
            with self.subTest(name):
                result = run(answers(folder, ids=ids))
                self.assertEqual(result.returncode, 0)
                self.assertNotIn("Element", result.stdout.split(" TOTAL TIME: ")[1])
                lines = result.stderr_lines()
                if culprit:
                    self.assertEqual(len(lines), 1, result.stderr)
                    self.assertRegex(lines[0], culprit)
                else:
                    self.assertEqual(lines, [])

    def test_suspicious_input_is_solved_with_a_warning(self):
        doubled = copy.deepcopy(SQUARE)
        doubled.connectivity = SQUARE.connectivity + [[2, 0, 1]]
        inner = linear_square(2, 2, LinearField(1.0, (1.0, 2.0)))
        inner.line_neumann = inner.line_neumann + [[0, 4, 0.0]]  # the diagonal of the first cell
        twice = copy.deepcopy(SQUARE)
        twice.line_neumann = SQUARE.line_neumann + [[1, 0, -0.5]]
        cases = [
            ("element listed twice", doubled.tables(), r"^warning: connectivity\.txt line 3: element 2 has the same "
                                                       r"nodes as element 0"),
            ("edge record inside the mesh", inner.tables(), r"^warning: line_neumann_bc\.txt line %d: nodes 0 4 are an "
                                                            r"inner edge" % len(inner.line_neumann)),
            ("edge record listed twice", twice.tables(), r"^warning: line_neumann_bc\.txt line 5: nodes 1 0 repeat "
                                                         r"the edge of line 1;"),
        ]
        for name, tables, culprit in cases:
            with self.subTest(name):
                folder = self.folder(tables)
                result = run(answers(folder))
                self.assertIn(" TOTAL TIME: ", result.stdout)
                lines = result.stderr_lines()
                self.assertGreaterEqual(len(lines), 1, result.stderr)
                self.assertRegex(lines[0], culprit)
                self.assertTrue(os.path.exists(os.path.join(folder, "results.vtk")))


def as_declared(values, kind):
    """The numbers as a reader of the file's declared type holds them."""
    import numpy
    with numpy.errstate(over="ignore"):
        return [float(v) for v in numpy.array(values, dtype=numpy.float64).astype(numpy.dtype(kind))]


class ResultPrecisionTest(TempDirTest):
    """Where 6 significant digits would misplace the points or overflow a
    float, results.vtk declares that section double and writes the numbers
    exactly; elsewhere the file stays as it always was."""

    def test_points_and_values_read_back_as_computed(self):
        field = LinearField(1.0, (1.0, 2.0))
        every_side = ("left", "bottom", "right", "top")
        plain = linear_square(4, 4, field, every_side)

        def moved(mesh, transform):
            return Mesh([transform(x, y) for x, y in mesh.coordinates], mesh.connectivity, mesh.dirichlet,
                        mesh.line_neumann, material=mesh.material, source=mesh.source)

        cases = [
            # name, mesh, declared types of the points and the values
            ("map coordinates: 6 digits would merge every point",
             moved(plain, lambda x, y: [4.5e6 + x, 5.3e6 + y]), ("double", "float")),
            ("a strip at x = 100 with elements of 5e-4",
             moved(plain, lambda x, y: [100 + 5e-4 * x, 5e-4 * y]), ("double", "float")),
            ("values beyond float's range", linear_square(4, 4, LinearField(1e39, (1e39, 2e39)), every_side),
             ("float", "double")),
            ("an ordinary mesh", plain, ("float", "float")),
        ]
        for name, mesh, types in cases:
            with self.subTest(name):
                folder = self.folder(mesh.tables())
                result = run(answers(folder))
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                vtk = read_vtk(os.path.join(folder, "results.vtk"))
                self.assertEqual((vtk.point_type, vtk.value_type), types)
                points = [as_declared(p[:2], vtk.point_type) for p in vtk.points]
                self.assertEqual(len({tuple(p) for p in points}), len(mesh.coordinates), "points merged")
                if vtk.point_type == "double":
                    self.assertEqual(points, [list(map(float, p)) for p in mesh.coordinates])
                values = as_declared(vtk.values, vtk.value_type)
                self.assertTrue(all(math.isfinite(v) for v in values), values)
                if vtk.value_type == "double":
                    exact = [LinearField(1e39, (1e39, 2e39))(p) for p in mesh.coordinates]
                    for got, want in zip(values, exact):
                        self.assertAlmostEqual(got / want, 1.0, places=9)


class ExportLeftoversTest(TempDirTest):

    def test_leftovers_of_killed_exports_are_removed_and_live_ones_kept(self):
        # A running export holds a lock on its temporary file; its process id
        # says nothing (another container sharing the folder has its own), so
        # the id of this very process must not save an unheld file, nor the id
        # of a finished one doom a held file.
        folder = self.folder(SQUARE.tables())
        finished = subprocess.Popen(["true"])
        finished.wait()
        paths = {}
        for kind, pid in [("stale", os.getpid()), ("held", finished.pid)]:
            paths[kind] = os.path.join(folder, f".results.vtk.{pid}.{kind[:2]}12Cd")
            with open(paths[kind], "w") as f:
                f.write("half a result")
        with open(paths["held"]) as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            result = run(answers(folder))
            self.assertEqual(result.returncode, 0)
            self.assertTrue(os.path.exists(paths["held"]), "a running export's file was removed")
        self.assertFalse(os.path.exists(paths["stale"]), "a killed export's file stays behind")

    def test_export_killed_midway_leaves_a_file_the_next_run_removes(self):
        mesh = linear_square(400, 400, LinearField(1.0, (1.0, 2.0)))
        folder = self.folder(mesh.tables())
        proc = subprocess.Popen([executable()], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        proc.stdin.write(answers(folder, ids=[]).encode())
        proc.stdin.flush()
        # The export begins right after the solution reaches the nodes; kill
        # the run as soon as its temporary file appears.
        for line in iter(proc.stdout.readline, b""):
            if line.startswith(b"Transfering solution"):
                break
        seen = False
        deadline = time.monotonic() + 10
        while not seen and time.monotonic() < deadline:
            seen = any(n.startswith(".results.vtk.") for n in os.listdir(folder))
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        proc.stdin.close()
        proc.stdout.close()
        if not seen or os.path.exists(os.path.join(folder, "results.vtk")):
            self.skipTest("the export finished before it could be interrupted")
        result = run(answers(folder), timeout=120)
        self.assertEqual(result.returncode, 0)
        self.assertEqual([n for n in os.listdir(folder) if n.startswith(".results")], [])

    def test_read_only_result_keeps_its_mode(self):
        folder = self.folder(SQUARE.tables())
        path = os.path.join(folder, "results.vtk")
        with open(path, "w") as f:
            f.write(OLD_RESULT)
        os.chmod(path, 0o444)
        result = run(answers(folder))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o444)
        with open(path) as f:
            self.assertEqual(f.read(), SQUARE_VTK)


    def test_only_permission_bits_are_carried_over(self):
        folder = self.folder(SQUARE.tables())
        path = os.path.join(folder, "results.vtk")
        with open(path, "w") as f:
            f.write(OLD_RESULT)
        os.chmod(path, 0o6755 | stat.S_ISVTX)
        result = run(answers(folder))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o755)

    def test_result_this_user_may_not_write_is_not_replaced(self):
        # Only root can make a file someone else owns; the run then drops to
        # user nobody, who may write the folder but not the old result.
        if os.geteuid() != 0:
            self.skipTest("needs root to hand the old result to another user")
        os.chmod(self.tmp, 0o755)
        if not reachable_by_others(executable()) or not reachable_by_others(self.tmp):
            self.skipTest("the build or the scratch folder is not reachable by user nobody")
        folder = self.folder(SQUARE.tables())
        os.chmod(folder, 0o777)
        path = os.path.join(folder, "results.vtk")
        with open(path, "w") as f:
            f.write(OLD_RESULT)
        os.chmod(path, 0o644)
        result = run(answers(folder), preexec_fn=as_nobody)
        self.assertEqual(mask_times(result.stdout), SQUARE_TRANSCRIPT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr_lines(), ["cannot write %s: Permission denied" % path])
        self.assertEqual(self.result_text(folder), OLD_RESULT)
        self.assertEqual(sorted(os.listdir(folder)), sorted([n + ".txt" for n in SQUARE.tables()] + ["results.vtk"]))

    def result_text(self, folder):
        with open(os.path.join(folder, "results.vtk")) as f:
            return f.read()

if __name__ == "__main__":
    unittest.main()
