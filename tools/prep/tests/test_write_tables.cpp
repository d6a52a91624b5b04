// The written folder: counts in general.txt, 0-based rows, exact values and
// the single-0 placeholder for an empty Neumann table; a rewrite that fails
// leaves the previous folder exactly as it was, and one that succeeds takes
// the previous mesh's results away.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <set>
#include <sstream>

#include "io/folder_lock.h"
#include "prep_error.h"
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

// Convection adds general.txt's two counts and the two convection tables
// (the other dimension's the single 0); without a Dirichlet condition the
// Dirichlet table is the single 0 too. groups.json names the records.
TEST(WriteTables, ConvectionFolderAddsItsCountsAndTables)
{
    InputTables t;
    t.dim = 2;
    t.coordinates = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    t.connectivity = {{0, 1, 2}};
    t.diffusivity = {1};
    t.source = {0};
    t.neumann = {{{0, 1}, 4}};
    t.convection = {{{1, 2}, 0.01, 20}, {{2, 0}, 2.5, -1}};
    t.mappings = {{"convection", "fins", 0.01, {0}, 1, 20}};
    auto dir = std::filesystem::temp_directory_path() / "poisson_prep_write_convection";
    std::filesystem::remove_all(dir);
    write_tables(t, dir.string());
    EXPECT_EQ(slurp(dir / "general.txt"), "5\n3\n1\n0\n0\n1\n0\n2\n0\n");
    EXPECT_EQ(slurp(dir / "dirichlet_bc.txt"), "0\n");
    EXPECT_EQ(slurp(dir / "line_robin_bc.txt"), "1 2 0.01 20\n2 0 2.5 -1\n");
    EXPECT_EQ(slurp(dir / "surf_robin_bc.txt"), "0\n");
    EXPECT_NE(slurp(dir / "groups.json")
                  .find(R"({"name": "fins", "kind": "convection", "h": 0.01, "u_inf": 20.0, )"
                        R"("table": "line_robin_bc.txt", "records": [0]})"),
              std::string::npos)
        << slurp(dir / "groups.json");

    // Rewritten without convection: the counts and tables of the old mesh go.
    t.convection.clear();
    t.mappings.clear();
    write_tables(t, dir.string());
    EXPECT_EQ(slurp(dir / "general.txt"), "5\n3\n1\n0\n0\n1\n0\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "line_robin_bc.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "surf_robin_bc.txt"));
    std::filesystem::remove_all(dir);
}

// Every file of a folder with its content.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = entry.is_regular_file() ? slurp(entry.path()) : "<folder>";
    return files;
}

InputTables one_triangle(double value)
{
    InputTables t;
    t.dim = 2;
    t.coordinates = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    t.connectivity = {{0, 1, 2}};
    t.dirichlet = {{0, value}};
    t.diffusivity = {1};
    t.source = {value};
    return t;
}

class RewrittenFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / "poisson_prep_rewrite_test";
        std::filesystem::remove_all(dir_);
        write_tables(one_triangle(1), dir_.string());
        std::ofstream(dir_ / "results.vtk") << "old solution\n";
        std::ofstream(dir_ / "notes.txt") << "the user's own file\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The PrepError message of rewriting the folder with other tables, or "".
    std::string rewrite(const TemporaryFileHook& hook = {})
    {
        try {
            write_tables(one_triangle(2), dir_.string(), hook);
        } catch (const PrepError& e) {
            return e.what();
        }
        return "";
    }

    std::filesystem::path dir_;
};

// A full disk on any one file: nothing of the new folder appears, no
// temporary file stays, and the message names the file and the cause.
TEST_F(RewrittenFolder, FullDiskOnAnyFileLeavesThePreviousFolder)
{
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const auto before = snapshot(dir_);
    for (const char* name : {"coordinates.txt", "connectivity.txt", "dirichlet_bc.txt", "material.txt", "source.txt",
                             "line_neumann_bc.txt", "surf_neumann_bc.txt", "groups.json", "general.txt"}) {
        const std::string failing = name;
        bool hooked = false;
        std::string message = rewrite([&](const std::string& file, int descriptor) {
            if (file != failing) return;
            hooked = true;
            const int full = ::open("/dev/full", O_WRONLY);
            ASSERT_GE(full, 0);
            ::dup2(full, descriptor);
            ::close(full);
        });
        EXPECT_TRUE(hooked) << name << " was never written";
        EXPECT_EQ(message, "cannot write " + (dir_ / name).string() + ": No space left on device");
        EXPECT_EQ(snapshot(dir_), before) << "after a failure on " << name;
    }
}

// Running out of memory half-way (here: while groups.json is written) ends
// the run the same way, with no temporary file left behind.
TEST_F(RewrittenFolder, ExceptionWhileWritingLeavesThePreviousFolder)
{
    const auto before = snapshot(dir_);
    EXPECT_THROW(write_tables(one_triangle(2), dir_.string(),
                              [](const std::string& name, int) {
                                  if (name == "groups.json") throw std::bad_alloc();
                              }),
                 std::bad_alloc);
    EXPECT_EQ(snapshot(dir_), before);
}

TEST_F(RewrittenFolder, FolderInAFilesPlaceIsFoundBeforeAnythingChanges)
{
    std::filesystem::remove(dir_ / "source.txt");
    std::filesystem::create_directory(dir_ / "source.txt");
    std::ofstream(dir_ / "source.txt" / "inside") << "x";
    const auto before = snapshot(dir_);
    EXPECT_EQ(rewrite(), "cannot write " + (dir_ / "source.txt").string() + ": Is a directory");
    EXPECT_EQ(snapshot(dir_), before);
}

// A target that turns unreplaceable after the checks (here a folder put in
// material.txt's place while the files are written) stops the renames
// half-way: those already done are undone, and the old results stay.
TEST_F(RewrittenFolder, FailedRenameHalfWayPutsThePreviousFolderBack)
{
    std::filesystem::remove(dir_ / "material.txt");
    std::filesystem::create_directory(dir_ / "material.txt");
    const auto before = snapshot(dir_);
    std::filesystem::remove(dir_ / "material.txt");
    std::ofstream(dir_ / "material.txt") << "1\n";
    const std::string message = rewrite([&](const std::string& name, int) {
        if (name != "general.txt") return;
        std::filesystem::remove(dir_ / "material.txt");
        std::filesystem::create_directory(dir_ / "material.txt");
    });
    EXPECT_EQ(message, "cannot write " + (dir_ / "material.txt").string() + ": Is a directory");
    EXPECT_EQ(snapshot(dir_), before);
}

// A pipe or device in a table's place is not a table to replace: refused
// before anything changes.
TEST_F(RewrittenFolder, SpecialFileInATablesPlaceIsRefusedBeforeAnythingChanges)
{
    std::filesystem::remove(dir_ / "dirichlet_bc.txt");
    ASSERT_EQ(::mkfifo((dir_ / "dirichlet_bc.txt").c_str(), 0600), 0);
    std::map<std::string, std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        if (entry.path().filename() != "dirichlet_bc.txt")
            before[entry.path().filename().string()] = slurp(entry.path());
    const std::string message = rewrite();
    EXPECT_NE(message.find("cannot replace " + (dir_ / "dirichlet_bc.txt").string() + ": not a regular file"),
              std::string::npos)
        << message;
    struct stat info {};
    ASSERT_EQ(::lstat((dir_ / "dirichlet_bc.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    for (const auto& [name, text] : before) EXPECT_EQ(slurp(dir_ / name), text) << name;
}

// While a solver (shared) or another rewrite (exclusive) holds the folder,
// a rewrite is refused and changes nothing; once released it goes ahead.
TEST_F(RewrittenFolder, LockedFolderIsRefusedUntilReleased)
{
    const auto before = snapshot(dir_);
    for (bool exclusive : {false, true}) {
        folder_lock other;
        ASSERT_EQ(other.acquire(dir_.string(), exclusive, false), 0);
        EXPECT_EQ(rewrite(), dir_.string() + " is in use: another poisson-prep is writing it or a solver is "
                                             "reading it; run again once that has finished");
        EXPECT_EQ(snapshot(dir_), before);
    }
    EXPECT_EQ(rewrite(), "");
    EXPECT_EQ(slurp(dir_ / "source.txt"), "2\n");
}

// Results of the old mesh go, the user's other files stay.
TEST_F(RewrittenFolder, SuccessfulRewriteRemovesThePreviousResults)
{
    for (const std::string& name : stale_result_names()) std::ofstream(dir_ / name) << "old\n";
    EXPECT_EQ(rewrite(), "");
    std::set<std::string> names;
    for (const auto& [name, text] : snapshot(dir_)) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"general.txt", "coordinates.txt", "connectivity.txt", "material.txt",
                                            "source.txt", "dirichlet_bc.txt", "line_neumann_bc.txt",
                                            "surf_neumann_bc.txt", "groups.json", "notes.txt"}));
    EXPECT_EQ(slurp(dir_ / "source.txt"), "2\n");
    EXPECT_EQ(slurp(dir_ / "notes.txt"), "the user's own file\n");
}

}  // namespace
}  // namespace prep
