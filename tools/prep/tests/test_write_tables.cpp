// The written folder: counts in general.txt, 0-based rows, exact values and
// the single-0 placeholder for an empty Neumann table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "write_tables.h"

namespace prep {
namespace {

std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WriteTables, TwoDimensionalFolderMatchesTheTableFormat)
{
    InputTables t;
    t.dim = 2;
    t.coordinates = {{0, 0, 0}, {0.1, 0, 0}, {0, 1.0 / 3.0, 0}};
    t.connectivity = {{0, 1, 2}};
    t.dirichlet = {{0, 0.0}, {2, -1.5}};
    t.diffusivity = {2};
    t.source = {0.1};
    t.neumann = {{{0, 1}, 4}};
    auto dir = std::filesystem::temp_directory_path() / "poisson_prep_write_test";
    std::filesystem::remove_all(dir);
    write_tables(t, dir.string());

    EXPECT_EQ(slurp(dir / "general.txt"), "5\n3\n1\n2\n0\n1\n0\n");
    EXPECT_EQ(slurp(dir / "connectivity.txt"), "0 1 2\n");
    EXPECT_EQ(slurp(dir / "dirichlet_bc.txt"), "0 0\n2 -1.5\n");
    EXPECT_EQ(slurp(dir / "line_neumann_bc.txt"), "0 1 4\n");
    EXPECT_EQ(slurp(dir / "surf_neumann_bc.txt"), "0\n");
    EXPECT_EQ(slurp(dir / "material.txt"), "2\n");

    // 17 significant digits: every double reads back to itself.
    std::ifstream coords(dir / "coordinates.txt");
    for (const Point& p : t.coordinates) {
        double x = -1, y = -1;
        coords >> x >> y;
        EXPECT_EQ(x, p[0]);
        EXPECT_EQ(y, p[1]);
    }
    double s = 0;
    std::ifstream(dir / "source.txt") >> s;
    EXPECT_EQ(s, 0.1);

    // The eight tables and groups.json, no temporary file left behind.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{"general.txt", "coordinates.txt", "connectivity.txt", "material.txt", "source.txt",
                                     "dirichlet_bc.txt", "line_neumann_bc.txt", "surf_neumann_bc.txt", "groups.json"}));
    std::filesystem::remove_all(dir);
}

TEST(WriteTables, ThreeDimensionalFolderUsesSurfaceRecordsOnly)
{
    InputTables t;
    t.dim = 3;
    t.coordinates = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    t.connectivity = {{0, 1, 2, 3}};
    t.dirichlet = {{0, 1.0}};
    t.diffusivity = {1};
    t.source = {0};
    t.neumann = {{{1, 2, 3}, -2}};
    auto dir = std::filesystem::temp_directory_path() / "poisson_prep_write_test3";
    std::filesystem::remove_all(dir);
    write_tables(t, dir.string());
    EXPECT_EQ(slurp(dir / "general.txt"), "10\n4\n1\n1\n0\n0\n1\n");
    EXPECT_EQ(slurp(dir / "coordinates.txt"), "0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
    EXPECT_EQ(slurp(dir / "line_neumann_bc.txt"), "0\n");
    EXPECT_EQ(slurp(dir / "surf_neumann_bc.txt"), "1 2 3 -2\n");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace prep
