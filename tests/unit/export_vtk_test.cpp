// The result file byte for byte, and what happens when it cannot be written.
#include "mesh/element_tet_lin_class.h"
#include "mesh/element_tri_lin_class.h"
#include "output/export_vtk_class.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The opening lines of a legacy VTK file: version, title, format and dataset type. The blank line
// before DATASET counts, since the tests compare whole files byte for byte.
std::string const header = "# vtk DataFile Version 1.0\nQUILLAVER\nASCII\n\nDATASET UNSTRUCTURED_GRID\n";

// Elements hold only what the writer reads: connectivity and kind.
template <class kind>
struct written_mesh {
    // Owns the elements that the raw pointers below refer to. The objects live on the heap, so the
    // pointers stay valid when this vector grows or is moved.
    std::vector<std::unique_ptr<general_element_class>> owned;
    std::vector<general_element_class*> elements;
    std::vector<node_class> nodes;

    // solution needs one value for each row of coordinates; it is indexed without a check. An
    // element's id is its row in connectivity, a node's id its row in coordinates.
    written_mesh(Eigen::MatrixXd const& coordinates, Eigen::MatrixXd const& connectivity,
                 std::vector<double> const& solution)
    {
        for (Eigen::Index i = 0; i < coordinates.rows(); ++i) {
            node_class node;
            node.set_id(static_cast<int>(i));
            node.set_coordinates(coordinates.row(i).transpose());
            node.store_solution(solution[static_cast<std::size_t>(i)]);
            nodes.push_back(node);
        }
        for (Eigen::Index e = 0; e < connectivity.rows(); ++e) {
            owned.push_back(std::make_unique<kind>());
            owned.back()->set_id(static_cast<int>(e));
            // A row of the table is turned into a column vector, the shape the setter is given
            // throughout these tests.
            owned.back()->set_local_conectivity(connectivity.row(e).transpose());
            elements.push_back(owned.back().get());
        }
    }

    // Exports into the folder and returns the bytes of results.vtk. The exporter's message, empty
    // on success, goes to problem if the caller passed one; otherwise a failure shows only in the
    // returned bytes.
    std::string written_to(scratch_folder const& folder, std::string* problem = nullptr)
    {
        export_vtk_class exporter;
        std::string const reason = exporter.export_vtk(elements, nodes, folder.path().string());
        if (problem) *problem = reason;
        return read_bytes(folder.file("results.vtk"));
    }
};

// The unit square cut along the diagonal from node 0 to node 2, with a solution that rises from 0
// at node 0 to 1 at node 2.
written_mesh<element_tri_lin_class> square()
{
    return {rows({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), rows({{0, 1, 2}, {0, 2, 3}}), {0, 0.5, 1, 0.5}};
}

}  // namespace

TEST(ResultFile, FourNodeSquareByteForByte)
{
    scratch_folder folder;
    // Starting from a non-empty text proves that the later check for an empty message sees what
    // the export returned.
    std::string problem = "stale";
    // Points in 2D get a fixed third coordinate 0.0000. In "CELLS 2 8" the 8 counts all numbers of
    // the section: two cells with a node count and three indices each. The blank after the last
    // cell type is part of the expected bytes.
    EXPECT_EQ(square().written_to(folder, &problem), header + "POINTS 4 float\n"
                                                              "0 0 0.0000\n"
                                                              "1 0 0.0000\n"
                                                              "1 1 0.0000\n"
                                                              "0 1 0.0000\n"
                                                              "\n"
                                                              "CELLS 2 8\n"
                                                              "3 0 1 2\n"
                                                              "3 0 2 3\n"
                                                              "CELL_TYPES 2\n"
                                                              "5 5 \n"
                                                              "POINT_DATA 4\n"
                                                              "SCALARS Ux float\n"
                                                              "LOOKUP_TABLE default\n"
                                                              "0\n"
                                                              "0.5\n"
                                                              "1\n"
                                                              "0.5\n");
    EXPECT_EQ(problem, "");
    // The result must be the only entry, so any temporary file of the export has to be gone by
    // now.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"results.vtk"});
}

TEST(ResultFile, RowTextIsRightAlignedToTheWidestEntryOfItsOwnLine)
{
    // Solutions: one third, a value below 1e-4, negative zero.
    written_mesh<element_tri_lin_class> m(rows({{10, 2.5}, {0, 0.5}, {-1, 3}}), rows({{0, 1, 2}}),
                                          {1.0 / 3.0, 0.00001234, -0.0});
    scratch_folder folder;
    // In the line of (10, 2.5) the widest entry has three characters, so 10 becomes " 10"; in the
    // line of (-1, 3) the width is two, which gives "-1  3". The appended 0.0000 takes no part in
    // the width, and solution values are not padded at all.
    EXPECT_EQ(m.written_to(folder), header + "POINTS 3 float\n"
                                             " 10 2.5 0.0000\n"
                                             "  0 0.5 0.0000\n"
                                             "-1  3 0.0000\n"
                                             "\n"
                                             "CELLS 1 4\n"
                                             "3 0 1 2\n"
                                             "CELL_TYPES 1\n"
                                             "5 \n"
                                             "POINT_DATA 3\n"
                                             "SCALARS Ux float\n"
                                             "LOOKUP_TABLE default\n"
                                             "0.333333\n"
                                             "1.234e-05\n"
                                             "-0\n");
}

TEST(ResultFile, TetrahedraHaveThreeCoordinatesAndNoSuffix)
{
    // The first point needs width 4 for 0.25, which pads -1 and 3, while the other lines stay at
    // width 1. The section size is 3 cells times 1 + 4 numbers, or 15.
    written_mesh<element_tet_lin_class> m(rows({{0.25, -1, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}),
                                          rows({{1, 2, 3, 0}, {1, 3, 2, 4}, {0, 1, 2, 3}}), {1, 2, 3, 4, 1e6});
    scratch_folder folder;
    EXPECT_EQ(m.written_to(folder), header + "POINTS 5 float\n"
                                             "0.25   -1    3\n"
                                             "1 0 0\n"
                                             "0 1 0\n"
                                             "0 0 1\n"
                                             "1 1 1\n"
                                             "\n"
                                             "CELLS 3 15\n"
                                             "4 1 2 3 0\n"
                                             "4 1 3 2 4\n"
                                             "4 0 1 2 3\n"
                                             "CELL_TYPES 3\n"
                                             "10 10 10 \n"
                                             "POINT_DATA 5\n"
                                             "SCALARS Ux float\n"
                                             "LOOKUP_TABLE default\n"
                                             "1\n"
                                             "2\n"
                                             "3\n"
                                             "4\n"
                                             "1e+06\n");
}

TEST(ResultFile, NodeIndicesOfAMillionAndMoreArePlainIntegers)
{
    // Indices are held as doubles, and the default six digits would print 1234567 as 1.23457e+06.
    // They may exceed the three points here because this test only looks at how the numbers are
    // written. The width is again set per line: 7 in the first and third cell, 2 in the second.
    written_mesh<element_tri_lin_class> m(rows({{0, 0}, {1, 0}, {0, 1}}),
                                          rows({{0, 1, 1234567}, {1, 2, 10}, {999999, 1000000, 2}}), {0, 0, 0});
    scratch_folder folder;
    std::string const text = m.written_to(folder);
    EXPECT_NE(text.find("\nCELLS 3 12\n"
                        "3       0       1 1234567\n"
                        "3  1  2 10\n"
                        "3  999999 1000000       2\n"),
              std::string::npos)
        << text;
}

TEST(ResultFile, SecondExportReplacesTheFirst)
{
    scratch_folder folder;
    // The old file is far longer than the new one, so writing over its beginning without replacing
    // it would leave some of the @ characters behind.
    write_bytes(folder.file("results.vtk"), std::string(100000, '@'));
    auto m = square();
    m.written_to(folder);
    // Only one node value changes between the two exports, and finding 7 in its place shows that
    // the second file was really written.
    m.nodes[1].store_solution(7);
    std::string const second = m.written_to(folder);
    EXPECT_EQ(second.find('@'), std::string::npos);
    EXPECT_NE(second.find("LOOKUP_TABLE default\n0\n7\n1\n0.5\n"), std::string::npos) << second;
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"results.vtk"});
}

TEST(ResultFile, CreatedWithTheUsualPermissions)
{
    scratch_folder folder;
    square().written_to(folder);
    // The mask can only be read by setting it, so it is set to 0 for a moment and put back by the
    // next call.
    mode_t const mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(folder.file("results.vtk").c_str(), &info), 0);
    // With the common mask 022 this expects 0644; a file left readable by its owner alone, mode
    // 0600, would fail.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(ResultFile, MissingFolderIsReportedAndNothingIsCreated)
{
    scratch_folder folder;
    auto m = square();
    export_vtk_class exporter;
    cout_capture out;
    // The target folder does not exist, and the exporter has to say so in its return value instead
    // of creating it.
    std::string const problem = exporter.export_vtk(m.elements, m.nodes, folder.file("missing"));
    EXPECT_NE(problem, "");
    // The message must be a single line without a line break at its end.
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_TRUE(folder.entries().empty());
    // Reporting is left to the caller: the exporter itself prints nothing to standard output.
    EXPECT_EQ(out.text(), "");
}

TEST(ResultFile, ResultPathBeingAFolderLeavesItIntactAndNoTemporaryFile)
{
    scratch_folder folder;
    // A folder that is not empty takes the place of the result file, so the export cannot put its
    // file under that name and has to fail.
    std::filesystem::create_directory(folder.path() / "results.vtk");
    write_bytes(folder.file("results.vtk/keep.txt"), "old content");
    auto m = square();
    export_vtk_class exporter;
    EXPECT_NE(exporter.export_vtk(m.elements, m.nodes, folder.path().string()), "");
    // The failed export must clean up after itself, leaving just the folder that was there before.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"results.vtk"});
    EXPECT_EQ(read_bytes(folder.file("results.vtk/keep.txt")), "old content");
}

TEST(ResultFile, AFailedExportLeavesNothingForTheNext)
{
    scratch_folder folder;
    auto m = square();
    export_vtk_class exporter;
    // The same exporter object is used for both calls, so an error state kept from the first would
    // spoil the second.
    ASSERT_NE(exporter.export_vtk(m.elements, m.nodes, folder.file("missing")), "");
    EXPECT_EQ(exporter.export_vtk(m.elements, m.nodes, folder.path().string()), "");
}

TEST(ResultFile, FolderWithTrailingSlashWorks)
{
    scratch_folder folder;
    auto m = square();
    export_vtk_class exporter;
    // The file name has to be joined correctly whether or not the folder path already ends in a
    // slash.
    EXPECT_EQ(exporter.export_vtk(m.elements, m.nodes, folder.path().string() + "/"), "");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"results.vtk"});
}

TEST(ResultFile, FromTheConnectivityTableIsTheSameFileAsFromTheElements)
{
    // type and dim are passed straight to the table version of the export, which has no element
    // objects to ask for them.
    struct mesh_case {
        char const* name;
        Eigen::MatrixXd coordinates, connectivity;
        int type;
        double dim;
    };
    std::vector<mesh_case> const cases = {
        {"triangles", rows({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), rows({{0, 1, 2}, {0, 2, 3}}), 5, 2.0},
        {"tetrahedra", rows({{0.25, -1, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), rows({{1, 2, 3, 0}}), 10, 3.0},
    };
    for (mesh_case const& c : cases) {
        SCOPED_TRACE(c.name);
        // One third has no finite decimal form, so the two ways of exporting must also agree on
        // how a value is rounded.
        std::vector<double> const solution(static_cast<std::size_t>(c.coordinates.rows()), 1.0 / 3.0);
        scratch_folder from_elements, from_table;
        std::string expected;
        // The element class is a template argument fixed at compile time, so the choice by type
        // needs a branch.
        if (c.type == 5)
            expected =
                written_mesh<element_tri_lin_class>(c.coordinates, c.connectivity, solution).written_to(from_elements);
        else
            expected =
                written_mesh<element_tet_lin_class>(c.coordinates, c.connectivity, solution).written_to(from_elements);
        // Only the nodes of this holder are used. Its connectivity has no rows, so no elements are
        // made, and the triangle class does no harm in the tetrahedron case.
        written_mesh<element_tri_lin_class> holder(c.coordinates, Eigen::MatrixXd(0, 3), solution);
        export_vtk_class exporter;
        EXPECT_EQ(exporter.export_vtk(c.connectivity, c.type, c.dim, holder.nodes, from_table.path().string()), "");
        // Comparing with the file made from elements ties the two ways of exporting together
        // without spelling out the bytes again.
        EXPECT_EQ(read_bytes(from_table.file("results.vtk")), expected);
    }
}

namespace {

// The file as a reader takes it: the declared types of the two sections, the
// points and the values, each number read as the declared type reads it.
struct read_back {
    // The types are kept as the words found in the file, float or double, since each section
    // declares its own.
    std::string point_type, value_type;
    std::vector<std::vector<double>> points;
    std::vector<double> values;
};

// Reading through strtof first applies the loss a float reader would suffer: 3.5e38 becomes
// infinity and 3e-46 becomes 0. Parsing everything as double would hide that.
double as_declared(std::string const& word, std::string const& type)
{
    return type == "float" ? static_cast<double>(std::strtof(word.c_str(), nullptr))
                           : std::strtod(word.c_str(), nullptr);
}

// Pulls the points and values out of the text word by word, so alignment blanks do not matter. dim
// says how many of the three coordinates on each line are kept.
read_back read_result(std::string const& text, int dim)
{
    read_back r;
    std::istringstream in(text);
    std::string word;
    // If POINTS is missing, the stream has already failed, the count stays 0 and both lists come
    // back empty.
    long long count = 0;
    while (in >> word && word != "POINTS") {}
    in >> count >> r.point_type;
    for (long long i = 0; i < count; ++i) {
        std::vector<double> p;
        for (int k = 0; k < 3; ++k) {
            in >> word;
            // All three words are read even in 2D, where the third is the fixed 0.0000 and is
            // dropped; skipping the read would shift every later point.
            if (k < dim) p.push_back(as_declared(word, r.point_type));
        }
        r.points.push_back(p);
    }
    // After SCALARS come the name, the type, and then LOOKUP_TABLE and default, which are read and
    // thrown away. The number of values is the number of points read earlier.
    while (in >> word && word != "SCALARS") {}
    in >> word >> r.value_type >> word >> word;
    for (long long i = 0; i < count; ++i) {
        in >> word;
        r.values.push_back(as_declared(word, r.value_type));
    }
    return r;
}

}  // namespace

TEST(ResultFile, SectionsThatSixDigitsWouldSpoilAreWrittenAsDoubleExactly)
{
    struct precision_case {
        char const* name;
        Eigen::MatrixXd coordinates;
        std::vector<double> solution;
        char const *point_type, *value_type;
    };
    // Two triangles over the unit square, moved and scaled.
    auto square_at = [](double x0, double y0, double h) {
        return rows({{x0, y0}, {x0 + h, y0}, {x0 + h, y0 + h}, {x0, y0 + h}});
    };
    // Points and values choose their types separately, so a case may need double in one section
    // and float in the other. With six digits, 4500000 and 4500001 would both read 4.5e+06, and
    // the square would shrink to a point.
    std::vector<precision_case> const cases = {
        {"map coordinates: 6 digits merge every point",
         square_at(4.5e6, 5.3e6, 1),
         {0, 0.5, 1, 0.5},
         "double",
         "float"},
        {"a strip at x = 100 with elements of 5e-4", square_at(100, 0, 5e-4), {0, 0.5, 1, 0.5}, "double", "float"},
        {"values beyond float's range", square_at(0, 0, 1), {0, 3.5e38, -1e300, 1}, "float", "double"},
        {"small offsets 6 digits keep well", square_at(0.125, 2, 0.25), {1e-30, 2, 3e38, 4}, "float", "float"},
        // A float holds 1e-45 as 1.4e-45 and 3e-46 as 0: such points merge.
        {"a square below float's normal range", square_at(0, 0, 1e-45), {0, 0.5, 1, 0.5}, "double", "float"},
        {"points below float's range beside an edge of 1",
         rows({{3e-46, 0}, {1, 1e-45}, {1, 1}, {0, 1}}),
         {0, 0.5, 1, 0.5},
         "float",
         "float"},
        {"values below float's normal range", square_at(0, 0, 1), {0, 1e-39, -3e-46, 1}, "float", "double"},
    };
    for (precision_case const& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_folder folder;
        std::string const text =
            written_mesh<element_tri_lin_class>(c.coordinates, rows({{0, 1, 2}, {0, 2, 3}}), c.solution)
                .written_to(folder);
        read_back const r = read_result(text, 2);
        EXPECT_EQ(r.point_type, c.point_type) << text;
        EXPECT_EQ(r.value_type, c.value_type) << text;
        // Asserted because the loop indexes four points; values are read with the same count, so
        // this covers them too.
        ASSERT_EQ(r.points.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            for (int k = 0; k < 2; ++k) {
                double const exact = c.coordinates(static_cast<Eigen::Index>(i), k);
                if (r.point_type == "double") {
                    // A section declared double has to give back the very same number, so it needs
                    // enough digits for a full round trip.
                    EXPECT_EQ(r.points[i][static_cast<std::size_t>(k)], exact);
                } else {
                    // A float's spacing below its normal range is 1.4e-45.
                    EXPECT_NEAR(r.points[i][static_cast<std::size_t>(k)], exact, 1e-5 * std::fabs(exact) + 1.5e-45);
                }
            }
            // Holds for both types: a value that overflows in the declared type would come back
            // infinite.
            EXPECT_TRUE(std::isfinite(r.values[i])) << r.values[i];
            // Values in a float section are rounded to six digits, so only those declared double
            // can be compared exactly.
            if (r.value_type == "double") {
                EXPECT_EQ(r.values[i], c.solution[i]);
            }
        }
    }
}

TEST(ResultFile, OnlyThePermissionBitsOfTheOldFileAreCarriedOver)
{
    scratch_folder folder;
    write_bytes(folder.file("results.vtk"), "old");
    // Sets the setuid, setgid and sticky bits on top of 0750, so the test can tell them apart from
    // the plain permissions.
    ASSERT_EQ(::chmod(folder.file("results.vtk").c_str(), 07750), 0);
    std::string problem;
    square().written_to(folder, &problem);
    EXPECT_EQ(problem, "");
    struct stat info {};
    ASSERT_EQ(::stat(folder.file("results.vtk").c_str(), &info), 0);
    // The mask 07777 keeps the three special bits visible. The expected 0750 also differs from the
    // 0644 that a new file gets under mask 022, so the old permissions must have been taken over.
    EXPECT_EQ(info.st_mode & 07777, 0750u);
}

TEST(ResultFile, TemporaryFilesAreRemovedOnlyWhenNobodyHoldsThem)
{
    scratch_folder folder;
    // Both names follow the pattern of the exporter's temporary files and differ only in their
    // last part, so the lock alone decides which one may go.
    std::string const held = folder.file(".results.vtk.1.Held00");
    std::string const stale = folder.file(".results.vtk.1.Stale0");
    write_bytes(held, "a live export");
    write_bytes(stale, "a killed export");
    // Reading access is enough for flock. The lock belongs to this opening of the file, so it also
    // blocks an attempt made in the same process through another open.
    int const lock = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::string problem;
    // The export runs while the lock is held; closing the descriptor any earlier would release it
    // and make both files look abandoned.
    square().written_to(folder, &problem);
    ::close(lock);
    EXPECT_EQ(problem, "");
    // The locked file survives and the unlocked one is gone, and neither of them keeps the export
    // from succeeding.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{".results.vtk.1.Held00", "results.vtk"}));
}
