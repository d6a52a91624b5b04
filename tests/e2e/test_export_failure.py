"""A result file that cannot be written or put in place: the export stage
still reports DONE, standard error names the path, an earlier results.vtk
is left exactly as it was, and no temporary file stays behind. The tests
run as root, so failures are made without file permissions: a directory in
the way, a file size limit, an immutable old file."""

import os
import resource
import signal
import subprocess
import unittest

from poisson_io import answers
from poisson_run import SQUARE, SQUARE_TRANSCRIPT, SQUARE_VTK, TempDirTest, mask_times, run

OLD_RESULT = "# vtk DataFile Version 1.0\nan earlier result that must survive\n"
INPUT_FILES = {name + ".txt" for name in SQUARE.tables()}


def small_file_limit():
    """In the child: files may not grow past 100 bytes (the result file of
    SQUARE is larger), and exceeding the limit fails the write instead of
    killing the process."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))


def tree(path):
    """Every file below path with its content, for before/after comparison."""
    found = {}
    for root, _, files in os.walk(path):
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                found[os.path.relpath(os.path.join(root, name), path)] = f.read()
    return found


class ExportFailureTest(TempDirTest):

    def assert_export_failed(self, folder, result):
        # Standard output is that of a good run: the export reports DONE.
        self.assertEqual(mask_times(result.stdout), SQUARE_TRANSCRIPT)
        self.assertEqual(result.returncode, 1)
        lines = result.stderr_lines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn(os.path.join(folder, "results.vtk"), lines[0])
        self.assertEqual(set(os.listdir(folder)), INPUT_FILES | {"results.vtk"},
                         "temporary files left behind")

    def test_results_path_is_a_non_empty_directory(self):
        folder = self.folder(SQUARE.tables())
        os.makedirs(os.path.join(folder, "results.vtk", "sub"))
        with open(os.path.join(folder, "results.vtk", "sub", "keep.txt"), "w") as f:
            f.write("keep me\n")
        before = tree(os.path.join(folder, "results.vtk"))
        result = run(answers(folder))
        self.assert_export_failed(folder, result)
        self.assertTrue(os.path.isdir(os.path.join(folder, "results.vtk")))
        self.assertEqual(tree(os.path.join(folder, "results.vtk")), before)

    def test_write_failure_keeps_the_old_result(self):
        folder = self.folder(SQUARE.tables())
        with open(os.path.join(folder, "results.vtk"), "w") as f:
            f.write(OLD_RESULT)
        result = run(answers(folder), preexec_fn=small_file_limit)
        self.assert_export_failed(folder, result)
        with open(os.path.join(folder, "results.vtk")) as f:
            self.assertEqual(f.read(), OLD_RESULT)

    def test_old_result_that_cannot_be_replaced_survives(self):
        folder = self.folder(SQUARE.tables())
        old = os.path.join(folder, "results.vtk")
        with open(old, "w") as f:
            f.write(OLD_RESULT)
        if subprocess.run(["chattr", "+i", old], capture_output=True).returncode != 0:
            self.skipTest("cannot make a file immutable here")
        self.addCleanup(subprocess.run, ["chattr", "-i", old], capture_output=True)
        result = run(answers(folder))
        self.assert_export_failed(folder, result)
        with open(old) as f:
            self.assertEqual(f.read(), OLD_RESULT)

    def test_a_good_run_replaces_the_old_result(self):
        folder = self.folder(SQUARE.tables())
        with open(os.path.join(folder, "results.vtk"), "w") as f:
            f.write(OLD_RESULT * 50)   # longer than the new file: nothing of it may remain
        result = run(answers(folder))
        self.assertEqual(result.stderr, "")
        with open(os.path.join(folder, "results.vtk")) as f:
            self.assertEqual(f.read(), SQUARE_VTK)
        self.assertEqual(set(os.listdir(folder)),
                         INPUT_FILES | {"results.vtk", "solution.txt", "results.h5", "results.xdmf", "results.stamp"})


if __name__ == "__main__":
    unittest.main()
