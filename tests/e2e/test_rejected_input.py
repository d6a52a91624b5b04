"""Input the program must refuse before building anything: tables that do not
fit together, tables the later stages could not process, and files outside
the text format. Each ends with the bad-data ending on standard output, one
line on standard error naming the culprit, exit status 1 and no result file.
Also the harmless variations of the text format that must be accepted."""

import os
import re
import unittest

from poisson_io import answers, table_text
from poisson_run import (BAD_DATA_ENDING, DIALOGUE, MASKED_SUMMARY, SQUARE, SQUARE_TRANSCRIPT,
                         SQUARE_VTK, LinearField, TempDirTest, bad_data_transcript,
                         linear_cube, mask_summary, mask_times, run, stage)

CUBE = linear_cube(1, LinearField(1.0, (1.0, 2.0, 3.0)))


def with_general(mesh, **entries):
    """The mesh's tables with some general.txt entries replaced (e1=..., e5=...)."""
    tables = mesh.tables()
    general = list(tables["general"])
    for key, value in entries.items():
        general[int(key[1:])] = value
    tables["general"] = general
    return tables


def replace(mesh, **tables):
    return {**mesh.tables(), **tables}


def convection(mesh, line=(), surf=(), counts=None):
    """The mesh's tables with convection records (rows, or the file's text as
    a string) and general.txt's lines 8-9 (default: the record counts)."""
    tables = mesh.tables()
    count = lambda records: 1 if isinstance(records, str) else len(records)
    tables["general"] = list(tables["general"]) + list(counts or (count(line), count(surf)))
    tables["line_robin_bc"] = line if isinstance(line, str) else list(line) or [0]
    tables["surf_robin_bc"] = surf if isinstance(surf, str) else list(surf) or [0]
    return tables


def counts_of(general):
    """The summary numbers the program prints for a general table."""
    g = [int(v) for v in general]
    return g[1], g[2], g[0], int(general[3] + general[4]), g[5] + g[6], sum(g[7:9])


class RejectedTablesTest(TempDirTest):

    def assert_rejected(self, tables, culprits):
        folder = self.folder(tables)
        result = run(answers(folder), timeout=60)
        self.assertEqual(mask_times(result.stdout), mask_times(bad_data_transcript(counts_of(tables["general"]))))
        self.assertEqual(result.returncode, 1)
        lines = result.stderr_lines()
        self.assertEqual(len(lines), 1, result.stderr)
        for pattern in culprits:
            self.assertRegex(lines[0], pattern)
        self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))

    def test_tables_that_do_not_fit_together_or_cannot_be_processed(self):
        square = SQUARE.tables()
        cube = CUBE.tables()
        mixed = [list(CUBE.connectivity[0])] + [[t[0], t[2], t[1], t[3]] for t in CUBE.connectivity[1:2]] \
            + [list(t) for t in CUBE.connectivity[2:]]
        face = " ".join(str(v) for v in CUBE.surf_neumann[0][:3])
        flat_cube_coordinates = [[x, y, 0.0 if k == 7 else z] for k, (x, y, z) in enumerate(CUBE.coordinates)]
        cases = [
            # name, tables, patterns the standard-error line must match
            ("fewer coordinate rows than nodes",
             replace(SQUARE, coordinates=SQUARE.coordinates[:3]), [r"coordinates\.txt"]),
            ("dirichlet rows do not add up",
             with_general(SQUARE, e3=2), [r"dirichlet_bc\.txt"]),
            ("material rows do not match elements",
             replace(SQUARE, material=[1]), [r"material\.txt"]),
            ("source rows do not match elements",
             replace(SQUARE, source=[0, 0, 0]), [r"source\.txt"]),
            ("line table of one row against count 0, first value not 0",
             {**with_general(SQUARE, e5=0), "line_neumann_bc": [7]}, [r"line_neumann_bc\.txt"]),
            ("fractional node count", with_general(SQUARE, e1=4.5), [r"coordinates\.txt|general\.txt"]),
            ("element type 7", with_general(SQUARE, e0=7), [r"general\.txt", r"\b7\b"]),
            ("negative line record count", with_general(SQUARE, e5=-1),
             [r"general\.txt", r"-1\b"]),
            ("negative surface record count", {**with_general(CUBE, e6=-2), "surf_neumann_bc": [0]},
             [r"general\.txt", r"-2\b"]),
            ("three coordinate columns in 2D",
             replace(SQUARE, coordinates=[[x, y, 0] for x, y in SQUARE.coordinates]), [r"coordinates\.txt"]),
            ("two coordinate columns in 3D",
             replace(CUBE, coordinates=[[x, y] for x, y, z in CUBE.coordinates]), [r"coordinates\.txt"]),
            ("four connectivity columns in 2D",
             replace(SQUARE, connectivity=[[0, 1, 2, 3], [0, 2, 3, 1]]), [r"connectivity\.txt"]),
            ("three connectivity columns in 3D",
             replace(CUBE, connectivity=[t[:3] for t in CUBE.connectivity]), [r"connectivity\.txt"]),
            ("connectivity node id = node count",
             replace(SQUARE, connectivity=[[0, 1, 2], [0, 2, 4]]), [r"connectivity\.txt", r"\b4\b"]),
            ("connectivity node id -1",
             replace(SQUARE, connectivity=[[0, 1, 2], [-1, 2, 3]]), [r"connectivity\.txt", r"-1\b"]),
            ("dirichlet node id out of range",
             replace(SQUARE, dirichlet_bc=[[0, 0], [9, 1]]), [r"dirichlet_bc\.txt", r"\b9\b"]),
            ("dirichlet table of one column",
             replace(SQUARE, dirichlet_bc=[[0], [2]]), [r"dirichlet_bc\.txt"]),
            ("line neumann node id out of range",
             replace(SQUARE, line_neumann_bc=[[0, 1, -0.5], [1, 2, 0.5], [2, 30, 0.5], [3, 0, -0.5]]),
             [r"line_neumann_bc\.txt", r"\b30\b"]),
            ("line neumann table of two columns",
             replace(SQUARE, line_neumann_bc=[[0, 1], [1, 2], [2, 3], [3, 0]]), [r"line_neumann_bc\.txt"]),
            # A value past the columns a table has would be dropped unread.
            ("material D s", replace(SQUARE, material=[[1, 9], [1, 9]]),
             [r"^material\.txt line 1: 2 columns, but 1 expected"]),
            ("source with a second column", replace(SQUARE, source=[[0, 5], [0, 5]]),
             [r"^source\.txt line 1: 2 columns, but 1 expected"]),
            ("dirichlet node, value and more", replace(SQUARE, dirichlet_bc=[[0, 0, 7], [2, 1, 7]]),
             [r"^dirichlet_bc\.txt line 1: 3 columns, but 2 expected"]),
            ("line neumann record with a fourth column",
             replace(SQUARE, line_neumann_bc=[r + [1] for r in SQUARE.tables()["line_neumann_bc"]]),
             [r"^line_neumann_bc\.txt line 1: 4 columns, but 3 expected"]),
            ("surface neumann record with a fifth column",
             replace(CUBE, surf_neumann_bc=[list(r) + [1] for r in CUBE.surf_neumann]),
             [r"^surf_neumann_bc\.txt line 1: 5 columns, but 4 expected"]),
            ("surface neumann node id out of range",
             replace(CUBE, surf_neumann_bc=[list(r[:2]) + [80, r[3]] for r in CUBE.surf_neumann]),
             [r"surf_neumann_bc\.txt", r"\b80\b"]),
            ("surface records in 2D",
             {**with_general(SQUARE, e6=1), "surf_neumann_bc": [[0, 1, 2, 1.0]]},
             [r"general\.txt|surf_neumann_bc\.txt"]),
            # Rule 6 lets a line table pass whose first value is 0; the count
            # then asks for more rows than it has.
            ("line record count above the table's rows",
             with_general(SQUARE, e5=5), [r"line_neumann_bc\.txt|general\.txt"]),
            ("surface record count above the table's rows",
             replace(CUBE, general=with_general(CUBE, e6=len(CUBE.surf_neumann) + 3)["general"],
                     surf_neumann_bc=[[0, *r[1:]] for r in CUBE.surf_neumann]),
             [r"surf_neumann_bc\.txt|general\.txt"]),
            # Nothing determines such a node: the system would be singular.
            ("node in no element and without a Dirichlet value",
             replace(SQUARE, coordinates=SQUARE.coordinates + [[5, 5]],
                     general=with_general(SQUARE, e1=5)["general"]), [r"\b4\b"]),
            ("mesh part without a Dirichlet node",
             replace(SQUARE, coordinates=SQUARE.coordinates + [[5, 5], [6, 5], [5, 6]],
                     connectivity=SQUARE.connectivity + [[4, 5, 6]],
                     material=[1, 1, 1], source=[0, 0, 0],
                     general=with_general(SQUARE, e1=7, e2=3)["general"]), [r"\b[456]\b"]),
            ("collinear triangle",
             replace(SQUARE, coordinates=[[0, 0], [1, 0], [1, 1], [2, 2]]), [r"connectivity\.txt", r"\b1\b"]),
            ("triangle with a repeated node",
             replace(SQUARE, connectivity=[[0, 1, 2], [0, 2, 2]]), [r"connectivity\.txt", r"\b1\b"]),
            ("flat tetrahedron",
             replace(CUBE, coordinates=flat_cube_coordinates), [r"connectivity\.txt"]),
            ("triangle orientations mixed",
             replace(SQUARE, connectivity=[[0, 1, 2], [0, 3, 2]]), [r"connectivity\.txt", r"\b1\b"]),
            ("tetrahedron orientations mixed",
             replace(CUBE, connectivity=mixed), [r"connectivity\.txt", r"\b1\b"]),
            ("negative film coefficient", convection(SQUARE, line=[[1, 2, -1, 0]]),
             [r"line_robin_bc\.txt line 1", r"-1\b"]),
            ("film coefficient that is not a number", convection(SQUARE, line="1 2 nan 0\n"),
             [r"line_robin_bc\.txt:? line 1", r"nan"]),
            ("infinite ambient value on a face", convection(CUBE, surf=f"{face} 1 -inf\n"),
             [r"surf_robin_bc\.txt:? line 1", r"-inf"]),
            ("fewer convection rows than announced", convection(SQUARE, line=[[1, 2, 1, 0]], counts=(3, 0)),
             [r"line_robin_bc\.txt", r"general\.txt line 8", r"\b3\b"]),
            ("convection records against a general.txt of seven lines",
             {**SQUARE.tables(), "line_robin_bc": [[1, 2, 1, 0]]}, [r"line_robin_bc\.txt", r"general\.txt line 8"]),
            ("fractional convection count", convection(SQUARE, counts=(0, 0.5)),
             [r"general\.txt line 9", r"0\.5"]),
            ("convection edge without its ambient value", convection(SQUARE, line=[[1, 2, 1]]),
             [r"line_robin_bc\.txt line 1", r"3 columns"]),
            ("convection edge on a node out of range", convection(SQUARE, line=[[1, 9, 1, 0]]),
             [r"line_robin_bc\.txt line 1", r"\b9\b"]),
            ("convection edges in a tetrahedron mesh", convection(CUBE, line=[[0, 1, 1, 0]]),
             [r"line_robin_bc\.txt", r"surf_robin_bc\.txt"]),
            ("convection faces in a triangle mesh", convection(SQUARE, surf=[[0, 1, 2, 1, 0]]),
             [r"general\.txt line 9", r"no faces"]),
        ]
        for name, tables, culprits in cases:
            with self.subTest(name):
                self.assert_rejected(tables, culprits)


def garbage(size, seed=7):
    """Deterministic bytes covering every value, NUL and high bytes included."""
    state, out = seed, bytearray()
    for _ in range(size):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(state >> 16 & 0xFF)
    return bytes(out)


class MalformedFilesTest(TempDirTest):
    """Files outside the table format: the summary numbers depend on what
    could be read, so only their shape is compared."""

    def test_malformed_files_end_with_the_bad_data_ending(self):
        sq = SQUARE.tables()
        general_text = table_text(sq["general"])
        cases = [
            # name, files replaced (name -> bytes/str/rows), file the stderr line names
            ("binary garbage in coordinates", {"coordinates": garbage(4096)}, "coordinates.txt"),
            ("binary garbage in general", {"general": garbage(512, 3)}, "general.txt"),
            ("0-byte general", {"general": b""}, "general.txt"),
            ("whitespace-only general", {"general": " \n\t\n  \r\n\n"}, "general.txt"),
            ("general of six lines", {"general": sq["general"][:6]}, "general.txt"),
            ("huge line of values in coordinates",
             {"coordinates": "0 0\n1 0\n1 1\n" + "0 " * 2_000_000 + "1\n"}, "coordinates.txt"),
            ("huge number in general", {"general": "5\n" + "9" * 1_000_000 + "\n2\n1\n1\n4\n0\n"},
             "general.txt"),
            ("node count 1e15", {"general": [5, 1e15, 2, 1, 1, 4, 0]}, "coordinates.txt|general.txt"),
            ("element count 1e15", {"general": [5, 4, 1e15, 1, 1, 4, 0]}, "connectivity.txt|general.txt"),
            ("line count 1e15", {"general": [5, 4, 2, 1, 1, 1e15, 0]}, "line_neumann_bc.txt|general.txt"),
            ("negative node count", {"general": [5, -4, 2, 1, 1, 4, 0]}, "coordinates.txt|general.txt"),
            ("fractional element count", {"general": [5, 4, 2.5, 1, 1, 4, 0]}, "connectivity.txt|general.txt"),
            ("fractional dirichlet count", {"general": [5, 4, 2, 1.5, 1, 4, 0]},
             "dirichlet_bc.txt|general.txt"),
            ("connectivity id 1e300", {"connectivity": [[0, 1, 2], [0, 2, 1e300]]}, "connectivity.txt"),
            ("dirichlet id 1e300", {"dirichlet_bc": [[0, 0], [1e300, 1]]}, "dirichlet_bc.txt"),
            ("line neumann id -1", {"line_neumann_bc": [[0, 1, -0.5], [1, 2, 0.5], [2, -1, 0.5],
                                                        [3, 0, -0.5]]}, "line_neumann_bc.txt"),
            ("NaN written in coordinates", {"coordinates": "0 0\n1 0\nnan 1\n0 1\n"}, "coordinates.txt"),
            ("NaN written in connectivity", {"connectivity": "0 1 2\n0 NaN 3\n"}, "connectivity.txt"),
            ("inf material", {"material": "1\ninf\n"}, "material.txt"),
            ("value overflowing a double", {"source": "0\n1e999\n"}, "source.txt"),
            ("word in dirichlet", {"dirichlet_bc": "0 0\n2 one\n"}, "dirichlet_bc.txt"),
            # Stream extraction reads none of these as the number meant.
            ("hexadecimal value", {"coordinates": "0 0\n0x1 0\n1 1\n0 1\n"}, "coordinates.txt"),
            ("decimal comma", {"coordinates": "0 0\n1,0 0\n1 1\n0 1\n"}, "coordinates.txt"),
            ("comment after the values", {"coordinates": "0 0\n1 0\n1 1\n0 1 # top left\n"},
             "coordinates.txt"),
            ("carriage return alone as a line end", {"coordinates": "0 0\r1 0\r1 1\r0 1\r"},
             "coordinates.txt: line 1: values after a carriage return"),
            ("general entries with a second column",
             {"general": "".join("%s 0\n" % line for line in general_text.splitlines())},
             "general.txt line 1: 2 columns, but 1 expected"),
            ("blank line inside coordinates", {"coordinates": "0 0\n1 0\n\n1 1\n0 1\n"}, "coordinates.txt"),
            ("rows of different lengths", {"connectivity": "0 1 2\n0 2\n"}, "connectivity.txt"),
            ("general.txt with a BOM but garbage after it",
             {"general": b"\xef\xbb\xbf" + general_text.replace("4\n0\n", "4\nx\n").encode()}, "general.txt"),
        ]
        for name, files, culprit in cases:
            with self.subTest(name):
                folder = self.folder({**sq, **files})
                result = run(answers(folder), timeout=60)
                expected = (DIALOGUE + stage("Importing data: ...") + MASKED_SUMMARY + BAD_DATA_ENDING)
                self.assertEqual(mask_summary(mask_times(result.stdout)), mask_times(expected))
                self.assertEqual(result.returncode, 1)
                lines = result.stderr_lines()
                self.assertEqual(len(lines), 1, result.stderr[:2000])
                self.assertRegex(lines[0], culprit.replace(".", r"\."))
                self.assertFalse(os.path.exists(os.path.join(folder, "results.vtk")))


class AcceptedVariationsTest(TempDirTest):
    """Harmless ways of writing the same tables: the run is the same as with
    plain tables, down to the result file."""

    def test_variations_of_the_text_format_are_accepted(self):
        sq = SQUARE.tables()
        plain = {name: table_text(rows) for name, rows in sq.items()}

        def every_file(transform):
            return {name: transform(text) for name, text in plain.items()}

        cases = [
            ("CRLF line ends", every_file(lambda t: t.replace("\n", "\r\n"))),
            ("no final line feed", every_file(lambda t: t.rstrip("\n"))),
            ("tabs, several blanks, leading and trailing blanks",
             every_file(lambda t: "\n".join("  " + line.replace(" ", "\t  ") + " \t"
                                            for line in t.splitlines()) + "\n")),
            ("trailing blank lines", every_file(lambda t: t + "\n\n")),
            ("trailing whitespace-only lines", every_file(lambda t: t + " \n\t\n")),
            ("values that underflow read as zero",
             {**plain, "coordinates": "1e-400 0\n1 1e-400\n1 1\n0 1\n"}),
            ("CRLF with trailing blank lines", every_file(lambda t: t.replace("\n", "\r\n") + "\r\n\r\n")),
            ("signs, bare points and exponents",
             {**plain, "coordinates": "0 0\n+1 0.\n1E+00 1.000e0\n.0 +1\n"}),
            ("UTF-8 BOM at the start of every file", {n: "\ufeff" + t for n, t in plain.items()}),
            ("counts written as decimals and exponents",
             {**plain, "general": "5.0\n4.0\n2e0\n1\n1.0\n4\n0.0\n"}),
            # Lines 10 and 11 count radiation records; what follows them is not read.
            ("convection and radiation counts of 0 and a twelfth line in general",
             {**plain, "general": plain["general"] + "0\n0\n0\n0\n123\n"}),
            ("surface placeholder file missing", {**plain, "surf_neumann_bc": None}),
            ("surface placeholder file empty", {**plain, "surf_neumann_bc": ""}),
        ]
        for name, files in cases:
            with self.subTest(name):
                folder = self.folder(files, name=re.sub(r"\W+", "_", name))
                result = run(answers(folder))
                self.assertEqual(mask_times(result.stdout), SQUARE_TRANSCRIPT)
                self.assertEqual(result.stderr, "")
                with open(os.path.join(folder, "results.vtk")) as f:
                    self.assertEqual(f.read(), SQUARE_VTK)


if __name__ == "__main__":
    unittest.main()
