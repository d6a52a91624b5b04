// Texts poisson-prep writes besides the tables: groups.json (convection
// groups included), the solve command and the quality report.
#include <gtest/gtest.h>

#include <sstream>

#include "convection_figures.h"
#include "groups_json.h"
#include "mesh_quality.h"
#include "prep_summary.h"

namespace prep {
namespace {

// The unit square cut along its diagonal from node 0 to node 2. Mappings, insulated groups and
// boundary tables stay empty, and each test fills in what it needs.
InputTables two_triangles()
{
    InputTables t;
    t.dim = 2;
    t.coordinates = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    t.connectivity = {{0, 1, 2}, {0, 2, 3}};
    return t;
}

// Per convection group: its length or area, h A, and h L / k with L the
// domain's measure over the group's and k that of the elements it bounds;
// a Biot number far outside the usual range is warned of.
TEST(ConvectionFigures, AreaConductanceAndBiotAgainstTheElementsBeside)
{
    InputTables t = two_triangles();
    t.diffusivity = {2, 8};  // the film on y = 0 bounds element 0, that on x = 0 element 1
    t.convection = {{{0, 1}, 4, 20}, {{3, 0}, 1e-6, 0}, {{3, 0}, 1e-6, 0}};
    t.mappings = {{"convection", "bottom", 4, {0}, 1, 20}, {"convection", "west", 1e-6, {1, 2}, 2, 0}};
    const std::vector<ConvectionFigures> f = convection_figures(t);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_DOUBLE_EQ(f[0].area, 1);
    EXPECT_DOUBLE_EQ(f[0].conductance, 4);
    EXPECT_DOUBLE_EQ(f[0].length, 1);  // unit square over one unit of film
    EXPECT_DOUBLE_EQ(f[0].diffusivity, 2);
    EXPECT_DOUBLE_EQ(f[0].biot, 2);
    EXPECT_FALSE(biot_warning(f[0]));
    EXPECT_DOUBLE_EQ(f[1].area, 2);
    EXPECT_DOUBLE_EQ(f[1].diffusivity, 8);
    EXPECT_DOUBLE_EQ(f[1].biot, 1e-6 * 0.5 / 8);
    ASSERT_TRUE(biot_warning(f[1]));
    EXPECT_NE(biot_warning(f[1])->find("--convection west: Biot number h L / k = 6.25e-08"), std::string::npos);

    std::ostringstream out;
    print_summary(out, t, std::nullopt, "m.geo", "out", "poisson");
    EXPECT_NE(out.str().find("    convection  bottom = 4,20           1 edges\n"
                             "      length 1, h A 4, Biot h L / k 2 (L 1, k 2)\n"),
              std::string::npos)
        << out.str();
}

TEST(GroupsJson, FormatOneWithIdsPerKindAndSeventeenDigits)
{
    InputTables t = two_triangles();
    t.mappings = {{"dirichlet", "left", 0.0, {0, 3}, 1},
                  {"neumann", "say \"hi\"\\", 0.1, {0, 1}, 2},
                  {"diffusivity", "copper", 5, {1}, 3},
                  {"source", "heater", -1e20, {}, 4},
                  {"convection", "fins", 2.5, {1, 0}, 5, -0.5}};
    EXPECT_EQ(groups_json(t),
              "{\n"
              "  \"format\": 1,\n"
              "  \"dimension\": 2,\n"
              "  \"groups\": [\n"
              "    {\"name\": \"left\", \"kind\": \"dirichlet\", \"value\": 0.0, \"nodes\": [0, 3]},\n"
              "    {\"name\": \"say \\\"hi\\\"\\\\\", \"kind\": \"neumann\", \"value\": 0.10000000000000001, "
              "\"table\": \"line_neumann_bc.txt\", \"records\": [0, 1]},\n"
              "    {\"name\": \"copper\", \"kind\": \"diffusivity\", \"value\": 5.0, \"elements\": [1]},\n"
              "    {\"name\": \"heater\", \"kind\": \"source\", \"value\": -1e+20, \"elements\": []},\n"
              "    {\"name\": \"fins\", \"kind\": \"convection\", \"h\": 2.5, \"u_inf\": -0.5, "
              "\"table\": \"line_robin_bc.txt\", \"records\": [1, 0]}\n"
              "  ]\n"
              "}\n");
    t.dim = 3;
    EXPECT_NE(groups_json(t).find("\"table\": \"surf_neumann_bc.txt\""), std::string::npos);
    EXPECT_NE(groups_json(t).find("\"table\": \"surf_robin_bc.txt\""), std::string::npos);
}

// Insulated groups follow the mappings, listed by their nodes.
TEST(GroupsJson, InsulatedGroupsAfterTheMappings)
{
    InputTables t = two_triangles();
    t.insulated = {{"insulated", "top", 0.0, {2, 3}, 0}};
    // With no mappings the insulated group is the first and last entry, so no comma may stand
    // before or after it.
    EXPECT_EQ(groups_json(t), "{\n"
                              "  \"format\": 1,\n"
                              "  \"dimension\": 2,\n"
                              "  \"groups\": [\n"
                              "    {\"name\": \"top\", \"kind\": \"insulated\", \"value\": 0.0, \"nodes\": [2, 3]}\n"
                              "  ]\n"
                              "}\n");
    t.mappings = {{"dirichlet", "left", 0.0, {0, 3}, 1}};
    const std::string json = groups_json(t);
    EXPECT_LT(json.find("\"left\""), json.find("\"top\""));
}

// The thresholds are for linear meshes; a quadratic one's rows hold about
// twice the entries in 3D, so it reaches them with half the nodes.
TEST(SolveCommand, LdltUnlessTheMeshIsLargeAndThreeDimensional)
{
    struct Case {
        int dim, order;
        std::size_t nodes;
        const char* answers;
    };
    for (const Case& c : std::vector<Case>{{2, 1, 1000000, "\\n2\\n5\\n"},
                                           {2, 2, 1000000, "\\n2\\n5\\n"},
                                           {3, 1, kIterativeNodes3D, "\\n2\\n5\\n"},
                                           {3, 1, kIterativeNodes3D + 1, "\\n2\\n1\\n"},
                                           {3, 2, kIterativeNodes3D * 2 / 5, "\\n2\\n5\\n"},
                                           {3, 2, kIterativeNodes3D * 3 / 5, "\\n2\\n1\\n"}}) {
        InputTables t;
        t.dim = c.dim;
        t.order = c.order;
        t.coordinates.resize(c.nodes);
        EXPECT_NE(solve_command(t, "out", "build/poisson").find(c.answers), std::string::npos)
            << c.dim << "D, order " << c.order << ", " << c.nodes << " nodes";
    }
}

// poisson-mpi from kParallelNodes3D nodes in 3D, a rank per kNodesPerRank,
// no more than the processors; a quadratic mesh's nodes count by its
// longer rows.
TEST(SolveCommand, RanksFollowTheNodesAndTheirRows)
{
    struct Case {
        int dim, order;
        std::size_t nodes;
        unsigned processors, ranks;
    };
    for (const Case& c : std::vector<Case>{{3, 1, kParallelNodes3D, 8, 0},
                                           {3, 1, kParallelNodes3D + 1, 8, 1},
                                           {3, 1, 4 * kNodesPerRank, 8, 4},
                                           {3, 1, 40 * kNodesPerRank, 8, 8},
                                           {2, 1, 40 * kNodesPerRank, 8, 0},
                                           {3, 2, 4 * kNodesPerRank, 8, 7}}) {
        InputTables t;
        t.dim = c.dim;
        t.order = c.order;
        t.coordinates.resize(c.nodes);
        EXPECT_EQ(suggested_ranks(t, c.processors), c.ranks) << c.dim << "D, order " << c.order << ", " << c.nodes;
    }
}

TEST(SolveCommand, FolderIsOnePosixShellWord)
{
    InputTables t = two_triangles();
    // Letters, digits, slash, underscore and dot need no quoting, so this folder is written bare.
    // The doubled backslashes put a literal \n in the command, which the shell's printf turns into
    // line ends.
    EXPECT_EQ(solve_command(t, "runs/plate_2.v1", "build/poisson"),
              "printf '%s\\n2\\n5\\n1\\n-1\\n' runs/plate_2.v1 | build/poisson");
    // A single-quoted word cannot contain a single quote, so the word is closed, an escaped quote
    // added and the word reopened: it'\''s. Inside the quotes $HOME stays literal text.
    EXPECT_EQ(solve_command(t, "my runs/it's $HOME", "my bin/poisson"),
              "printf '%s\\n2\\n5\\n1\\n-1\\n' 'my runs/it'\\''s $HOME' | 'my bin/poisson'");
}

TEST(MeshQuality, WorstElementItsCentroidAndSliverCount)
{
    InputTables t = two_triangles();
    // One value per element, in connectivity order. The magnitude is what gets compared and
    // reported, so -0.05 comes back as 0.05.
    auto q = assess_quality(t, {0.9, -0.05});  // the sign (orientation) does not matter
    ASSERT_TRUE(q);
    EXPECT_EQ(q->element, 1u);
    EXPECT_EQ(q->quality, 0.05);
    // Element 1 has nodes 0, 2 and 3 at (0,0), (1,1) and (0,1), so its centroid is ((0+1+0)/3,
    // (0+1+1)/3).
    EXPECT_DOUBLE_EQ(q->centroid[0], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(q->centroid[1], 2.0 / 3.0);
    // Only 0.05 lies below the 0.1 named in the warning; 0.9 does not count.
    EXPECT_EQ(q->slivers, 1u);
    ASSERT_TRUE(sliver_warning(q, 2));
    EXPECT_NE(sliver_warning(q, 2)->find("1 element with quality (SICN) below 0.1"), std::string::npos);

    // A measured mesh with no element under the limit gives no warning.
    EXPECT_FALSE(sliver_warning(assess_quality(t, {0.9, 0.8}), 2));
    EXPECT_FALSE(assess_quality(t, {}));     // not measured
    EXPECT_FALSE(assess_quality(t, {0.5}));  // not one value per element
}

}  // namespace
}  // namespace prep
