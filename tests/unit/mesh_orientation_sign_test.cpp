// The orientation sign that the Neumann loads take: +1 on meshes that run
// the usual way (counter-clockwise triangles, tetrahedra with
// (p1-p0).((p2-p0)x(p3-p0)) > 0), -1 on their reversed copies, judged from
// the determinant the input check computes.
#include "mesh/element_jacobian_determinant.h"
#include "mesh/mesh_orientation_sign.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <limits>

TEST(MeshOrientationSign, UsualMeshesArePositiveAndReversedOnesNegative)
{
    struct mesh_case {
        char const* name;
        mesh m;
        int expected;
    };
    std::vector<mesh_case> const cases = {
        {"counter-clockwise triangles", triangle_grid(2, 2), 1},
        {"clockwise triangles", reversed_orientation(triangle_grid(2, 2)), -1},
        {"usual tetrahedra", tetrahedron_grid(1), 1},
        {"reversed tetrahedra", reversed_orientation(tetrahedron_grid(1)), -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        for (Eigen::Index e = 0; e < c.m.connectivity.rows(); ++e)
            EXPECT_EQ(mesh_orientation_sign(
                          c.m.dim(), element_jacobian_determinant(c.m.coordinates, c.m.connectivity, e, c.m.dim())),
                      c.expected)
                << "element " << e;
    }
}

TEST(MeshOrientationSign, NoSignWithoutADeterminantOrADimension)
{
    EXPECT_EQ(mesh_orientation_sign(2, 0.0), 0);
    EXPECT_EQ(mesh_orientation_sign(3, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(mesh_orientation_sign(4, 1.0), 0);
}
