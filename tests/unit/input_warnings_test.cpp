// The warnings on input that can be solved but looks wrong: elements and
// Neumann records listed twice (in any node order), and records that are not
// a side of the mesh. Each names the file, the row and the twin row.
#include "input/input_warnings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Takes the tables by value, so a case can edit its own copy inside the initializer list below.
input_tables changed(input_tables t, std::function<void(input_tables&)> const& change)
{
    change(t);
    return t;
}

// Without edge records: a repeated element would make the square's edge
// record an inner edge too.
input_tables without_records(input_tables t)
{
    // Row 5 counts the line Neumann records, so it must drop to zero together with the table,
    // which keeps a single zero as its placeholder.
    t.general(5, 0) = 0;
    t.line_neumann_bc = rows({{0}});
    return t;
}

// The unit cube of six tetrahedra (tetrahedron_grid(1): node 4 + i + 2j is
// the top corner (i, j); the top's diagonal joins 4 and 7), fixed at node 0,
// with the given face records.
input_tables cube_tables(std::vector<std::vector<double>> const& faces)
{
    mesh const m = tetrahedron_grid(1);
    input_tables t;
    // Rows 1 to 3 count the 8 nodes, 6 elements and 1 fixed node; row 6 follows the number of face
    // records given.
    t.general = rows({{10}, {8}, {6}, {1}, {0}, {0}, {double(faces.size())}});
    t.coordinates = m.coordinates;
    t.connectivity = m.connectivity;
    t.dirichlet_bc = rows({{0, 0}});
    t.material = Eigen::MatrixXd::Ones(6, 1);
    t.source = Eigen::MatrixXd::Zero(6, 1);
    t.line_neumann_bc = rows({{0}});
    t.surf_neumann_bc = rows(faces);
    return t;
}

// A fan of `count` triangles around node 0: every element shares it, so one
// node's group holds the whole mesh.
input_tables fan_tables(int count)
{
    input_tables t;
    // One hub plus count + 1 rim nodes, since count triangles side by side need one more rim node
    // than there are triangles.
    t.coordinates.resize(count + 2, 2);
    t.coordinates.row(0) << 0, 0;
    for (int k = 0; k <= count; ++k) t.coordinates.row(k + 1) << 1.0, double(k);
    t.connectivity.resize(count, 3);
    // Triangle k joins the hub to rim nodes k + 1 and k + 2, counter-clockwise. The last one, k =
    // count - 1, ends at node count + 1, the last row of coordinates.
    for (int k = 0; k < count; ++k) t.connectivity.row(k) << 0, k + 1, k + 2;
    t.general = rows({{5}, {double(count + 2)}, {double(count)}, {1}, {0}, {0}, {0}});
    t.dirichlet_bc = rows({{0, 0}});
    t.material = Eigen::MatrixXd::Ones(count, 1);
    t.source = Eigen::MatrixXd::Zero(count, 1);
    t.line_neumann_bc = rows({{0}});
    t.surf_neumann_bc = rows({{0}});
    return t;
}

}  // namespace

TEST(InputWarnings, RepeatedRowsAndRecordsOffTheMesh)
{
    struct warning_case {
        char const* name;
        input_tables t;
        std::vector<std::string> expected;
    };
    std::vector<warning_case> const cases = {
        {"clean square", square_tables(), {}},
        {"element listed again in another order",
         changed(without_records(square_tables()),
                 [](input_tables& t) {
                     t.connectivity = rows({{0, 1, 2}, {0, 2, 3}, {2, 0, 1}});
                 }),
         {"warning: connectivity.txt line 3: element 2 has the same nodes as element 0; its stiffness is counted "
          "twice"}},
        {"both elements listed again, the second one twice",
         changed(without_records(square_tables()),
                 [](input_tables& t) {
                     // Elements 2 and 4 repeat element 1, and element 3 repeats element 0. The
                     // warning names element 2, the first repeat in row order, although its twin
                     // is not the first element.
                     t.connectivity = rows({{0, 1, 2}, {0, 2, 3}, {3, 0, 2}, {1, 2, 0}, {2, 3, 0}});
                 }),
         {"warning: connectivity.txt line 3: element 2 has the same nodes as element 1 (3 repeated elements in all); "
          "its stiffness is counted twice"}},
        {"edge listed again, nodes swapped",
         changed(square_tables(),
                 [](input_tables& t) {
                     // The count must match the three records set on the next line.
                     t.general(5, 0) = 3;
                     t.line_neumann_bc = rows({{1, 2, 1.5}, {2, 3, 1}, {2, 1, 1.5}});
                 }),
         {"warning: line_neumann_bc.txt line 3: nodes 2 1 repeat the edge of line 1; its flux is applied once per "
          "listing"}},
        {"edge that is no side of the mesh",
         changed(square_tables(),
                 [](input_tables& t) {
                     // The square is split along 0-2, so nodes 1 and 3 lie in no common triangle.
                     t.line_neumann_bc = rows({{1, 3, 1.5}});
                 }),
         {"warning: line_neumann_bc.txt line 1: nodes 1 3 are not an edge of the mesh, not a boundary edge; its flux "
          "is applied there anyway"}},
        {"convection edge across the square and one listed twice",
         changed(square_tables(),
                 [](input_tables& t) {
                     t.general.conservativeResize(9, 1);
                     // Resizing leaves added rows unset, so the last two are filled here; row 7
                     // counts the three convection records below.
                     t.general.bottomRows(2) << 3, 0;
                     // Edge 0 2 is the diagonal between both triangles. The third record repeats
                     // the second with its nodes swapped and another first value, so values play
                     // no part in the match.
                     t.line_robin_bc = rows({{0, 2, 1, 0}, {0, 1, 1, 0}, {1, 0, 2, 0}});
                 }),
         {"warning: line_robin_bc.txt line 1: nodes 0 2 are an inner edge (shared by 2 elements), not a boundary "
          "edge; its convection is applied there anyway",
          "warning: line_robin_bc.txt line 3: nodes 1 0 repeat the edge of line 2; its convection is applied once per "
          "listing"}},
        {"clean cube top", cube_tables({{4, 5, 7, 1}, {4, 7, 6, 1}}), {}},
        {"face listed three times",
         cube_tables({{4, 5, 7, 1}, {7, 4, 5, 1}, {4, 7, 6, 1}, {5, 7, 4, 2}}),
         {"warning: surf_neumann_bc.txt line 2: nodes 7 4 5 repeat the face of line 1 (2 repeated records in all); "
          "its flux is applied once per listing"}},
        {"faces on the other diagonal of the top",
         cube_tables({{4, 5, 6, 1}, {5, 7, 6, 1}}),
         {"warning: surf_neumann_bc.txt line 1: nodes 4 5 6 are not a face of the mesh, not a boundary face (2 such "
          "records in all); its flux is applied there anyway"}},
        {"fan with one triangle listed again far from its twin",
         changed(fan_tables(2000),
                 [](input_tables& t) {
                     t.connectivity.conservativeResize(2001, 3);
                     // Element 1500 of the fan is 0 1501 1502, the same three nodes in another
                     // order and 500 rows earlier.
                     t.connectivity.row(2000) << 1502, 0, 1501;
                     t.general(2, 0) = 2001;
                     // Material and source hold one row per element, so they grow with the
                     // connectivity; the fan's values were already ones and zeros.
                     t.material = Eigen::MatrixXd::Ones(2001, 1);
                     t.source = Eigen::MatrixXd::Zero(2001, 1);
                 }),
         {"warning: connectivity.txt line 2001: element 2000 has the same nodes as element 1500; its stiffness is "
          "counted twice"}},
        {"fan without repeats", fan_tables(2000), {}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole lists also fails on an extra warning or a changed order, and a clean
        // case must give an empty list.
        EXPECT_EQ(input_warnings(c.t), c.expected);
    }
}
