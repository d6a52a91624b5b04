// build_tables on hand-made meshes: renumbering, orientation, group mapping
// and the refusals that keep an ill-posed folder from being written.
#include <gtest/gtest.h>

#include "build_tables.h"
#include "prep_error.h"

namespace prep {
namespace {

using Cells = std::vector<std::vector<std::size_t>>;
using Rows = std::vector<std::pair<std::size_t, double>>;

// Unit square split along the diagonal (0,0)-(1,1), plus a stray node at the
// front (as a circle centre would leave). The second triangle is clockwise.
//   4 (0,1) ---- 3 (1,1)
//   |          / |
//   |       /    |
//   1 (0,0) ---- 2 (1,0)        0: stray (0.5, 0.25)
// After dropping node 0 every id goes down by one.
MeshData square()
{
    MeshData m;
    m.dim = 2;
    m.points = {{0.5, 0.25, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.cells = {1, 2, 3, 1, 4, 3};
    m.cell_block = {0, 1};  // one block per triangle
    m.block_groups = {{4}, {5}};
    m.groups = {
        {"left", 1, {1, 4}, {1, 4}},     {"right", 1, {2, 3}, {2, 3}}, {"bottom", 1, {1, 2}, {1, 2}},
        {"diagonal", 1, {1, 3}, {1, 3}}, {"lower", 2, {1, 2, 3}, {}},  {"upper", 2, {1, 3, 4}, {}},
    };
    return m;
}

Options with_dirichlet(std::vector<NamedValue> d)
{
    Options o;
    o.dirichlet = std::move(d);
    return o;
}

// The PrepError message, or "" when the tables were built.
std::string error_of(const MeshData& m, const Options& o)
{
    try {
        build_tables(m, o);
    } catch (const PrepError& e) {
        return e.what();
    }
    return "";
}

TEST(BuildTables, DropsStrayNodeRenumbersAndOrientsCounterClockwise)
{
    InputTables t = build_tables(square(), with_dirichlet({{"left", 0}}));
    ASSERT_EQ(t.coordinates.size(), 4u);
    EXPECT_EQ(t.dropped_nodes, 1u);
    EXPECT_EQ(t.coordinates[0], (Point{0, 0, 0}));
    // (1,4,3) is clockwise; swapping its last two nodes gives (1,3,4) -> (0,2,3).
    EXPECT_EQ(t.connectivity, (Cells{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(t.reoriented_cells, 1u);
}

TEST(BuildTables, DirichletGroupsSharingACornerWithTheSameValue)
{
    InputTables t = build_tables(square(), with_dirichlet({{"left", 0}, {"bottom", 0}, {"right", 0}}));
    EXPECT_EQ(t.dirichlet, (Rows{{0, 0.0}, {1, 0.0}, {2, 0.0}, {3, 0.0}}));
    ASSERT_EQ(t.mappings.size(), 3u);
    EXPECT_EQ(t.mappings[2].ids, (std::vector<std::size_t>{1, 2}));  // right: (1,0) and (1,1)
}

TEST(BuildTables, NeumannRecordPerBoundaryEdgeWithRenumberedNodes)
{
    Options o = with_dirichlet({{"left", 0}});
    o.neumann = {{"right", 2.5}, {"bottom", -1}};
    InputTables t = build_tables(square(), o);
    ASSERT_EQ(t.neumann.size(), 2u);
    EXPECT_EQ(t.neumann[0].nodes, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(t.neumann[0].value, 2.5);
    EXPECT_EQ(t.neumann[1].nodes, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(t.neumann[1].value, -1);
}

// Convection records per boundary edge, beside Neumann ones, counted in
// their own table; with h > 0 they anchor the solution without a Dirichlet
// node, and a group under convection is not insulated.
TEST(BuildTables, ConvectionRecordPerBoundaryEdgeAnchorsWithoutDirichlet)
{
    Options o;
    o.neumann = {{"left", -1, 1}};
    o.convection = {{"right", 2.5, 20, 2}, {"bottom", 0, 7, 3}};
    const InputTables t = build_tables(square(), o);
    EXPECT_TRUE(t.dirichlet.empty());
    ASSERT_EQ(t.convection.size(), 2u);
    EXPECT_EQ(t.convection[0].nodes, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(t.convection[0].h, 2.5);
    EXPECT_EQ(t.convection[0].u_inf, 20);
    EXPECT_EQ(t.convection[1].nodes, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(t.convection[1].h, 0);
    ASSERT_EQ(t.neumann.size(), 1u);
    ASSERT_EQ(t.mappings.size(), 3u);
    EXPECT_EQ(t.mappings[1].option, "convection");
    EXPECT_EQ(t.mappings[1].value, 2.5);
    EXPECT_EQ(t.mappings[1].u_inf, 20);
    EXPECT_EQ(t.mappings[1].ids, (std::vector<std::size_t>{0}));  // rows of the convection table
    EXPECT_EQ(t.mappings[2].ids, (std::vector<std::size_t>{1}));
    for (const MappingCount& m : t.insulated) EXPECT_NE(m.name, "right");
}

TEST(BuildTables, DomainGroupsGiveElementValuesAndDefaultsFillTheRest)
{
    Options o = with_dirichlet({{"left", 0}});
    o.diffusivity = {{"upper", 50}};
    o.source = {{"lower", 3}};
    o.default_diffusivity = 2;
    o.default_source = -1;
    InputTables t = build_tables(square(), o);
    EXPECT_EQ(t.diffusivity, (std::vector<double>{2, 50}));
    EXPECT_EQ(t.source, (std::vector<double>{3, -1}));
}

// groups.json is built from these: ids in the written tables, in command-line order.
TEST(BuildTables, MappingsListTheirIdsInCommandLineOrder)
{
    MeshData m = square();
    m.block_groups = {{4, 5}, {5}};
    Options o;
    o.source = {{"upper", 1, 1}};
    o.neumann = {{"bottom", 2, 2}, {"right", 3, 4}};
    o.dirichlet = {{"left", 0, 3}};
    InputTables t = build_tables(m, o);
    ASSERT_EQ(t.mappings.size(), 4u);
    EXPECT_EQ(t.mappings[0].name, "upper");
    EXPECT_EQ(t.mappings[0].ids, (std::vector<std::size_t>{0, 1}));  // both cells lie in "upper"
    EXPECT_EQ(t.mappings[1].name, "bottom");
    EXPECT_EQ(t.mappings[1].ids, (std::vector<std::size_t>{0}));  // Neumann record rows
    EXPECT_EQ(t.mappings[2].name, "left");
    EXPECT_EQ(t.mappings[2].ids, (std::vector<std::size_t>{0, 3}));  // node ids
    EXPECT_EQ(t.mappings[3].name, "right");
    EXPECT_EQ(t.mappings[3].ids, (std::vector<std::size_t>{1}));
}

// The insulated boundary for groups.json: boundary groups no Dirichlet or
// Neumann mapping names, by their nodes in the written tables, groups of one
// name merged; points and domain groups are no boundary.
TEST(BuildTables, UnmappedBoundaryGroupsAreListedAsInsulated)
{
    MeshData m = square();
    Group top;  // the top edge, under the right side's name too
    top.name = "right";
    top.dim = 1;
    top.nodes = {3, 4};
    Group corner;
    corner.name = "corner";
    corner.nodes = {1};
    m.groups.push_back(top);
    m.groups.push_back(corner);
    Options o = with_dirichlet({{"left", 0}});
    o.neumann = {{"bottom", 1}};
    const InputTables t = build_tables(m, o);
    ASSERT_EQ(t.insulated.size(), 2u);
    EXPECT_EQ(t.insulated[0].name, "right");
    EXPECT_EQ(t.insulated[0].option, "insulated");
    EXPECT_EQ(t.insulated[0].ids, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(t.insulated[1].name, "diagonal");  // inside the body: the reader finds no boundary edge
    EXPECT_EQ(t.insulated[1].ids, (std::vector<std::size_t>{0, 2}));
}

TEST(BuildTables, ElementInTwoGroupsWithTheSameValueIsFine)
{
    MeshData m = square();
    m.block_groups = {{4, 5}, {5}};
    Options o = with_dirichlet({{"left", 0}});
    o.diffusivity = {{"lower", 7}, {"upper", 7}};
    EXPECT_EQ(build_tables(m, o).diffusivity, (std::vector<double>{7, 7}));
}

// Each case must be refused with a message holding the given fragments.
struct Refusal {
    const char* what;
    MeshData mesh;
    Options options;
    std::vector<std::string> fragments;
};

void expect_refused(const std::vector<Refusal>& cases)
{
    for (const Refusal& c : cases) {
        std::string message = error_of(c.mesh, c.options);
        EXPECT_FALSE(message.empty()) << c.what;
        for (const std::string& f : c.fragments)
            EXPECT_NE(message.find(f), std::string::npos) << c.what << ": '" << message << "' lacks '" << f << "'";
    }
}

TEST(BuildTables, RefusesAmbiguousOrIllPosedInput)
{
    MeshData lifted = square();
    lifted.points[3][2] = 0.1;
    MeshData flat = square();
    flat.points[4] = {2, 2, 0};  // on the line through (0,0) and (1,1)
    MeshData empty = square();
    empty.cells.clear();
    empty.cell_block.clear();
    MeshData both = square();
    both.block_groups = {{4, 5}, {5}};

    Options neumann_inside = with_dirichlet({{"left", 0}});
    neumann_inside.neumann = {{"diagonal", 1}};
    Options neumann_twice = with_dirichlet({{"left", 0}});
    neumann_twice.neumann = {{"right", 1}, {"right", 2}};
    MeshData renamed = square();  // the left edge under a second name too
    renamed.groups.push_back({"west", 1, {1, 4}, {1, 4}});
    Options flux_on_fixed_edge = with_dirichlet({{"left", 0}});
    flux_on_fixed_edge.neumann = {{"west", 1}};
    Options material_on_curve = with_dirichlet({{"left", 0}});
    material_on_curve.diffusivity = {{"left", 1}};
    Options material_clash = with_dirichlet({{"left", 0}});
    material_clash.diffusivity = {{"lower", 1}, {"upper", 2}};

    std::vector<Refusal> cases = {
        {"unknown group lists the model's groups",
         square(),
         with_dirichlet({{"hole", 0}}),
         {"hole", "no physical group", "'left' (dim 1)", "'upper' (dim 2)"}},
        {"two Dirichlet values on one node",
         square(),
         with_dirichlet({{"left", 0}, {"bottom", 1}}),
         {"(0, 0)", "'left'", "'bottom'"}},
        {"no Dirichlet node", square(), Options{}, {"no Dirichlet node"}},
        {"Neumann on an interior edge", square(), neumann_inside, {"diagonal", "not on the boundary"}},
        {"one edge given two Neumann values", square(), neumann_twice, {"both 'right' and 'right'"}},
        {"Neumann on an edge of a Dirichlet group",
         renamed,
         flux_on_fixed_edge,
         {"--neumann west", "also belongs to 'left'", "one condition"}},
        {"material on a boundary group", square(), material_on_curve, {"--diffusivity left", "not with dimension 2"}},
        {"element in two groups with different values", both, material_clash, {"'lower'", "'upper'"}},
        {"2D model off the plane z = 0", lifted, with_dirichlet({{"left", 0}}), {"z = 0"}},
        {"degenerate triangle", flat, with_dirichlet({{"left", 0}}), {"degenerate"}},
        {"no elements", empty, with_dirichlet({{"left", 0}}), {"no triangles"}},
    };
    expect_refused(cases);
}
// A boundary edge takes one condition, and convection anchors only with h > 0.
TEST(BuildTables, RefusesConvectionOffTheBoundaryOrUnderASecondCondition)
{
    MeshData renamed = square();  // the left edge under a second name too
    renamed.groups.push_back({"west", 1, {1, 4}, {1, 4}});
    auto convection = [](std::vector<Convection> c, std::vector<NamedValue> dirichlet = {},
                         std::vector<NamedValue> neumann = {}) {
        Options o = with_dirichlet(std::move(dirichlet));
        o.convection = std::move(c);
        o.neumann = std::move(neumann);
        return o;
    };
    expect_refused({
        {"convection on an interior edge",
         square(),
         convection({{"diagonal", 1, 0}}),
         {"--convection diagonal", "not on the boundary"}},
        {"convection on an edge of a Dirichlet group",
         renamed,
         convection({{"west", 1, 0}}, {{"left", 0}}),
         {"--convection west", "also belongs to 'left', given --dirichlet", "one condition"}},
        {"convection on an edge of a Neumann group",
         renamed,
         convection({{"west", 1, 0}}, {{"bottom", 0}}, {{"left", 1}}),
         {"--convection west", "also belongs to 'left', given --neumann", "one condition"}},
        {"one edge in two convection groups",
         renamed,
         convection({{"left", 1, 0}, {"west", 2, 0}}),
         {"--convection: a boundary edge", "both 'left' and 'west'"}},
        {"convection with h = 0 anchors nothing",
         square(),
         convection({{"right", 0, 5}}),
         {"no Dirichlet node", "H > 0"}},
        {"convection on a domain group",
         square(),
         convection({{"upper", 1, 0}}, {{"left", 0}}),
         {"--convection upper", "not with dimension 1"}},
    });
}

// One positive tetrahedron, node 0 stray, node order given negatively; the
// slope's face makes a surface record, Neumann or convection.
TEST(BuildTables, TetrahedronReorientedAndSurfaceRecordsKept)
{
    MeshData m;
    m.dim = 3;
    m.points = {{9, 9, 9}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    m.cells = {1, 3, 2, 4};
    m.cell_block = {0};
    m.block_groups = {{}};
    m.groups = {{"base", 2, {1, 2, 3}, {1, 2, 3}}, {"slope", 2, {2, 3, 4}, {2, 3, 4}}};
    Options o = with_dirichlet({{"base", 1}});
    o.neumann = {{"slope", 4}};
    InputTables t = build_tables(m, o);
    EXPECT_EQ(t.connectivity, (Cells{{0, 1, 2, 3}}));
    EXPECT_EQ(t.dirichlet, (Rows{{0, 1.0}, {1, 1.0}, {2, 1.0}}));
    ASSERT_EQ(t.neumann.size(), 1u);
    EXPECT_EQ(t.neumann[0].nodes, (std::vector<std::size_t>{1, 2, 3}));

    Options cooled;
    cooled.convection = {{"slope", 0.5, 3}};
    const InputTables c = build_tables(m, cooled);
    ASSERT_EQ(c.convection.size(), 1u);
    EXPECT_EQ(c.convection[0].nodes, (std::vector<std::size_t>{1, 2, 3}));
}

// A quadratic tetrahedron (VTK's node order) given negatively, its slope's
// face bent outwards: the cell is reoriented with its edge nodes, the face
// record has its 6 nodes and the boundary is found by the vertices. An edge
// node pushed through the opposite face folds the cell, which is refused.
TEST(BuildTables, QuadraticTetrahedronReorientedFoldedOneRefused)
{
    MeshData m;
    m.dim = 3;
    m.order = 2;
    //             0          1          2          3          4: (0,1)       5: (1,2)
    m.points = {{0, 0, 0},
                {1, 0, 0},
                {0, 1, 0},
                {0, 0, 1},
                {0.5, 0, 0},
                {0.55, 0.55, 0.1},
                // 6: (2,0)      7: (0,3)      8: (1,3)             9: (2,3)
                {0, 0.5, 0},
                {0, 0, 0.5},
                {0.55, 0.1, 0.55},
                {0.1, 0.55, 0.55}};
    // Vertices 0 2 1 3 (negative): edges (0,2) (2,1) (1,0) (0,3) (2,3) (1,3).
    m.cells = {0, 2, 1, 3, 6, 5, 4, 7, 9, 8};
    m.cell_block = {0};
    m.block_groups = {{}};
    m.groups = {{"base", 2, {0, 1, 2, 4, 5, 6}, {0, 1, 2, 4, 5, 6}},
                {"slope", 2, {1, 2, 3, 5, 8, 9}, {1, 2, 3, 5, 9, 8}}};
    Options o = with_dirichlet({{"base", 1}});
    o.neumann = {{"slope", 4}};
    InputTables t = build_tables(m, o);
    EXPECT_EQ(t.order, 2);
    EXPECT_EQ(t.connectivity, (Cells{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}));
    EXPECT_EQ(t.reoriented_cells, 1u);
    ASSERT_EQ(t.neumann.size(), 1u);
    EXPECT_EQ(t.neumann[0].nodes, (std::vector<std::size_t>{1, 2, 3, 5, 9, 8}));

    m.points[7] = {0.4, 0.4, 0.3};  // edge node of (0,3) beyond the face (1,2,3)
    EXPECT_NE(error_of(m, o).find("element 0 near (0, 0, 0) is folded by its curved edges"), std::string::npos)
        << error_of(m, o);
}

}  // namespace
}  // namespace prep
