// Reading the eight tables of a folder and the one verdict on them: the
// first malformed file, else the first failed rule, else the first
// validation problem.
#include "input/check_input.h"
#include "io/input_tables.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Two counter-clockwise triangles; no Neumann files at all.
std::map<std::string, std::string> const square_files = {
    {"general.txt", "5\n4\n2\n2\n0\n0\n0\n"},
    {"coordinates.txt", "0 0\n1 0\n1 1\n0 1\n"},
    {"connectivity.txt", "0 1 2\n0 2 3\n"},
    {"dirichlet_bc.txt", "0 0\n3 1\n"},
    {"material.txt", "1\n1\n"},
    {"source.txt", "0\n0\n"},
};

// Writes the given texts into a scratch folder, reads them back as tables and returns the problem
// found, empty when the input is accepted. A file left out of the map is not written. The tables
// are copied to read when it is not null.
std::string verdict(std::map<std::string, std::string> files, input_tables* read = nullptr)
{
    scratch_folder folder;
    for (auto const& [name, text] : files) write_bytes(folder.file(name), text);
    input_tables const tables = read_input_tables(folder.path().string());
    if (read) *read = tables;
    return check_input(tables).problem;
}

}  // namespace

TEST(InputFolder, ConsistentFolderWithoutNeumannFilesIsAccepted)
{
    input_tables tables;
    EXPECT_EQ(verdict(square_files, &tables), "");
    EXPECT_EQ(tables.coordinates, rows({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    // A file that was not written still yields a table, a single zero, and not an empty matrix.
    EXPECT_EQ(tables.line_neumann_bc, Eigen::MatrixXd::Zero(1, 1));
    EXPECT_EQ(tables.surf_neumann_bc, Eigen::MatrixXd::Zero(1, 1));
}

TEST(InputFolder, VerdictNamesTheFileAtFault)
{
    struct folder_case {
        char const* name;
        char const* file;
        char const* text;
        std::vector<char const*> named;
    };
    std::vector<folder_case> const cases = {
        {"malformed coordinates", "coordinates.txt", "0 0\n1 0\n1 x\n0 1\n", {"coordinates.txt", "line 3"}},
        {"ragged connectivity", "connectivity.txt", "0 1 2\n0 2\n", {"connectivity.txt", "line 2"}},
        {"row count off", "material.txt", "1\n1\n1\n", {"material.txt"}},
        {"general.txt too short", "general.txt", "5\n4\n2\n", {"general.txt"}},
        {"node id out of range", "dirichlet_bc.txt", "0 0\n4 1\n", {"dirichlet_bc.txt", "4"}},
        {"malformed file wins over a failed rule", "source.txt", "0\n\n0\n0\n", {"source.txt", "line 2"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case, so one case's bad file does not reach the next.
        auto files = square_files;
        files[c.file] = c.text;
        std::string const why = verdict(files);
        ASSERT_NE(why, "");
        for (char const* word : c.named) EXPECT_NE(why.find(word), std::string::npos) << "'" << word << "' in: " << why;
    }
}
