// Neumann edge and face records: their nodal loads (positive along edges,
// negative on faces), the x-y measure of edges, and value semantics.
#include "mesh/calculate_area_of_triangle.h"
#include "mesh/calculate_distance.h"
#include "mesh/line_neumann_bc_class.h"
#include "mesh/surf_tri_neumann_bc_class.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// Computes Neumann loads on single edge and face records and compares them exactly with
// hand-worked numbers. A record is first given its nodes, value and coordinates, and
// compute_contribution then turns them into one equal load per node; the helper here runs that
// sequence for either record type. The later tests vary the sequence: reading before computing,
// changing a copy, computing twice, and setting the determinant sign explicitly.
template <class record_type>
record_type computed_record(Eigen::MatrixXd const& nodes, double value, Eigen::MatrixXd const& coordinates)
{
    record_type record;
    record.set_nodes(nodes);
    record.set_value(value);
    record.set_coordinates(coordinates);
    record.compute_contribution();
    return record;
}

}  // namespace

TEST(NeumannEdge, LoadIsHalfOfValueTimesLengthPerNode)
{
    struct edge_case {
        char const* name;
        Eigen::MatrixXd coordinates;
        double value;
        double load;
    };
    // The load is value * length / 2: 2 * 5 / 2 = 5 for the 3-4-5 edge and -1.5 * 2 / 2 = -1.5 for
    // the vertical one. Length is taken between the first two rows, so the extra zero row in the
    // 3D cases adds nothing.
    std::vector<edge_case> const cases = {
        {"3-4-5 edge with value 2", rows({{0, 0}, {3, 4}}), 2.0, 5.0},
        {"same edge reversed", rows({{3, 4}, {0, 0}}), 2.0, 5.0},
        {"negative value", rows({{1, 1}, {1, 3}}), -1.5, -1.5},
        {"coincident end points", rows({{2, 2}, {2, 2}}), 4.0, 0.0},
        {"3D edge measured in x-y only", rows({{0, 0, 0}, {3, 4, 12}, {0, 0, 0}}), 2.0, 5.0},
        {"3D edge along z has no length", rows({{0, 0, 0}, {0, 0, 7}, {0, 0, 0}}), 2.0, 0.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The node ids 4 and 9 index nothing here; the load depends on the coordinates handed to
        // the record.
        auto const record = computed_record<line_neumann_bc_class>(rows({{4, 9}}), c.value, c.coordinates);
        EXPECT_EQ(record.get_nodal_contribution(), rows({{c.load, c.load}}));
    }
}

TEST(NeumannFace, LoadIsMinusValueTimesAreaOverThreePerNode)
{
    struct face_case {
        char const* name;
        Eigen::MatrixXd coordinates;
        double value;
        // What calculate_area_of_triangle returns: minus the area, whichever way the corners run,
        // so the minus sign says nothing about orientation.
        double area_function;
        double load;
    };
    // The load is value * area_function / 3. The y-z face has legs 3 and 4, so 1 * -6 / 3 = -2;
    // with value -3 and area 2 the signs cancel to 2.
    std::vector<face_case> const cases = {
        {"unit right triangle, value 3", rows({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 3.0, -0.5, -0.5},
        {"same face, other corner order", rows({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}), 3.0, -0.5, -0.5},
        {"face in the y-z plane (z counts)", rows({{0, 0, 0}, {0, 3, 0}, {0, 0, 4}}), 1.0, -6.0, -2.0},
        {"negative value gives positive loads", rows({{0, 0, 0}, {0, 0, 2}, {2, 0, 0}}), -3.0, -2.0, 2.0},
        {"degenerate face", rows({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}), 3.0, 0.0, 0.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calculate_area_of_triangle(c.coordinates), c.area_function);
        auto const record = computed_record<surf_tri_neumann_bc_class>(rows({{1, 2, 3}}), c.value, c.coordinates);
        EXPECT_EQ(record.get_nodal_contribution(), rows({{c.load, c.load, c.load}}));
    }
}

TEST(NeumannFace, LoadDividesByThreeRatherThanMultiplyingByAThird)
{
    // Area 1/2 and value 10: -5 / 3 is -1.6666666666666667, while
    // -5 * 0.3333333333333333 would be -1.6666666666666665.
    auto const record =
        computed_record<surf_tri_neumann_bc_class>(rows({{0, 1, 2}}), 10.0, rows({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // Exact comparison is deliberate: the two results differ only in the last digits, which a
    // tolerance would hide.
    EXPECT_EQ(record.get_nodal_contribution()(0, 0), -1.6666666666666667);
    EXPECT_NE(record.get_nodal_contribution()(0, 0), -5.0 * 0.3333333333333333);
}

TEST(NeumannRecord, NoContributionBeforeComputing)
{
    line_neumann_bc_class edge;
    surf_tri_neumann_bc_class face;
    edge.set_nodes(rows({{0, 1}}));
    face.set_nodes(rows({{0, 1, 2}}));
    // Setting the nodes alone leaves the contribution an empty matrix, not a row of zeros.
    EXPECT_EQ(edge.get_nodal_contribution().size(), 0);
    EXPECT_EQ(face.get_nodal_contribution().size(), 0);
}

TEST(NeumannRecord, CopyOwnsItsMatrices)
{
    auto const original = computed_record<line_neumann_bc_class>(rows({{0, 1}}), 2.0, rows({{0, 0}, {3, 4}}));
    line_neumann_bc_class copy = original;
    copy.set_nodes(rows({{7, 8}}));
    copy.set_value(10.0);
    copy.set_coordinates(rows({{0, 0}, {0, 1}}));
    copy.compute_contribution();
    // 10 * 1 / 2 = 5 per node, from the copy's own value and its unit-length edge.
    EXPECT_EQ(copy.get_nodal_contribution(), rows({{5, 5}}));
    EXPECT_EQ(original.get_nodes(), rows({{0, 1}}));
    EXPECT_EQ(original.get_value(), 2.0);
    EXPECT_EQ(original.get_nodal_contribution(), rows({{5, 5}}));
    // The result is stored in a separate matrix, so writing to it must not reach the record.
    Eigen::MatrixXd fetched = original.get_nodes();
    fetched(0, 0) = 42;
    EXPECT_EQ(original.get_nodes(), rows({{0, 1}}));
}

TEST(NeumannRecord, RecomputingFollowsTheCurrentFields)
{
    auto record =
        computed_record<surf_tri_neumann_bc_class>(rows({{0, 1, 2}}), 3.0, rows({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    // Only the value changes; the coordinates set earlier are reused. The new load 6 * -0.5 / 3 =
    // -1 replaces the old -0.5, where adding to it would give -1.5.
    record.set_value(6.0);
    record.compute_contribution();
    EXPECT_EQ(record.get_nodal_contribution(), rows({{-1, -1, -1}}));
}

TEST(EdgeLength, UsesTheFirstTwoColumnsOnly)
{
    EXPECT_EQ(calculate_distance(rows({{1, 2}, {4, 6}})), 5.0);
    // The z values -100 and 100 leave the 3-4-5 distance unchanged.
    EXPECT_EQ(calculate_distance(rows({{1, 2, -100}, {4, 6, 100}})), 5.0);
}

TEST(NeumannRecords, LoadTakesTheSignOfTheElementDeterminants)
{
    // By default the usual mesh's sign: +1 for triangles, -1 for tetrahedra.
    struct sign_case {
        char const* name;
        int sign;
        double edge_load, face_load;
    };
    // Magnitudes are 2 * 5 / 2 = 5 for the edge and 3 * 0.5 / 3 = 0.5 for the face, each
    // multiplied by the sign. A face with sign 1 is therefore positive, opposite to its default.
    sign_case const cases[] = {{"positive determinants", 1, 5.0, 0.5}, {"negative determinants", -1, -5.0, -0.5}};
    Eigen::MatrixXd const edge = rows({{0, 0}, {3, 4}}), face = rows({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        line_neumann_bc_class line;
        surf_tri_neumann_bc_class surface;
        line.set_value(2.0);
        line.set_coordinates(edge);
        // The sign is set before compute_contribution, which forms the loads. No nodes are set, as
        // the loads don't need them.
        line.set_determinant_sign(c.sign);
        line.compute_contribution();
        surface.set_value(3.0);
        surface.set_coordinates(face);
        surface.set_determinant_sign(c.sign);
        surface.compute_contribution();
        EXPECT_EQ(line.get_nodal_contribution(), rows({{c.edge_load, c.edge_load}}));
        EXPECT_EQ(surface.get_nodal_contribution(), rows({{c.face_load, c.face_load, c.face_load}}));
    }
}
