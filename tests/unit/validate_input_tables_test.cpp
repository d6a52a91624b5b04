// What the mesh stages need beyond the row counts: element kind, column
// counts, node references in range, usable Neumann records, and elements
// that are neither degenerate nor of mixed orientation. Each refusal names
// the table and the value at fault.
#include "input/check_data.h"
#include "input/validate_input_tables.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using tables = input_tables;

tables valid_2d() { return square_tables(); }

// Two positively oriented tetrahedra sharing the face 0-1-2; a surface
// record on face 0-1-3.
tables valid_3d()
{
    tables t;
    t.general = rows({{10}, {5}, {2}, {1}, {1}, {0}, {1}});
    t.coordinates = rows({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}});
    // Element 1 lists node 2 before node 1 because its fourth node lies below the shared face;
    // that keeps (p1-p0).((p2-p0)x(p3-p0)) at 1 for both elements.
    t.connectivity = rows({{0, 1, 2, 3}, {0, 2, 1, 4}});
    t.dirichlet_bc = rows({{3, 1}, {4, 2}});
    t.material = rows({{1}, {2}});
    t.source = rows({{0}, {1}});
    t.line_neumann_bc = rows({{0}});
    t.surf_neumann_bc = rows({{0, 1, 3, 2.5}});
    return t;
}

std::string problem(tables const& t)
{
    // The call needs a place for the sign, which this helper drops; an empty result means that the
    // tables were accepted.
    int orientation = 0;
    return validate_input_tables(t, orientation);
}

int orientation_of(tables const& t)
{
    int orientation = 0;
    // The reason is dropped here, so a caller has to check problem() separately, as
    // ValidMeshesPass does.
    validate_input_tables(t, orientation);
    return orientation;
}

bool consistent(tables const& t)
{
    return check_data(t.general, t.connectivity, t.coordinates, t.dirichlet_bc, t.material, t.source, t.line_neumann_bc,
                      t.surf_neumann_bc);
}

struct rejection {
    char const* name;
    // Builds the tables when the case runs, so each case starts from a fresh valid set and no
    // tables are built while the list itself is initialised.
    std::function<tables()> make;
    std::vector<char const*> named;  // what the reason must mention
};

// Takes the tables by value, so the change touches only this call's own set, which is then
// returned.
tables changed(tables t, std::function<void(tables&)> const& change)
{
    change(t);
    return t;
}

std::vector<rejection> const rejections = {
    {"element type 7",
     [] { return changed(valid_2d(), [](tables& t) { t.general(0, 0) = 7; }); },
     {"general.txt", "7"}},
    {"three coordinate columns for triangles",
     [] {
         return changed(valid_2d(), [](tables& t) {
             t.coordinates = rows({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
         });
     },
     {"coordinates.txt", "3"}},
    {"two coordinate columns for tetrahedra",
     [] { return changed(valid_3d(), [](tables& t) { t.coordinates = t.coordinates.leftCols(2).eval(); }); },
     {"coordinates.txt", "2"}},
    {"extra connectivity column",
     [] { return changed(valid_2d(), [](tables& t) {
              // The added column holds a valid node id, so a range check cannot be the reason for
              // refusal.
              t.connectivity = rows({{0, 1, 2, 0}, {0, 2, 3, 0}});
          }); },
     {"connectivity.txt", "4"}},
    {"three connectivity columns for tetrahedra",
     [] { return changed(valid_3d(), [](tables& t) { t.connectivity = t.connectivity.leftCols(3).eval(); }); },
     {"connectivity.txt", "3"}},
    {"connectivity node id equal to the node count",
     [] { return changed(valid_2d(), [](tables& t) { t.connectivity(1, 2) = 4; }); },
     {"connectivity.txt", "line 2", "4"}},
    {"connectivity node id -1",
     [] { return changed(valid_2d(), [](tables& t) { t.connectivity(0, 1) = -1; }); },
     {"connectivity.txt", "line 1", "-1"}},
    {"Dirichlet node id out of range",
     [] { return changed(valid_2d(), [](tables& t) { t.dirichlet_bc(1, 0) = 17; }); },
     {"dirichlet_bc.txt", "line 2", "17"}},
    {"Dirichlet table of one column",
     [] { return changed(valid_2d(), [](tables& t) {
              t.dirichlet_bc = rows({{0}, {3}});
          }); },
     {"dirichlet_bc.txt"}},
    {"line record node id out of range",
     [] { return changed(valid_2d(), [](tables& t) { t.line_neumann_bc(0, 1) = 9; }); },
     {"line_neumann_bc.txt", "9"}},
    {"line record without its value column",
     [] { return changed(valid_2d(), [](tables& t) {
              t.line_neumann_bc = rows({{1, 2}});
          }); },
     {"line_neumann_bc.txt"}},
    {"connectivity node id 2.9 (would truncate to node 2)",
     [] { return changed(valid_2d(), [](tables& t) { t.connectivity(0, 2) = 2.9; }); },
     {"connectivity.txt", "line 1", "2.9", "whole"}},
    {"Dirichlet node id 0.99 (would truncate to node 0)",
     [] { return changed(valid_2d(), [](tables& t) { t.dirichlet_bc(0, 0) = 0.99; }); },
     {"dirichlet_bc.txt", "line 1", "0.99", "whole"}},
    {"Dirichlet node id -0.5",
     [] { return changed(valid_2d(), [](tables& t) { t.dirichlet_bc(0, 0) = -0.5; }); },
     {"dirichlet_bc.txt", "line 1", "-0.5"}},
    {"line record node id 1.9",
     [] { return changed(valid_2d(), [](tables& t) { t.line_neumann_bc(0, 0) = 1.9; }); },
     {"line_neumann_bc.txt", "1.9"}},
    {"edge records in a tetrahedron mesh",
     [] { return changed(valid_3d(), [](tables& t) {
              // Raising the count from 0 to 1 puts the record in force, and its nodes 0 and 1
              // exist, so the element kind is what is left to refuse.
              t.general(5, 0) = 1, t.line_neumann_bc = rows({{0, 1, 4}});
          }); },
     {"line_neumann_bc.txt", "tetrahedron"}},
    {"coordinates far enough apart to overflow the Jacobian",
     [] { return changed(valid_2d(), [](tables& t) { t.coordinates(1, 0) = 1e300, t.coordinates(2, 1) = 1e300; }); },
     {"element 0", "overflow"}},
    {"surface records with triangles",
     [] {
         // Nodes 0, 1 and 2 exist and the count matches, so the refusal must come from announcing
         // surface records for triangles, and the reason blames general.txt.
         return changed(valid_2d(), [](tables& t) { t.general(6, 0) = 1, t.surf_neumann_bc = rows({{0, 1, 2, 1}}); });
     },
     {"general.txt"}},
    {"surface record node id out of range",
     [] { return changed(valid_3d(), [](tables& t) { t.surf_neumann_bc(0, 2) = 5; }); },
     {"surf_neumann_bc.txt", "5"}},
    {"surface record without its value column",
     [] { return changed(valid_3d(), [](tables& t) {
              t.surf_neumann_bc = rows({{0, 1, 3}});
          }); },
     {"surf_neumann_bc.txt"}},
    {"collinear triangle",
     [] { return changed(valid_2d(), [](tables& t) { t.coordinates.row(3) << 2, 2; }); },
     {"element 1"}},
    {"coincident triangle nodes",
     [] { return changed(valid_2d(), [](tables& t) { t.connectivity.row(1) << 0, 2, 2; }); },
     {"element 1"}},
    {"coplanar tetrahedron",
     [] { return changed(valid_3d(), [](tables& t) { t.coordinates.row(4) << 1, 1, 0; }); },
     {"element 1"}},
    {"non-finite coordinate",
     [] {
         // Node 1 belongs to element 0 alone, so the reason can name only that element. The
         // collinear case works the same way: node 3 moved to (2, 2) falls on the line through
         // nodes 0 and 2 and flattens element 1 only.
         return changed(valid_2d(), [](tables& t) { t.coordinates(1, 0) = std::numeric_limits<double>::quiet_NaN(); });
     },
     {"element 0"}},
    {"triangle orientations mixed",
     [] { return changed(valid_2d(), [](tables& t) { t.connectivity.row(1) << 0, 3, 2; }); },
     {"element 1"}},
    {"tetrahedron orientations mixed",
     [] { return changed(valid_3d(), [](tables& t) { t.connectivity.row(1) << 0, 1, 2, 4; }); },
     {"element 1"}},
};

}  // namespace

TEST(InputValidation, RejectionTableNamesTheCulprit)
{
    for (auto const& r : rejections) {
        SCOPED_TRACE(r.name);
        tables const t = r.make();
        // ASSERT leaves the whole test, so the cases after a failing one do not run.
        ASSERT_TRUE(consistent(t)) << "the case must pass the row-count check to reach validation";
        std::string const why = problem(t);
        ASSERT_FALSE(why.empty());
        EXPECT_EQ(why.find('\n'), std::string::npos) << "one line: " << why;
        // Plain substring search, in any order: "4" is also found inside "14".
        for (char const* word : r.named) EXPECT_NE(why.find(word), std::string::npos) << "'" << word << "' in: " << why;
    }
}

TEST(InputValidation, ValidMeshesPass)
{
    struct accepted {
        char const* name;
        tables t;
        // Counter-clockwise triangles give 1. For tetrahedra the sign is opposite to that of
        // (p1-p0).((p2-p0)x(p3-p0)): valid_3d has 1 there and expects -1.
        int orientation;  // the sign of the Jacobian determinants
    };
    std::vector<accepted> const cases = {
        {"2D square", valid_2d(), 1},
        {"3D pair of tetrahedra", valid_3d(), -1},
        {"2D without Neumann records",
         changed(valid_2d(), [](tables& t) { t.general(5, 0) = 0, t.line_neumann_bc = rows({{0}}); }), 1},
        {"clockwise-only triangles",
         changed(valid_2d(),
                 [](tables& t) {
                     // Both triangles of the square are turned, so they still agree with each
                     // other: (0,0), (1,1), (1,0) has a cross product of -1.
                     t.connectivity = rows({{0, 2, 1}, {0, 3, 2}});
                 }),
         -1},
        {"negatively oriented tetrahedra only",
         changed(valid_3d(),
                 [](tables& t) {
                     // Again both elements are turned. Node 4 lies below the face, so 0 1 2 4 and
                     // 0 2 1 3 have the same sign.
                     t.connectivity = rows({{0, 2, 1, 3}, {0, 1, 2, 4}});
                 }),
         1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(consistent(c.t));
        EXPECT_EQ(problem(c.t), "");
        EXPECT_EQ(orientation_of(c.t), c.orientation);
    }
}

TEST(InputValidation, MixedOrientationNamesTheFirstElementDifferingFromElementZero)
{
    // Elements 0 and 1 fill the left square, 2 and 3 the right one.
    mesh m = triangle_grid(2, 1);  // four counter-clockwise triangles
    m.connectivity.row(2) << m.connectivity(2, 0), m.connectivity(2, 2), m.connectivity(2, 1);
    m.connectivity.row(3) << m.connectivity(3, 0), m.connectivity(3, 2), m.connectivity(3, 1);
    tables t;
    // Six nodes, four elements, one Dirichlet record announced as 1 + 0, and no Neumann records.
    t.general = rows({{5}, {6}, {4}, {1}, {0}, {0}, {0}});
    t.coordinates = m.coordinates;
    t.connectivity = m.connectivity;
    t.dirichlet_bc = rows({{0, 1}});
    t.material = Eigen::MatrixXd::Ones(4, 1);
    t.source = Eigen::MatrixXd::Zero(4, 1);
    t.line_neumann_bc = rows({{0}});
    t.surf_neumann_bc = rows({{0}});
    ASSERT_TRUE(consistent(t));
    std::string const why = problem(t);
    // Rows 2 and 3 were both changed, yet the reason must name only the earlier one.
    EXPECT_NE(why.find("element 2"), std::string::npos) << why;
    EXPECT_EQ(why.find("element 3"), std::string::npos) << why;
}
