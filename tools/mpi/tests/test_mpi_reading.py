"""poisson-mpi reading its input in slices: every rank reads its own byte
range of each table, and the ranks together must give the console
program's verdict, reason for reason, whichever rank holds the fault and
wherever the byte ranges split the lines."""
import os
import shutil
import tempfile
import unittest

from poisson_io import read_vtk, run_folder, solve, table_text, write_folder
from test_mpi import EXE, run_mpi, square, square_tables


def line_start_at(data, offset):
    """Where a rank's byte range starts: the first line start at or after offset."""
    if offset <= 0:
        return 0
    if offset >= len(data):
        return len(data)
    feed = data.find(b"\n", offset - 1)
    return len(data) if feed < 0 else feed + 1


def rank_of_line(data, line, ranks):
    """The rank that reads 1-based line `line` of data."""
    starts = [line_start_at(data, len(data) * r // ranks) for r in range(ranks)]
    at = 0
    for _ in range(line - 1):
        at = data.index(b"\n", at) + 1
    return max(r for r in range(ranks) if starts[r] <= at)


def lines_of(folder, table):
    with open(os.path.join(folder, table + ".txt"), "rb") as f:
        return f.read().split(b"\n")[:-1]


def rewrite(folder, table, lines, ending=b"\n"):
    with open(os.path.join(folder, table + ".txt"), "wb") as f:
        f.write(b"".join(line + ending for line in lines))


class reading_case(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="poisson-mpi-reading-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def square(self, name, n=8):
        folder = os.path.join(self.work, name)
        square(folder, n)
        return folder

    def console_reason(self, folder):
        console = run_folder(EXE, folder, timeout=60)
        self.assertEqual(console.returncode, 1, console.stderr)
        return console.stderr.strip()

    def assert_refused_alike(self, folder, reason, ranks):
        """Exit status 1, the console program's reason once, first, from rank 0."""
        result = run_mpi(folder, ranks)
        self.assertEqual(result.returncode, 1, result.stderr)
        # mpirun appends its own note on the non-zero exit.
        self.assertTrue(result.stderr.startswith(reason + "\n"), result.stderr)
        self.assertEqual(result.stderr.count(reason), 1, result.stderr)
        self.assertIn("Please check input data..", result.stdout)


class fault_in_one_rank(reading_case):
    def test_first_and_last_rank_fault_end_every_rank_with_the_console_reason(self):
        ranks = 3
        # A bad word on line 2 (first rank) and a short last row (last rank):
        # the earlier fault wins. Alone, the short last row is the reason.
        for name, word_line in [("first", 2), ("last", None)]:
            with self.subTest(fault=name):
                folder = self.square(name)
                rows = lines_of(folder, "coordinates")
                rows[-1] = rows[-1].split()[0]
                if word_line:
                    rows[word_line - 1] = b"0.5 1.5x"
                rewrite(folder, "coordinates", rows)
                data = b"".join(line + b"\n" for line in rows)
                line = word_line or len(rows)
                self.assertEqual(rank_of_line(data, line, ranks), 0 if word_line else ranks - 1)
                reason = self.console_reason(folder)
                self.assertIn("coordinates.txt: line %d: " % line, reason)
                self.assert_refused_alike(folder, reason, ranks)


class crlf_split(reading_case):
    def test_ranges_split_inside_crlf_lines_read_as_the_console_program_reads(self):
        folder = self.square("crlf", 10)
        expected = solve(EXE, folder, timeout=60).values
        os.remove(os.path.join(folder, "results.vtk"))
        # Pad line 1 until the middle of the file falls between a '\r' and
        # its '\n' (coordinates) or just before the '\r' (connectivity).
        for table, before, at in [("coordinates", b"\r", b"\n"), ("connectivity", None, b"\r")]:
            rows = lines_of(folder, table)
            for pad in range(400):
                data = b"\xef\xbb\xbf" + b"".join(line + (b" " * pad if i == 0 else b"") + b"\r\n"
                                                  for i, line in enumerate(rows))
                middle = len(data) // 2
                if data[middle:middle + 1] == at and (before is None or data[middle - 1:middle] == before):
                    break
            else:
                self.fail("no padding puts the split where wanted in " + table)
            with open(os.path.join(folder, table + ".txt"), "wb") as f:
                f.write(data)
        for ranks in (2, 3):
            with self.subTest(ranks=ranks):
                result = run_mpi(folder, ranks)
                self.assertEqual(result.returncode, 0, result.stderr)
                got = read_vtk(os.path.join(folder, "results.vtk")).values
                self.assertEqual(len(got), len(expected))
                scale = max(abs(v) for v in expected)
                self.assertLessEqual(max(abs(a - b) for a, b in zip(got, expected)), 2e-6 * scale)
                os.remove(os.path.join(folder, "results.vtk"))


def at_split(rows, ranks, line):
    """rows with an empty line that ends rank 0's range (line=None), or with
    `line` starting rank 1's, at `ranks` ranks; line 1 is padded with blanks
    to move the split."""
    for pad in range(200):
        padded = [rows[0] + b" " * pad] + rows[1:]
        for at in range(1, len(rows)):
            candidate = padded[:at] + [line or b""] + padded[at:]
            data = b"".join(r + b"\n" for r in candidate)
            lines_before_rank_1 = data[:line_start_at(data, len(data) // ranks)].count(b"\n")
            if lines_before_rank_1 == (at + 1 if line is None else at):
                return candidate
    raise AssertionError("no place found")


def edit(table, change):
    def make(folder):
        rows = lines_of(folder, table)
        rewrite(folder, table, change(rows))
    return make


def replace_line(number, text):
    def change(rows):
        rows[number - 1] = text
        return rows
    return change


def cr_line_ends(table):
    return lambda folder: rewrite(folder, table, lines_of(folder, table), b"\r")


def linked(table, target):
    def make(folder):
        os.remove(os.path.join(folder, table + ".txt"))
        os.symlink(target, os.path.join(folder, table + ".txt"))
    return make


def write_tables(**tables):
    return lambda folder: write_folder(folder, tables)


def general_entry(entry, value):
    def make(folder):
        rows = lines_of(folder, "general")
        rows[entry] = str(value).encode()
        rewrite(folder, "general", rows)
    return make


class refusals(reading_case):
    def test_reasons_agree_with_the_console_program_at_one_two_and_three_ranks(self):
        cases = [
            # name, how the 8x8 square is spoilt
            ("blank line ending rank 0's range", edit("coordinates", lambda r: at_split(r, 2, None))),
            ("longer row starting rank 1's range", edit("coordinates", lambda r: at_split(r, 2, b"0.5 0.5 0.5"))),
            ("blank first line", edit("material", lambda r: [b""] + r)),
            ("blank lines, then a bad word", edit("source", lambda r: r[:20] + [b"", b" "] + r[20:-1] + [b"2..0"])),
            ("value too large", edit("coordinates", replace_line(40, b"1e999 0"))),
            ("node ids out of range in two ranges",
             edit("connectivity", lambda r: replace_line(5, b"0 1 64")(replace_line(len(r), b"0 1 99")(r)))),
            ("Dirichlet node id not whole", edit("dirichlet_bc", replace_line(7, b"42.5 1"))),
            ("missing coordinates", write_tables(coordinates=None)),
            ("empty material", write_tables(material="")),
            ("edge records against a count of 0", general_entry(5, 0)),
            ("material D s: a column too many", edit("material", lambda r: [line + b" 9" for line in r])),
            ("Dirichlet node, value and more", edit("dirichlet_bc", lambda r: [line + b" 7" for line in r])),
            ("lines ended by CR alone", cr_line_ends("coordinates")),
            ("a /proc file claiming 0 bytes as surface records", linked("surf_neumann_bc", "/proc/sys/kernel/pid_max")),
            ("surface records in a triangle mesh", general_entry(6, 1)),
        ]
        for name, spoil in cases:
            folder = self.square("case")
            spoil(folder)
            reason = self.console_reason(folder)
            for ranks in (1, 2, 3):
                with self.subTest(case=name, ranks=ranks):
                    self.assert_refused_alike(folder, reason, ranks)
            shutil.rmtree(folder)


class warnings(reading_case):
    def test_diffusivity_warning_counts_over_every_rank(self):
        folder = self.square("warn")
        rows = lines_of(folder, "material")
        # Zero, not negative: the solve must still succeed.
        for row, value in [(len(rows) // 2, b"0"), (-3, b"0.0"), (-1, b"-0")]:
            rows[row] = value
        rewrite(folder, "material", rows)
        console = run_folder(EXE, folder, timeout=60)
        self.assertEqual(console.returncode, 0, console.stderr)
        warning = console.stderr_lines()[0]
        self.assertIn("(3 elements with zero or negative diffusivity in all)", warning)
        for ranks in (1, 3):
            with self.subTest(ranks=ranks):
                result = run_mpi(folder, ranks)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.count(warning), 1, result.stderr)

    def test_boundary_records_off_the_boundary_or_listed_twice_are_warned_as_the_console_warns(self):
        # On the 8 x 8 square: (27, 36) and (50, 59) are inner diagonals
        # (two triangles each), (0, 63) no edge at all; records near the
        # end of a table and of the node numbering land on the last ranks.
        n = 8
        tables = square_tables(n)
        right = [[n - 1 + n * j, n - 1 + n * (j + 1)] for j in range(n - 1)]
        cases = {
            "Neumann": {"line_neumann_bc": tables["line_neumann_bc"] + [[27, 36, 1.0], [63, 55, 2.0], [0, 63, 0.5]]},
            "convection": {"line_robin_bc": [e + [2.0, 0.5] for e in right] + [[50, 59, 1.0, 0.0], right[-1] + [2.0, 0.5]]},
            "radiation": {"line_radiation_bc": [e + [0.5, 1.0] for e in right] + [[0, 63, 0.5, 1.0], [59, 50, 0.5, 1.0],
                                                                                 right[0][::-1] + [0.5, 1.0]],
                          "temperature_unit": [[0.0]]},
        }
        for name, extra in cases.items():
            with self.subTest(name):
                folder = os.path.join(self.work, name)
                t = dict(tables, **extra)
                g = t["general"][:7] + [len(t.get("line_robin_bc", ())), 0]
                if "line_radiation_bc" in t:
                    g += [len(t["line_radiation_bc"]), 0]
                t["general"] = g
                g[5] = len(t["line_neumann_bc"])
                write_folder(folder, t)
                console = run_folder(EXE, folder, timeout=60)
                self.assertEqual(console.returncode, 0, console.stderr)
                expected = [line for line in console.stderr_lines() if "_bc.txt line" in line]
                self.assertEqual(len(expected), 2, console.stderr)  # one off the boundary, one repeated
                for ranks in (1, 3):
                    result = run_mpi(folder, ranks)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    got = [line for line in result.stderr.splitlines() if "_bc.txt line" in line]
                    self.assertEqual(got, expected, "%d ranks" % ranks)


if __name__ == "__main__":
    unittest.main()
