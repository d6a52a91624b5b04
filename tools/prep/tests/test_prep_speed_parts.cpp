// The pieces behind poisson-prep's flat tables and its summary: facet keys
// and the boundary found by sorting them, the element quality, the tables'
// fast number text, the shortest number text, the mapping lines' layout,
// and the parallel solver's command and lookup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "face_key.h"
#include "find_program.h"
#include "number_text.h"
#include "prep_summary.h"
#include "simplex_quality.h"
#include "table_text.h"

namespace prep {
namespace {

// Compares keys built from the same node set in different orders, then from a set that differs in
// one node. The first two arrays both hold {3, 5, 7}. The third shares 3 and 5 with them, so a key
// that ignored one of its nodes would fail here.
TEST(FaceKey, SameFacetWhateverItsNodeOrderAndDistinctOtherwise)
{
    const std::size_t a[] = {7, 3, 5}, b[] = {5, 7, 3}, c[] = {3, 5, 8};
    EXPECT_EQ(face_key(a, 3), face_key(b, 3));
    EXPECT_NE(face_key(a, 3), face_key(c, 3));
    // Large ids do not collide by overflowing into a neighbour's bits.
    const std::size_t big[] = {1, 2, std::size_t(1) << 40}, big2[] = {1, 3, 0};
    // The cast to std::size_t comes before the shift because 1 << 40 on a 32-bit int is undefined.
    EXPECT_NE(face_key(big, 3), face_key(big2, 3));
    const std::size_t e1[] = {4, 9}, e2[] = {9, 4};
    EXPECT_EQ(face_key(e1, 2), face_key(e2, 2));
}

TEST(BoundaryFacets, SharedFacetsAreInnerTheRestIsTheBoundary)
{
    // Two tetrahedra on the face (1, 2, 3): 8 facets, 6 on the boundary.
    const std::vector<std::size_t> tets = {0, 1, 2, 3, 4, 3, 2, 1};
    const std::vector<FaceKey> boundary = boundary_facets(tets, 4);
    EXPECT_EQ(boundary.size(), 6u);
    const std::size_t shared[] = {3, 1, 2}, outer[] = {0, 2, 3};
    EXPECT_FALSE(std::binary_search(boundary.begin(), boundary.end(), face_key(shared, 3)));
    EXPECT_TRUE(std::binary_search(boundary.begin(), boundary.end(), face_key(outer, 3)));
    // Two triangles on the edge (0, 2) in 2D: 4 boundary edges.
    EXPECT_EQ(boundary_facets({0, 1, 2, 0, 2, 3}, 3).size(), 4u);

    // Ids too large to bucket take the full sort: the same facets, in key order.
    const std::size_t far = std::size_t(1) << 33;
    std::vector<std::size_t> shifted = tets;
    for (std::size_t& n : shifted) n += far;
    std::vector<FaceKey> expected;
    for (const std::size_t* f : {shared, outer}) {
        const std::size_t ids[] = {f[0] + far, f[1] + far, f[2] + far};
        expected.push_back(face_key(ids, 3));
    }
    const std::vector<FaceKey> large = boundary_facets(shifted, 4);
    EXPECT_EQ(large.size(), 6u);
    EXPECT_TRUE(std::is_sorted(large.begin(), large.end()));
    EXPECT_TRUE(std::is_sorted(boundary.begin(), boundary.end()));
    EXPECT_FALSE(std::binary_search(large.begin(), large.end(), expected[0]));
    EXPECT_TRUE(std::binary_search(large.begin(), large.end(), expected[1]));
}

// Gmsh's SICN of linear simplices: 1 for the equilateral shapes whatever
// their size, position and node order, Gmsh's values for the others (the
// flat triangle is sliver.msh's, 0.0462 in Gmsh's plugin).
TEST(SimplexQuality, OneForEquilateralAndGmshsValueForOthers)
{
    // Height of an equilateral triangle of side 1. The first triangle below has side 2 and so
    // height 2 * h.
    const double h = std::sqrt(3.0) / 2;
    MeshData tri;
    tri.dim = 2;
    tri.points = {{5, 5, 0}, {7, 5, 0}, {6, 5 + 2 * h, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 0.02, 0}};
    // Three ids per triangle, flat. The second triangle is the first with two nodes swapped, which
    // turns it clockwise.
    tri.cells = {0, 1, 2, 0, 2, 1, 3, 4, 5, 3, 6, 4};
    tri.cell_block = {0, 0, 0, 0};
    std::vector<double> q = simplex_quality(tri);
    // Fatal, since the lines below index q.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_NEAR(q[0], 1.0, 1e-14);
    EXPECT_NEAR(q[1], 1.0, 1e-14);  // clockwise: the measure is unsigned
    // The right triangle has area 0.5 and squared edges summing to 1 + 1 + 2 = 4, and 4 * sqrt(3)
    // * 0.5 / 4 = 0.8660.
    EXPECT_NEAR(q[2], 0.8660254037844387, 1e-14);
    // Same arithmetic for the flat one: area 0.01, squared edges summing to 1.5008, so 4 * sqrt(3)
    // * 0.01 / 1.5008 = 0.04616.
    EXPECT_NEAR(q[3], 0.04616340105460759, 1e-14);

    MeshData tet;
    tet.dim = 3;
    tet.points = {{0, 0, 0}, {1, 0, 0}, {0.5, h, 0}, {0.5, h / 3, std::sqrt(2.0 / 3.0)}, {0, 1, 0}, {0, 0, 1}};
    // A regular tetrahedron of edge 1, the corner of the unit cube, and a cell that names node 2
    // twice and so has no volume.
    tet.cells = {0, 1, 2, 3, 0, 1, 4, 5, 0, 1, 2, 2};
    tet.cell_block = {0, 0, 0};
    q = simplex_quality(tet);
    EXPECT_NEAR(q[0], 1.0, 1e-14);
    EXPECT_NEAR(q[1], 0.8399473665965821, 1e-14);
    // Compared exactly, not within a tolerance: a collapsed cell must give a plain 0, not a tiny
    // number or NaN.
    EXPECT_EQ(q[2], 0.0);  // degenerate
}

TEST(NumberText, ShortestTextThatReadsBackTheSame)
{
    // 0.1 + 0.2 is the hard case: it is not the double 0.3 and needs 17 digits,
    // 0.30000000000000004, to read back equal. The exact comparison below is therefore intended.
    for (double v : {0.03, 0.1, 1e-3, -2.5, 100.0, 1e22, 0.1 + 0.2, 1.0 / 3.0}) {
        const std::string s = number_text(v);
        EXPECT_EQ(std::stod(s), v) << s;
    }
    EXPECT_EQ(number_text(0.03), "0.03");
    EXPECT_EQ(number_text(50), "50");
    EXPECT_EQ(number_text(-0.5), "-0.5");
}

// The tables' fast text is the stream's at precision 17 (printf's %.17g)
// character for character, across the switches to exponents, subnormals,
// signed zero and the extremes, and survives a buffer's worth of rows.
TEST(TableText, SameTextAsTheStreamAtPrecision17)
{
    const double values[] = {0.0,
                             -0.0,
                             0.1,
                             1.0 / 3,
                             -2.5,
                             100,
                             1e16,
                             1e17,
                             123456789012345678.0,
                             1e-5,
                             1e-4,
                             5e-324,
                             2.2250738585072014e-308,
                             1.7976931348623157e308,
                             -1e-300,
                             0.03,
                             1e22,
                             4.35,
                             7e-1};
    std::ostringstream expected, got;
    expected.imbue(std::locale::classic());
    expected.precision(17);
    {
        TableText text(got);
        for (int row = 0; row < 2000; ++row)
            for (double v : values) {
                expected << std::size_t(row) << ' ' << v << ' ' << -row << '\n';
                text << std::size_t(row) << ' ' << v << ' ' << -row << '\n';
            }
        text << "0\n" << std::string(70000, 'x');
    }
    expected << "0\n" << std::string(70000, 'x');
    EXPECT_EQ(got.str(), expected.str());
}

TEST(Summary, MappingLinesShowValuesAsWrittenAndKeepTheCountApart)
{
    InputTables t;
    t.dim = 3;
    t.coordinates = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    t.connectivity = {{0, 1, 2, 3}};
    t.mappings = {{"diffusivity", "foam", 0.03, {0}, 1}, {"diffusivity", "a_rather_long_group_name", 0.1, {0}, 2}};
    std::ostringstream out;
    print_summary(out, t, std::nullopt, "m.geo", "out", "poisson");
    EXPECT_NE(out.str().find("    diffusivity foam = 0.03             1 elements\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("a_rather_long_group_name = 0.1  1 elements\n"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("Convection"), std::string::npos) << out.str();

    // Convection: its record count, and H,UINF as on the command line.
    t.convection = {{{1, 2, 3}, 0.01, 20}};
    t.mappings = {{"convection", "fins", 0.01, {0}, 1, 20}};
    std::ostringstream cooled;
    print_summary(cooled, t, std::nullopt, "m.geo", "out", "poisson");
    EXPECT_NE(cooled.str().find("  Neumann records  0\n  Convection faces 1\n"), std::string::npos) << cooled.str();
    EXPECT_NE(cooled.str().find("    convection  fins = 0.01,20          1 faces\n"), std::string::npos)
        << cooled.str();
}

// poisson-mpi solves convection folders too.
TEST(SolveCommand, PoissonMpiForLarge3DMeshesWhenInstalledWithRanksByNodeCount)
{
    const ParallelSolver mpi{"/opt/my bin/poisson-mpi", 8};
    struct Case {
        int dim;
        std::size_t nodes;
        bool installed;
        const char* start;
        bool convection = false;
    };
    for (const Case& c : std::vector<Case>{{3, kParallelNodes3D + 1, true, "mpirun "},
                                           {3, kParallelNodes3D, true, "printf '%s\\n2\\n"},
                                           {2, 10 * kParallelNodes3D, true, "printf '%s\\n2\\n5\\n"},
                                           {3, kParallelNodes3D + 1, false, "printf '%s\\n2\\n"},
                                           {3, kParallelNodes3D + 1, true, "mpirun ", true}}) {
        InputTables t;
        t.dim = c.dim;
        t.coordinates.resize(c.nodes);
        if (c.convection) t.convection.push_back({{0, 1, 2}, 1.0, 0.0});
        const std::string command =
            solve_command(t, "runs/a b", "build/poisson", c.installed ? std::optional(mpi) : std::nullopt);
        EXPECT_EQ(command.rfind(c.start, 0), 0u) << command;
    }
    // One rank per kNodesPerRank nodes, from one up to the cores.
    for (const auto& [nodes, ranks] : std::vector<std::pair<std::size_t, int>>{
             {kParallelNodes3D + 1, 1}, {3 * kNodesPerRank + 5, 3}, {100 * kNodesPerRank, 8}}) {
        InputTables t;
        t.dim = 3;
        t.coordinates.resize(nodes);
        EXPECT_EQ(solve_command(t, "runs/a b", "build/poisson", mpi), "mpirun --mca pml ob1 --mca btl self,vader -np " +
                                                                          std::to_string(ranks) +
                                                                          " '/opt/my bin/poisson-mpi' 'runs/a b'")
            << nodes;
    }
}

TEST(FindProgram, BesideFirstThenPathAndOnlyExecutableFiles)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("prep_find_program_" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* d : {"beside", "path1", "path2", "path2/poisson-mpi.d"}) fs::create_directories(root / d);
    // The stream is a temporary, so the file is closed before its permissions are set. They are
    // set explicitly so that the result does not depend on the umask.
    auto make = [&](const fs::path& p, bool executable) {
        std::ofstream(p) << "#!/bin/sh\n";
        fs::permissions(p, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    };
    make(root / "path1/poisson-mpi", false);  // not executable: skipped
    make(root / "path2/poisson-mpi", true);
    // path1 comes first, so the search meets the file without execute permission before the usable
    // one and has to go on past it.
    const std::string path = (root / "path1").string() + ":" + (root / "path2").string();
    EXPECT_EQ(find_program("poisson-mpi", (root / "beside").string(), path), (root / "path2/poisson-mpi").string());
    // Created only now, so that the same call as above changes its answer from path2 to the folder
    // beside.
    make(root / "beside/poisson-mpi", true);
    EXPECT_EQ(find_program("poisson-mpi", (root / "beside").string(), path), (root / "beside/poisson-mpi").string());
    // Folders normally carry execute bits too, so checking permission alone would accept this one.
    EXPECT_FALSE(find_program("poisson-mpi.d", "", path));  // a folder is no program
    EXPECT_FALSE(find_program("poisson-mpi", "", ""));
    fs::remove_all(root);
}

}  // namespace
}  // namespace prep
