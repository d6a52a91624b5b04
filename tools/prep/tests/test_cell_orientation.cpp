// Orientation of every node order of a triangle and a tetrahedron.
#include <gtest/gtest.h>

#include <algorithm>

#include "cell_orientation.h"

namespace prep {
namespace {

TEST(CellOrientation, EveryNodeOrderEndsPositiveWithTheSameNodes)
{
    const std::vector<Point> points = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 5}};
    // Twice the area 6, six times the volume 30, whatever the starting order.
    for (int dim : {2, 3}) {
        std::vector<std::size_t> order(dim + 1);
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        do {
            std::vector<std::size_t> cell = order;
            ASSERT_TRUE(orient_positive(points, cell, dim));
            EXPECT_DOUBLE_EQ(signed_measure(points, cell, dim), dim == 2 ? 6.0 : 30.0);
            std::vector<std::size_t> nodes = cell, expected = order;
            std::sort(nodes.begin(), nodes.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(nodes, expected);
            EXPECT_EQ(cell[0], order[0]);  // only nodes 1 and 2 may move
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

TEST(CellOrientation, FlatCellsAreRefused)
{
    const std::vector<Point> points = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {1, 0, 0}};
    std::vector<std::size_t> tri = {0, 1, 2};
    EXPECT_FALSE(orient_positive(points, tri, 2));
    std::vector<std::size_t> tet = {0, 1, 2, 3};  // all in z = 0
    EXPECT_FALSE(orient_positive(points, tet, 3));
}

}  // namespace
}  // namespace prep
