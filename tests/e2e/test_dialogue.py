"""The console dialogue end to end: the whole transcript of a small 2D run byte
for byte, the ways answers may be typed, the bad-path ending, and runs that
end because an answer is missing or not a number."""

import os
import subprocess
import unittest

from poisson_run import (BAD_PATH, BANNER, FOLDER_PROMPT, METHOD_PROMPT, SOLVER_PROMPT,
                         SQUARE, SQUARE_TRANSCRIPT, SQUARE_VTK, THREADS_PROMPT, TempDirTest,
                         executable, mask_times, run)
from poisson_io import answers, read_vtk

class TranscriptTest(TempDirTest):

    def test_answer_layouts_give_the_same_transcript(self):
        cases = [
            # name, stdin given the folder path, run from the temp dir?
            ("one answer per line", lambda f: answers(f), False),
            ("typed ahead on one line", lambda f: f"{f} 2 5 1 -1\n", False),
            ("tabs and blank lines", lambda f: f"\n\t{f}\n\n 2\t5\n1\n\n-1", False),
            ("trailing slash", lambda f: answers(f + "/"), False),
            ("relative folder", lambda f: answers("case"), True),
        ]
        for name, stdin, relative in cases:
            with self.subTest(name):
                folder = self.folder(SQUARE.tables(), "case")
                vtk = os.path.join(folder, "results.vtk")
                if os.path.exists(vtk):
                    os.remove(vtk)
                result = run(stdin(folder), cwd=self.tmp if relative else None)
                self.assertEqual(mask_times(result.stdout), SQUARE_TRANSCRIPT)
                self.assertEqual(result.stderr, "")
                self.assertEqual(result.returncode, 0)
                with open(vtk) as f:
                    self.assertEqual(f.read(), SQUARE_VTK)

    def test_result_file_is_parsable_and_reproduces_the_field(self):
        folder = self.folder(SQUARE.tables())
        run(answers(folder))
        vtk = read_vtk(os.path.join(folder, "results.vtk"))
        self.assertEqual(vtk.points, [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]])
        self.assertEqual(vtk.cells, [[3, 0, 1, 2], [3, 0, 2, 3]])
        self.assertEqual(vtk.types, [5, 5])
        self.assertEqual(vtk.values, [0, 0.5, 1, 0.5])


class BadPathTest(TempDirTest):

    def test_bad_path_ends_before_the_method_prompt(self):
        def no_general(tmp):
            return self.folder({**SQUARE.tables(), "general": None}, "no_general")

        def names_a_file(tmp):
            folder = self.folder(SQUARE.tables(), "plain")
            return os.path.join(folder, "general.txt")

        def general_is_directory(tmp):
            folder = self.folder({**SQUARE.tables(), "general": None}, "dir_general")
            os.makedirs(os.path.join(folder, "general.txt", "inner"))
            return folder

        cases = [
            ("folder does not exist", lambda tmp: os.path.join(tmp, "missing")),
            ("folder without general.txt", no_general),
            ("path names a file", names_a_file),
            ("general.txt is a directory", general_is_directory),
        ]
        for name, make in cases:
            with self.subTest(name):
                folder = make(self.tmp)
                # The later answers are there: the program must not read them.
                result = run(answers(folder))
                self.assertEqual(result.stdout, BAD_PATH)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr_lines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn("general.txt", lines[0])
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "plain", "results.vtk")))


    def test_a_missing_folder_is_named_as_typed(self):
        # A name with blanks is the folder's whole name; a folder word
        # followed by numbers is answers typed ahead on one line.
        cases = [
            ("a name with blanks", "no such folder", "no such folder/general.txt"),
            ("a name with blanks and digits", "run 2 of 3 b", "run 2 of 3 b/general.txt"),
            ("answers typed ahead", "missing 2 5 0", "missing/general.txt"),
        ]
        for name, typed, named in cases:
            with self.subTest(name):
                result = run(typed + "\n2\n5\n0\n-1\n", cwd=self.tmp)
                self.assertEqual(result.stdout, BAD_PATH)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr_lines(), ["cannot open %s: No such file or directory" % named])


class UnansweredQuestionTest(TempDirTest):
    """A missing or unreadable answer ends the run at that prompt: one line
    on standard error, exit status 1, nothing solved."""

    def test_missing_and_non_numeric_answers(self):
        folder = self.folder(SQUARE.tables())
        upto_method = BANNER + FOLDER_PROMPT + METHOD_PROMPT
        upto_solver = upto_method + SOLVER_PROMPT
        upto_threads = upto_solver + THREADS_PROMPT
        cases = [
            # name, stdin, standard output up to where the run stops, word on stderr
            ("no input at all", "", BANNER + FOLDER_PROMPT, "folder"),
            ("blank lines only", "\n \n\t\n", BANNER + FOLDER_PROMPT, "folder"),
            ("no method", f"{folder}\n", upto_method, "method"),
            ("no solver", f"{folder}\n2\n", upto_solver, "solver"),
            ("no thread count", f"{folder}\n2\n5\n", upto_threads, "thread"),
            ("method is a word", f"{folder}\nrow\n5\n1\n-1\n", upto_method, "method"),
            ("solver is a word", f"{folder}\n2\nLDLT\n1\n-1\n", upto_solver, "solver"),
            ("thread count is a word", f"{folder}\n2\n5\nall\n-1\n", upto_threads, "thread"),
            ("method out of int range", f"{folder}\n99999999999999999999\n5\n1\n-1\n",
             upto_method, "method"),
            ("method with a fraction", f"{folder}\n2.5\n5\n1\n-1\n", upto_method, "method"),
            ("solver in hexadecimal", f"{folder}\n2\n0x5\n1\n-1\n", upto_solver, "solver"),
        ]
        for name, stdin, stdout, word in cases:
            with self.subTest(name):
                result = run(stdin)
                self.assertEqual(result.stdout, stdout)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr_lines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(word, lines[0])
                self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))


if __name__ == "__main__":
    unittest.main()


class CommandLineTest(TempDirTest):

    def test_help_explains_the_questions_and_does_not_prompt(self):
        for flag in ("--help", "-h"):
            with self.subTest(flag):
                result = subprocess.run([executable(), flag], input="", capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 0)
                self.assertNotIn(FOLDER_PROMPT, result.stdout)
                self.assertIn("usage: poisson", result.stdout)
                self.assertIn("| poisson", result.stdout)  # how to pipe the answers
                self.assertEqual(result.stderr, "")

    def test_other_arguments_are_named_and_the_dialogue_runs(self):
        folder = self.folder(SQUARE.tables())
        result = subprocess.run([executable(), folder], input=answers(folder), capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(mask_times(result.stdout), SQUARE_TRANSCRIPT)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(len(result.stderr.splitlines()), 1)
        self.assertIn(f"ignoring '{folder}'", result.stderr)
        self.assertIn("standard input", result.stderr)
