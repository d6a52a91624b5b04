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

// A quadratic cell (VTK's order: vertices, then the edge nodes of (0,1),
// (1,2), (2,0) and (0,3), (1,3), (2,3)) built on every vertex order: once
// oriented, each edge node is still the midpoint of its edge's vertices.
TEST(CellOrientation, QuadraticCellsKeepEachEdgeNodeOnItsEdge)
{
    const int edges[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
    std::vector<Point> points = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 5}};
    // Node 4 + 4 a + b: the midpoint of vertices a < b.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            Point m{};
            for (int k = 0; k < 3; ++k) m[k] = 0.5 * (points[a][k] + points[b][k]);
            points.push_back(m);
        }
    const auto midpoint = [](std::size_t a, std::size_t b) { return 4 + 4 * std::min(a, b) + std::max(a, b); };
    for (int dim : {2, 3}) {
        const std::size_t vertices = dim + 1, edge_count = dim == 2 ? 3 : 6;
        std::vector<std::size_t> order(vertices);
        for (std::size_t k = 0; k < vertices; ++k) order[k] = k;
        do {
            std::vector<std::size_t> cell = order;
            for (std::size_t e = 0; e < edge_count; ++e)
                cell.push_back(midpoint(order[edges[e][0]], order[edges[e][1]]));
            ASSERT_TRUE(orient_positive(points, cell, dim));
            EXPECT_GT(signed_measure(points, cell, dim), 0.0);
            for (std::size_t e = 0; e < edge_count; ++e)
                EXPECT_EQ(cell[vertices + e], midpoint(cell[edges[e][0]], cell[edges[e][1]])) << "edge " << e;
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
